/*
 * Puts the operator's messages, questions and file choices on screen through Qt message boxes,
 * input dialogs and file dialogs owned by m_owner. When tracing reports an unattended run, the
 * boxes built here do not open. Captioned errors and messages go to the trace instead, questions
 * are traced and get their negative answer, and file choices return nothing. Wait and status calls
 * are forwarded to whichever WindowParts callbacks are set.
 */
#include "ui/DialogOperator.h"

#include "platform/Trace.h"
#include "ui/ErrorBox.h"
#include "ui/Version.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace ui {

namespace {

bool nobodyAnswers()
{
    return platform::tracing::isUnattended();
}

QString captionOr(const QString& caption)
{
    // An empty caption falls back to the application title.
    return caption.isEmpty() ? app::applicationTitle() : caption;
}

// Unattended runs trace what a box would have asked, so that the log tells
// why a run took the "no" branch.
void traceUnanswered(const QString& text)
{
    platform::tracing::report(QStringLiteral("Без ответа: ") + text);
}

std::optional<QString> chosen(const QString& name)
{
    // Qt file dialogs return an empty string on cancel, which maps to no choice.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace

DialogOperator::DialogOperator(QWidget* owner, WindowParts parts)
    : m_owner(owner)
    , m_parts(std::move(parts))
{
}

void DialogOperator::error(const QString& text, const QString& detail)
{
    // Error boxes are left wholly to app::messages, without the unattended check made by the other
    // methods.
    if (detail.isEmpty())
        app::messages::error(text, m_owner);
    else
        app::messages::error(text, detail, m_owner);
}

void DialogOperator::errorCaptioned(const QString& caption, const QString& text)
{
    if (nobodyAnswers()) {
        platform::tracing::report(text);
        return;
    }
    // The text goes through boxText and shows as plain text; the box stays above other windows.
    QMessageBox box(QMessageBox::Critical, captionOr(caption), app::messages::boxText(text),
                    QMessageBox::Ok, m_owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

void DialogOperator::message(const QString& text, const QString& caption)
{
    // Uncaptioned messages use the shared information box; only captioned ones are built here.
    if (caption.isEmpty()) {
        app::messages::information(text, m_owner);
        return;
    }
    if (nobodyAnswers()) {
        platform::tracing::report(text);
        return;
    }
    QMessageBox box(QMessageBox::Information, caption, app::messages::boxText(text), QMessageBox::Ok,
                    m_owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void DialogOperator::warning(const QString& text, const QString& caption)
{
    // Uncaptioned warnings use the shared warning box; only captioned ones are built here.
    if (caption.isEmpty()) {
        app::messages::warning(text, m_owner);
        return;
    }
    if (nobodyAnswers()) {
        platform::tracing::report(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, caption, app::messages::boxText(text), QMessageBox::Ok,
                    m_owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool DialogOperator::confirm(const QString& text, const QString& caption)
{
    if (nobodyAnswers()) {
        traceUnanswered(text);
        // Unattended, the answer is false, the same as Cancel.
        return false;
    }
    QMessageBox box(QMessageBox::Question, captionOr(caption), text,
                    QMessageBox::Ok | QMessageBox::Cancel, m_owner);
    box.setTextFormat(Qt::PlainText);
    // Cancel is the default, so pressing Enter does not confirm.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

Operator::Answer DialogOperator::ask(const QString& text, const QString& caption, bool withCancel,
                                     bool defaultYes)
{
    if (nobodyAnswers()) {
        traceUnanswered(text);
        // Unattended, the answer is Cancel when offered and No otherwise, whatever defaultYes
        // says.
        return withCancel ? Answer::Cancel : Answer::No;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, captionOr(caption), text, buttons, m_owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    // Escape maps to Cancel when offered, otherwise to No.
    box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        // Any other way of closing the box counts as Cancel or No.
        return withCancel ? Answer::Cancel : Answer::No;
    }
}

std::optional<QString> DialogOperator::askText(const QString& caption, const QString& prompt,
                                               const QString& preset)
{
    if (nobodyAnswers()) {
        traceUnanswered(prompt);
        return std::nullopt;
    }
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_owner, captionOr(caption), prompt, QLineEdit::Normal, preset, &ok);
    // Cancel gives no value, but OK with an empty field returns an empty string, unlike the file
    // dialogs.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> DialogOperator::askPassword(const QString& caption, const QString& prompt)
{
    if (nobodyAnswers()) {
        traceUnanswered(prompt);
        return std::nullopt;
    }
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_owner, captionOr(caption), prompt, QLineEdit::Password, {}, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> DialogOperator::openFileName(const QString& caption, const QString& start,
                                                    const QString& filter)
{
    // Unlike questions, unattended file choices are not traced.
    if (nobodyAnswers())
        return std::nullopt;
    return chosen(QFileDialog::getOpenFileName(m_owner, caption, start, filter));
}

std::optional<QString> DialogOperator::saveFileName(const QString& caption, const QString& start,
                                                    const QString& filter)
{
    if (nobodyAnswers())
        return std::nullopt;
    return chosen(QFileDialog::getSaveFileName(m_owner, caption, start, filter));
}

std::optional<QString> DialogOperator::folderName(const QString& caption, const QString& start)
{
    if (nobodyAnswers())
        return std::nullopt;
    return chosen(QFileDialog::getExistingDirectory(m_owner, caption, start));
}

void DialogOperator::waitShow(const QString& text)
{
    // Unset callbacks make these calls do nothing.
    if (m_parts.waitShow)
        m_parts.waitShow(text);
}

void DialogOperator::waitHide()
{
    if (m_parts.waitHide)
        m_parts.waitHide();
}

void DialogOperator::setStatusText(const QString& text)
{
    if (m_parts.setStatusText)
        m_parts.setStatusText(text);
}

} // namespace ui
