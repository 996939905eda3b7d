#pragma once

#include <QString>

#include <optional>

namespace commands {

/// What the channel commands ask of the main window. The window implements
/// it with its boxes, status bar and wait window; tests fake it. Every call
/// comes on the main thread.
class CommandUi {
public:
    virtual ~CommandUi() = default;

    /// The topmost error box captioned with the application title.
    virtual void showError(const QString& text) = 0;
    /// An error box with its own caption ("Ошибка" for the bounds dialog).
    virtual void showErrorCaptioned(const QString& caption, const QString& text) { showError(text); }
    /// An information box captioned with the application title.
    virtual void showMessage(const QString& text) = 0;
    /// A question box (question icon, OK/Cancel, Cancel the default); true for OK.
    virtual bool confirm(const QString& question) = 0;
    /// An input box; std::nullopt on Cancel.
    virtual std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                             const QString& preset) = 0;
    /// The status bar of the main window.
    virtual void setStatusText(const QString& text) = 0;
    /// The wait window; an empty text is the default one.
    virtual void waitShow(const QString& text) = 0;
    virtual void waitHide() = 0;
};

} // namespace commands
