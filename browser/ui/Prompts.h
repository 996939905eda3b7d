#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace browser {

/// The questions and boxes of the pages. The defaults are the standard
/// dialogs; tests answer them in place of an operator. A prompt answers
/// nullopt for Cancel, and every command ends there without writing.
struct Prompts {
    /// An input dialog: caption, prompt, initial text.
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> text;
    /// An OK/Cancel question: caption, text; true for OK.
    std::function<bool(const QString&, const QString&)> confirm;
    /// An information box.
    std::function<void(const QString&)> inform;
    /// An error box (caption "Внимание" where the page gives one).
    std::function<void(const QString&, const QString&)> warn;

    /// The standard dialogs, parented to `owner`.
    static Prompts dialogs(QWidget* owner);
};

} // namespace browser
