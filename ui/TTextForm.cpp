/*
 * Shows text in a read-only dialog with a monospaced font, either from a site file or from a help
 * resource. The static fileText and helpText build the text without a window; loadFile and
 * loadHelp put it into the editor.
 */
#include "ui/TTextForm.h"

#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace app {

TTextForm::TTextForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TextForm"));
    setWindowTitle(QStringLiteral("OrvelBase"));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
    // The dialog follows the parent's size minus margins, but is never smaller than 200 × 150.
    if (parent)
        resize(qMax(200, parent->width() - 80), qMax(150, parent->height() - 90));
}

QString TTextForm::fileText(const QString& fileName)
{
    if (fileName.isEmpty())
        return {};
    // ok stays false when the file does not exist, so a missing file and an unreadable one give
    // the same "not found" text.
    bool ok = false;
    const QString path = platform::paths::resolve(fileName);
    const QString content = QFileInfo::exists(path) ? platform::textfile::readText(path, &ok) : QString();
    if (!ok)
        return QStringLiteral("Файл: ") + fileName + QStringLiteral("-  не найден.");
    // The file content is followed by two CR LF pairs and the file name.
    return content + QStringLiteral("\r\n\r\nФайл: ") + fileName;
}

void TTextForm::loadFile(const QString& fileName)
{
    m_memo->setPlainText(fileText(fileName));
}

QString TTextForm::helpText(const QString& id)
{
    // Help texts are Qt resources under ":/help/". If the resource is missing or empty, loadHelp
    // answers false and leaves the editor's text unchanged.
    QFile file(QStringLiteral(":/help/") + id);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool TTextForm::loadHelp(const QString& id)
{
    const QString text = helpText(id);
    if (text.isEmpty())
        return false;
    m_memo->setPlainText(text);
    return true;
}

QString TTextForm::text() const
{
    return m_memo->toPlainText();
}

} // namespace app
