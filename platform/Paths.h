#pragma once

#include <QString>
#include <QStringList>

namespace platform {

/// The site folder: where every relative file name of the system lives
/// ("DBase/…", "settings/…", "database.ini"). By default it is the program's
/// folder; "--site DIR" on the command line, or else the environment
/// variable ORVEL_SITE, chooses another, so that an installed program keeps
/// its data in a writable place.
namespace paths {

/// The folder of the running executable.
QString programFolder();
/// The full path of the running executable.
QString programPath();

/// The site folder in use (absolute, without a trailing "/"). Until
/// setSiteFolder or initSiteFolder is called it is the program's folder.
QString siteFolder();
/// Sets the site folder (made absolute) without touching the current folder.
void setSiteFolder(const QString& folder);

/// Chooses the site folder from the command line parameters ("--site DIR"
/// or "--site=DIR"), then ORVEL_SITE, then the program's folder; creates it
/// when missing, makes it the current folder and removes the option from
/// `parameters`, so that "/debug" and the other switches keep their places.
/// Answers false (and leaves the current folder alone) when the folder
/// cannot be created or entered.
bool initSiteFolder(QStringList& parameters);

/// A name written the Windows way ("DBase\Reports\", "Settings\database.ini")
/// with "/" separators and the one spelling of each of the system's folders
/// ("DBase", "settings", "extensions", …). A trailing separator is kept.
QString normalize(const QString& name);

/// normalize(name), made absolute against the site folder unless it is
/// absolute already.
QString resolve(const QString& name);

/// Creates the folder `name` (resolved) with its parents; false on failure.
bool ensureFolder(const QString& name);

/// Makes text from the database or the user (an address, a map name) safe
/// as one file or folder name: "/", "\", control characters and the
/// characters Windows never allowed (":*?\"<>|") become `replacement`,
/// ".." sequences are broken up, leading and trailing blanks and dots are
/// dropped, the result is cut to 200 characters; an empty result becomes
/// `replacement`.
QString safeFileName(const QString& text, QChar replacement = QLatin1Char('_'));

/// True for a dotted-quad IPv4 address: four groups of one to three decimal
/// digits, each 0..255, without signs or blanks.
bool isValidIPv4(const QString& text);

} // namespace paths
} // namespace platform
