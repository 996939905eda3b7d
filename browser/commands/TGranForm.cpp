/*
 * Edits the minimum and maximum bounds of a channel parameter in a modal dialog. load builds a
 * BoundsEditor for the channel and code, reads it, and fills the two edits. "Изменить" passes both
 * edit texts to the editor's apply. On Result::Disorder it shows the error and stays open; on any
 * other result it accepts. load has to run first, or the button does nothing.
 */
#include "browser/commands/TGranForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace commands {

TGranForm::TGranForm(app::Tdm& dm, QWidget* parent, std::function<void(const QString&, const QString&)> showError)
    : QDialog(parent)
    , m_dm(dm)
    , m_showError(std::move(showError))
{
    setObjectName(QStringLiteral("GranForm"));
    setWindowTitle(QStringLiteral("Границы параметра"));
    setModal(true);
    // Without a callback the error goes to a critical message box over this dialog, so tests can
    // pass their own.
    if (!m_showError)
        m_showError = [this](const QString& caption, const QString& text) {
            QMessageBox::critical(this, caption, text);
        };
    m_eMinimum = new QLineEdit(this);
    m_eMinimum->setObjectName(QStringLiteral("eMinimum"));
    m_eMaximum = new QLineEdit(this);
    m_eMaximum->setObjectName(QStringLiteral("eMaximum"));
    auto* change = new QPushButton(QStringLiteral("Изменить"), this);
    change->setObjectName(QStringLiteral("btnChange"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Задание допустимого диапазона"), this), 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("изменения значений параметра"), this), 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Минимум"), this), 2, 0);
    grid->addWidget(m_eMinimum, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Максимум"), this), 3, 0);
    grid->addWidget(m_eMaximum, 3, 1);
    grid->addWidget(change, 4, 1);
    connect(change, &QPushButton::clicked, this, &TGranForm::changeClicked);
}

TGranForm::~TGranForm() = default;

void TGranForm::load(int channel, int code)
{
    // Each load replaces the editor, and the previous channel's editor is destroyed.
    m_editor = std::make_unique<BoundsEditor>(m_dm, channel, code);
    m_editor->load();
    m_eMinimum->setText(m_editor->minimumText());
    m_eMaximum->setText(m_editor->maximumText());
}

void TGranForm::changeClicked()
{
    // Before any load there is no editor, so the click is ignored.
    if (!m_editor)
        return;
    // Any result other than Disorder closes the dialog with OK.
    if (m_editor->apply(m_eMinimum->text(), m_eMaximum->text()) == BoundsEditor::Result::Disorder) {
        m_showError(BoundsEditor::disorderCaption(), BoundsEditor::disorderText());
        return;
    }
    accept();
}

} // namespace commands
