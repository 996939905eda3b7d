/* The binary interface between a polling host and a driver library such as
 * rszuv.drv. One header for the driver itself, the workstation's driver scan
 * and the test host, so that they cannot drift apart.
 *
 * A host loads the library, calls PS_GETDriver once per concentrator and
 * drives the returned object through its table of operations. Every byte to
 * the concentrator goes through the host's write and read callbacks; values
 * come back as TPollValue records in a block the host owns.
 *
 * Plain C (x86-64 System V); every operation takes the interface pointer
 * first. No C++ exception ever leaves the library.
 */
#ifndef RSZUV_POLLDRIVER_H
#define RSZUV_POLLDRIVER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sends `length` bytes to the line; 0 means sent, anything else is the
 * host's error code and ends the exchange. */
typedef int32_t (*RszWriteProc)(uint32_t context, const void *data, int32_t length);
/* Stores exactly `count` received bytes at `buffer`, which has room for
 * `capacity` bytes; 0 means the bytes arrived. Time-outs are the host's and
 * come back as a nonzero code. */
typedef int32_t (*RszReadProc)(uint32_t context, void *buffer, int32_t capacity, int32_t count);
/* One log line, zero-terminated, code page 1251, valid only during the call. */
typedef void (*RszLogProc)(uint32_t context, const char *text);

typedef struct IPollDriver IPollDriver;

/* The operations in their fixed slot order 0 to 17. */
typedef struct IPollDriverVtbl {
    int32_t (*QueryInterface)(IPollDriver *self, const void *iid, void **out);     /*  0 */
    int32_t (*AddRef)(IPollDriver *self);                                         /*  1 */
    int32_t (*Release)(IPollDriver *self);                                        /*  2 */
    int32_t (*Open)(IPollDriver *self, uint32_t context, int32_t address, RszWriteProc write,
                    RszReadProc read, RszLogProc log, void *buffer, int32_t reserved);  /*  3 */
    int32_t (*ReadCurrent)(IPollDriver *self, int32_t reserved, int32_t *count);        /*  4 */
    int32_t (*ReadDeviceInfo)(IPollDriver *self, int32_t reserved, int32_t *length);    /*  5 */
    int32_t (*ReadArchive)(IPollDriver *self, int32_t kind, int32_t reserved, double lastTime,
                           int32_t *count);                                            /*  6 */
    int32_t (*Slot7)(IPollDriver *self);                                          /*  7 */
    void (*GetDriverInfo)(IPollDriver *self, void *dest36);                       /*  8 */
    int32_t (*Slot9)(IPollDriver *self);                                          /*  9 */
    void (*Slot10)(IPollDriver *self);                                            /* 10 */
    int32_t (*Slot11)(IPollDriver *self);                                         /* 11 */
    void (*GetStatistics)(IPollDriver *self, int32_t *good, int32_t *retries);    /* 12 */
    void (*Slot13)(IPollDriver *self, int32_t *value);                            /* 13 */
    uint8_t (*Slot14)(IPollDriver *self);                                         /* 14 */
    void (*GetParamRanges)(IPollDriver *self, void **out);                        /* 15 */
    void (*ShowSettings)(IPollDriver *self, uintptr_t owner, int32_t x, int32_t y,
                         int32_t unused1, int32_t unused2);                       /* 16 */
    void (*GetDefaultValues)(IPollDriver *self, void **out);                      /* 17 */
} IPollDriverVtbl;

struct IPollDriver {
    const IPollDriverVtbl *vtbl;
};

/* The identity record (36 bytes, little-endian, no padding). The two texts
 * are short strings: one length byte, then the characters in code page 1251. */
typedef struct TDriverInfo {
    int32_t deviceType;     /* 1000..1999 would make the workstation register a meter type */
    uint8_t name[16];       /* display name */
    uint8_t developer[12];
    int32_t reserved;
} TDriverInfo;

/* One value (24 bytes). `time` is in day units: whole days since
 * 30 December 1899, the fraction is the local time of day. */
