#pragma once

#include "ui/Operator.h"

#include <QList>
#include <QStringList>

#include <deque>

namespace ui::testing {

/// The operator of a test: records every box, question and choice in order,
/// and answers from scripted queues. An empty queue answers as nobody would:
/// Cancel, No, or nothing chosen.
class FakeOperator : public Operator {
public:
    enum class Kind {
        Error,
        Message,
        Warning,
        Confirm,
        Ask,
        AskText,
        AskPassword,
        OpenFile,
        SaveFile,
        Folder
    };
    struct Call {
        Kind kind;
        QString caption;
        QString text; ///< the message, question or prompt (an error's detail follows after CR LF)
    };

    // --- the script -----------------------------------------------------------
    std::deque<bool> confirms;
    std::deque<Answer> answers;
    /// For askText and askPassword.
    std::deque<std::optional<QString>> texts;
    /// For openFileName, saveFileName and folderName.
    std::deque<std::optional<QString>> files;

    // --- what happened --------------------------------------------------------
    QList<Call> calls;
    /// The initial text of every askText, in order.
    QStringList presets;
    /// Every text the wait window showed, in order.
    QStringList waitTexts;
    /// Shown and not yet hidden.
    bool waiting = false;
    QString statusText;

    /// The texts of the calls of one kind, in order.
    QStringList textsOf(Kind kind) const;
    /// Every error, message and warning text, in order.
    QStringList shown() const;

    void error(const QString& text, const QString& detail = {}) override;
    void errorCaptioned(const QString& caption, const QString& text) override;
    void message(const QString& text, const QString& caption = {}) override;
    void warning(const QString& text, const QString& caption = {}) override;
    bool confirm(const QString& text, const QString& caption = {}) override;
    Answer ask(const QString& text, const QString& caption = {}, bool withCancel = false,
               bool defaultYes = false) override;
    std::optional<QString> askText(const QString& caption, const QString& prompt,
                                   const QString& preset = {}) override;
    std::optional<QString> askPassword(const QString& caption, const QString& prompt) override;
    std::optional<QString> openFileName(const QString& caption, const QString& start,
                                        const QString& filter) override;
    std::optional<QString> saveFileName(const QString& caption, const QString& start,
                                        const QString& filter) override;
    std::optional<QString> folderName(const QString& caption, const QString& start) override;
    void waitShow(const QString& text = {}) override;
    void waitHide() override;
    void setStatusText(const QString& text) override;
};

} // namespace ui::testing
