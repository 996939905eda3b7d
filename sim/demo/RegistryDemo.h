#pragma once

#include <QString>

namespace fb {
class Attachment;
}

namespace simdemo {

/// What the registration window shows on the demo installation: the
/// polling settings of every device on an IP master (each with its own RS
/// identifier), two electricity meters in two houses on one master line
/// (the mass update reaches both), street codes, and the street list
/// "street.dat" of the code look-up in the site folder (the folder above
/// "DBase" when the database lies there). Committed.
void addRegistryDemo(fb::Attachment& attachment, const QString& databasePath);

} // namespace simdemo