typedef struct TPollValue {
    int32_t channel;        /* 1-based; -1 for a device-level record */
    int32_t param;
    double value;
    double time;
} TPollValue;

#ifdef __cplusplus
#define RSZ_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define RSZ_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

RSZ_STATIC_ASSERT(sizeof(TDriverInfo) == 36, "TDriverInfo is 36 bytes");
RSZ_STATIC_ASSERT(offsetof(TDriverInfo, deviceType) == 0, "TDriverInfo.deviceType at 0");
RSZ_STATIC_ASSERT(offsetof(TDriverInfo, name) == 4, "TDriverInfo.name at 4");
RSZ_STATIC_ASSERT(offsetof(TDriverInfo, developer) == 20, "TDriverInfo.developer at 20");
RSZ_STATIC_ASSERT(offsetof(TDriverInfo, reserved) == 32, "TDriverInfo.reserved at 32");
RSZ_STATIC_ASSERT(sizeof(TPollValue) == 24, "TPollValue is 24 bytes");
RSZ_STATIC_ASSERT(offsetof(TPollValue, channel) == 0, "TPollValue.channel at 0");
RSZ_STATIC_ASSERT(offsetof(TPollValue, param) == 4, "TPollValue.param at 4");
RSZ_STATIC_ASSERT(offsetof(TPollValue, value) == 8, "TPollValue.value at 8");
RSZ_STATIC_ASSERT(offsetof(TPollValue, time) == 16, "TPollValue.time at 16");
RSZ_STATIC_ASSERT(sizeof(double) == 8, "IEEE double");
RSZ_STATIC_ASSERT(sizeof(IPollDriverVtbl) == 18 * sizeof(void (*)(void)), "18 slots");
RSZ_STATIC_ASSERT(offsetof(IPollDriverVtbl, GetDefaultValues) == 17 * sizeof(void (*)(void)),
                  "GetDefaultValues in slot 17");

/* The host's result block: its length in bytes stands as a signed 32-bit
 * integer in the 4 bytes immediately before the address handed to Open. */
#define RSZ_BUFFER_LENGTH_PREFIX 4

/* The entry point: stores a new driver object, with one reference counted,
 * into *out. */
typedef void (*RszGetDriverProc)(IPollDriver **out);
#define RSZ_ENTRY_POINT "PS_GETDriver"

/* The exported version marker: a zero-terminated block of lines name=value
 * opening with RSZ_VERSION_MARKER_TAG. It also lies verbatim in the file, so
 * the version can be read without loading the library (DriverVersion.h). */
#define RSZ_VERSION_SYMBOL "RSZUV_VersionInfo"
#define RSZ_VERSION_MARKER_TAG "RSZUV-VERSIONINFO\n"
/* Raised whenever this header changes incompatibly; hosts refuse other values. */
#define RSZ_ABI_VERSION "1"

/* Result codes shared by every operation. */
enum {
    RSZ_OK = 0,
    RSZ_UNKNOWN_DEVICE = 100,       /* identification names an unknown device type */
    RSZ_BAD_DATA = 101,             /* impossible date or time, or disagreeing high-bit readings */
    RSZ_NO_ARCHIVE = 132,           /* the device type keeps no archive */
    RSZ_WRONG_ADDRESS = 601,
    RSZ_WRONG_COMMAND = 602,
    RSZ_BAD_CHECKSUM = 603,
    RSZ_BUFFER_FULL = 701,
    RSZ_NO_DEVICE = 702,            /* called before the first Open */
    RSZ_UNKNOWN_TYPE = 908,         /* current values from an unidentified device */
    RSZ_INVALID_ARGUMENT = 87,      /* a pointer the operation needs is null */
    RSZ_INTERNAL_ERROR = -1         /* the driver ran out of memory or failed inside */
};

/* Status codes of QueryInterface. */
#define RSZ_E_NOINTERFACE ((int32_t)0x80004002u)
#define RSZ_E_POINTER ((int32_t)0x80004003u)

#ifdef __cplusplus
}
#endif

#endif /* RSZUV_POLLDRIVER_H */
