#pragma once
// The driver object behind IPollDriver and the library's entry point. Only
// PS_GETDriver and the version marker leave the library; everything else is
// hidden.

#include "driver/PollDriver.h"

#define RSZ_EXPORT __attribute__((visibility("default")))

extern "C" {
/// Creates a new driver object with one reference counted.
RSZ_EXPORT void PS_GETDriver(IPollDriver** out);
/// The version block, also readable from the file without loading it.
RSZ_EXPORT extern const char RSZUV_VersionInfo[];
}
