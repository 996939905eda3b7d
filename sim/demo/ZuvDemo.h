#pragma once

#include <QString>

namespace fb {
class Attachment;
}

namespace simdemo {

/// The radio and gateway part of the demo site, in house 1: a ZUV-RP (310)
/// with two ZUV-KM modules and their cold- and hot-water meters, and an
/// ADFWeb gateway (meter type 1203) with three apartment meters, registered
/// through the registration procedures. Beside it, in `folder`
/// ("Registration" of the site), registration files to load into house 1:
/// a registration file with bad lines, a ZUV-RP setup file named by its MAC,
/// readings, IP devices and a workbook.
void addZuvDemo(fb::Attachment& attachment, const QString& folder);

} // namespace simdemo
