#pragma once

#include <QString>

#include <optional>

namespace ui {

/// Everything a command asks of the person at the desk or tells them:
/// boxes, questions, input, file choices, the wait window and the status
/// bar. The main window gives the dialog implementation (DialogOperator);
/// tests give ui::testing::FakeOperator, which records every call and
/// answers from a script. Every call comes on the main thread.
///
/// Nobody answers in unattended runs: a box goes to the trace and standard
/// error, a question counts as its "no" (Cancel or No), an input or file
/// choice as cancelled.
class Operator {
public:
    virtual ~Operator() = default;

    // --- boxes -------------------------------------------------------------
    /// The topmost error box captioned with the application title; `detail`
    /// (the server's own words) is folded under the message.
    virtual void error(const QString& text, const QString& detail = {}) = 0;
    /// An error box with a caption of its own ("Ошибка", "Внимание").
    virtual void errorCaptioned(const QString& caption, const QString& text) = 0;
    /// An information box; an empty caption is the application title.
    virtual void message(const QString& text, const QString& caption = {}) = 0;
    /// A warning box; an empty caption is the application title.
    virtual void warning(const QString& text, const QString& caption = {}) = 0;

    // --- questions -----------------------------------------------------------
    /// OK and Cancel with the question icon, Cancel the default; true for OK.
    virtual bool confirm(const QString& text, const QString& caption = {}) = 0;

    enum class Answer { Yes, No, Cancel };
    /// Yes and No (and Cancel when `withCancel`), with the question icon;
    /// `defaultYes` makes Yes the default button, No is otherwise.
    virtual Answer ask(const QString& text, const QString& caption = {}, bool withCancel = false,
                       bool defaultYes = false) = 0;

    // --- input -----------------------------------------------------------------
    /// An input box: caption, prompt, initial text; nullopt on Cancel.
    virtual std::optional<QString> askText(const QString& caption, const QString& prompt,
                                           const QString& preset = {}) = 0;
    /// A password box (the text is never echoed); nullopt on Cancel.
    virtual std::optional<QString> askPassword(const QString& caption, const QString& prompt) = 0;
    /// A file to read: caption, start folder or file, filter in Qt's form
    /// ("Файл данных (*.exp)"); nullopt on Cancel.
    virtual std::optional<QString> openFileName(const QString& caption, const QString& start,
                                                const QString& filter) = 0;
    /// A file to write (the dialog asks before overwriting); nullopt on Cancel.
    virtual std::optional<QString> saveFileName(const QString& caption, const QString& start,
                                                const QString& filter) = 0;
    /// A folder; nullopt on Cancel.
    virtual std::optional<QString> folderName(const QString& caption, const QString& start) = 0;

    // --- the main window -------------------------------------------------------
    /// Shows the wait window with `text` (an empty text is the default one)
    /// or replaces its message, and lets pending window events run.
    virtual void waitShow(const QString& text = {}) = 0;
    /// Hides the wait window (nothing happens when it is hidden).
    virtual void waitHide() = 0;
    /// The status bar text of the main window.
    virtual void setStatusText(const QString& text) = 0;
};

/// Shows the wait window for the life of the object.
class WaitScope {
public:
    WaitScope(Operator& person, const QString& text = {})
        : m_person(person)
    {
        m_person.waitShow(text);
    }
    ~WaitScope() { m_person.waitHide(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    Operator& m_person;
};

} // namespace ui
