// A driver built against another revision of the interface.
#include "driver/PollDriver.h"

extern "C" __attribute__((visibility("default"))) void PS_GETDriver(IPollDriver** out)
{
    if (out)
        *out = nullptr;
}

extern "C" __attribute__((visibility("default"), used)) const char RSZUV_VersionInfo[] =
    "RSZUV-VERSION\nFileVersion=17.0.0.1\nAbi=0\n";
