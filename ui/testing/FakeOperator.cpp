/*
 * Replaces the operator's dialogs in tests. Every box, question or choice appends a Call holding
 * its kind, caption and text, and questions then take the front of their scripted queue. The
 * helper next falls back to a fixed "nobody answered" value when a queue is empty. The wait window
 * and the status bar are only recorded in fields for tests to check.
 */
#include "ui/testing/FakeOperator.h"

namespace ui::testing {

namespace {

template <typename T>
T next(std::deque<T>& queue, T nobody)
{
    // An empty queue gives the fallback and is left as it is; otherwise the front answer is moved
    // out and removed.
    if (queue.empty())
        return nobody;
    T answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

} // namespace

QStringList FakeOperator::textsOf(Kind kind) const
{
    QStringList out;
    for (const Call& call : calls)
        if (call.kind == kind)
            out << call.text;
    return out;
}

QStringList FakeOperator::shown() const
{
    QStringList out;
    // Confirmations, questions and choosers are left out of this list; only boxes that merely
    // inform are listed.
    for (const Call& call : calls)
        if (call.kind == Kind::Error || call.kind == Kind::Message || call.kind == Kind::Warning)
            out << call.text;
    return out;
}

void FakeOperator::error(const QString& text, const QString& detail)
{
    // Errors given this way have an empty caption. A non-empty detail is joined to the text with
    // CR LF, so tests compare one string.
    calls.append({Kind::Error, {}, detail.isEmpty() ? text : text + QStringLiteral("\r\n") + detail});
}

void FakeOperator::errorCaptioned(const QString& caption, const QString& text)
{
    calls.append({Kind::Error, caption, text});
}

void FakeOperator::message(const QString& text, const QString& caption)
{
    calls.append({Kind::Message, caption, text});
}

void FakeOperator::warning(const QString& text, const QString& caption)
{
    calls.append({Kind::Warning, caption, text});
}

bool FakeOperator::confirm(const QString& text, const QString& caption)
{
    calls.append({Kind::Confirm, caption, text});
    // With no scripted answer, confirm answers false.
    return next(confirms, false);
}

Operator::Answer FakeOperator::ask(const QString& text, const QString& caption, bool withCancel, bool)
{
    calls.append({Kind::Ask, caption, text});
    // With no scripted answer, ask gives Cancel when a cancel button is offered and No otherwise;
    // defaultYes is not looked at.
    return next(answers, withCancel ? Answer::Cancel : Answer::No);
}

std::optional<QString> FakeOperator::askText(const QString& caption, const QString& prompt,
                                             const QString& preset)
{
    calls.append({Kind::AskText, caption, prompt});
    // Only askText records a preset, so presets can be shorter than the number of text calls.
    presets << preset;
    // askText and askPassword take from the same texts queue, so the script must follow the order
    // in which they are called.
    return next(texts, std::optional<QString>{});
}

std::optional<QString> FakeOperator::askPassword(const QString& caption, const QString& prompt)
{
    calls.append({Kind::AskPassword, caption, prompt});
    return next(texts, std::optional<QString>{});
}

std::optional<QString> FakeOperator::openFileName(const QString& caption, const QString&,
                                                  const QString&)
{
    // The three choosers share the files queue. Their start folder and filter are not recorded.
    calls.append({Kind::OpenFile, caption, {}});
    return next(files, std::optional<QString>{});
}

std::optional<QString> FakeOperator::saveFileName(const QString& caption, const QString&,
                                                  const QString&)
{
    calls.append({Kind::SaveFile, caption, {}});
    return next(files, std::optional<QString>{});
}

std::optional<QString> FakeOperator::folderName(const QString& caption, const QString&)
{
    calls.append({Kind::Folder, caption, {}});
    return next(files, std::optional<QString>{});
}

void FakeOperator::waitShow(const QString& text)
{
    // Every call is recorded, including an empty text; waitHide only clears the flag and keeps the
    // texts.
    waitTexts << text;
    waiting = true;
}

void FakeOperator::waitHide()
{
    waiting = false;
}

void FakeOperator::setStatusText(const QString& text)
{
    statusText = text;
}

} // namespace ui::testing
