#pragma once

#include "ui/ErrorText.h"

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace app {

/// Every message box of the main window and its commands goes through here.
///
/// Interactive runs show a topmost box captioned with the application title
/// (the program's file name). Unattended runs never show a box: the text is
/// traced and written to standard error instead.
namespace messages {

enum class Kind { Error, Information, Warning };

/// Replaces the boxes (tests record the messages instead of clicking them).
using Sink = std::function<void(Kind kind, const QString& text)>;
void setSink(Sink sink);

void error(const QString& text, QWidget* parent = nullptr);
/// An error with a longer text (the server's own words) that the box keeps
/// folded under the message.
void error(const QString& text, const QString& detail, QWidget* parent = nullptr);
void information(const QString& text, QWidget* parent = nullptr);
void warning(const QString& text, QWidget* parent = nullptr);

/// What a box shows of `text`: at most kBoxLines lines of at most
/// kBoxLineLength characters, so that the box and its button stay on the
/// screen. `cut` tells whether anything was left out; the whole text then
/// goes into the box's detail.
inline constexpr int kBoxLines = 12;
inline constexpr int kBoxLineLength = 100;
QString boxText(const QString& text, bool* cut = nullptr);

/// The route of every error that escapes a command: hides the wait window
/// first so that it never covers the box, then shows the error. The program
/// keeps running.
void commandFailed(const std::exception_ptr& error, QWidget* parent = nullptr);

/// Runs `command`, sending whatever it throws down commandFailed. Answers
/// false when it failed.
bool guarded(const std::function<void()>& command, QWidget* parent = nullptr);

} // namespace messages
} // namespace app
