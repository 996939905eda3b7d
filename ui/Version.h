#pragma once

#include <QString>

namespace app {

/// The program's file version as set by the build ("1.1.6.1").
QString fileVersion();

/// The version text of the title and the about box: the file version
/// without its first two characters and with its last "." turned into "-"
/// ("1.1.5.106" gives "1.5-106"); "0.0" when there is no version.
QString versionText(const QString& fileVersion);

/// versionText(fileVersion()).
QString versionText();

/// The form caption the title starts with, "OrvelBase".
QString formCaption();

/// "OrvelBase  [версия 1.6-1]": the caption, two blanks, the version text in
/// brackets. An instance that shows this title has finished its start-up.
QString windowTitle();

/// The application title of every message box: the program's file name
/// without extension ("orvelbase").
QString applicationTitle();

/// The declared digest of the metrological part, fixed per build.
QString declaredDigest();

} // namespace app
