/* LAN discovery library: finds storage devices on the local network, reads their self-check
 * state, lights their locate lamp and sets their network parameters.
 *
 * This build simulates the devices listed in the text file named by the environment variable
 * OLVO_SIM (read by OLVO_Start); without it no device is heard. The file is UTF-8, one
 * "key = value" per line; "#" starts a comment line, blank lines are ignored, and the word
 * "device" alone on a line starts the next device:
 *
 *   device
 *   mac = 00:11:22:33:44:55    required; the key of every per-device call (any letter case)
 *   serial = SN0001
 *   ip = 192.168.0.100
 *   version = V2.0
 *   model = TQ-R2000
 *   event = 1                  offset 272
 *   listed = 1                 byte 459
 *   kind = 2                   byte 500
 *   unit = 2                   byte 501
 *   controller = 1             byte 502
 *   value116 = 0               also text340, text386, byte432, value436
 *   progress = 100             the self-check record from here on
 *   memory = normal
 *   disks = 12/11              total (offset 4) / normal (offset 8); absent: -1/-1
 *   ports = 4/2                total (offset 81) / up (offset 82); absent: -1/-1
 *   temperature = 1            also fan, power: 0 not reported, 1 normal, 2 abnormal
 *   selfcheck = no             the self-check query fails (default yes)
 *   netparam = refuse          network changes fail (default accept)
 *
 * Defaults: event 1, listed 1, kind 2, every other number 0, texts empty. Lines that do not
 * parse, and devices without a MAC, are skipped.
 * An inquiry reports each device not heard since OLVO_Start or OLVO_Clearup; a device whose
 * network parameters were changed announces itself again, with its new address, at the next. */
#ifndef OLVO_H
#define OLVO_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define OLVO_API __attribute__((visibility("default")))
#else
#define OLVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One heard device; valid only during the callback. Texts NUL-terminated. */
typedef struct DiscoveryRecord {
  uint8_t reserved0[12];
  char serial[48];        /* 12 */
  char mac[20];           /* 60 */
  char ipv4[36];          /* 80 */
  uint16_t value116;      /* 116: carried into NetParamRecord.value304 */
  uint8_t reserved118[10];
  char version[144];      /* 128 */
  int32_t event;          /* 272: 1 to 4 for a device heard */
  char model[64];         /* 276 */
  char text340[46];       /* 340: carried into NetParamRecord.text48 */
  char text386[46];       /* 386: carried into NetParamRecord.text176 */
  uint8_t byte432;        /* 432: carried into NetParamRecord.byte306 */
  uint8_t reserved433[3];
  uint16_t value436;      /* 436: carried into NetParamRecord.value308 */
  uint8_t reserved438[21];
  uint8_t listed;         /* 459: 1 for a device that is not yet set up */
  uint8_t reserved460[40];
  uint8_t kind;           /* 500: 2 for such a device */
  uint8_t unit;           /* 501: 2 or 4 for one controller of a dual-controller unit */
  uint8_t controller;     /* 502: then 1 controller A, 2 controller B */
  uint8_t reserved503[509];
} DiscoveryRecord;

/* New network parameters; the caller zero-fills it. */
typedef struct NetParamRecord {
  char ipv4[16];          /* 0 */
  char mask[16];          /* 16 */
  char gateway[16];       /* 32 */
  char text48[128];       /* 48 */
  char text176[128];      /* 176 */
  uint16_t value304;      /* 304 */
  uint8_t byte306;        /* 306 */
  uint8_t reserved307;
  uint16_t value308;      /* 308 */
  uint8_t reserved310[126];
} NetParamRecord;

/* Self-check state; the caller zero-fills it and sets size to 212. */
typedef struct SelfCheckRecord {
  int32_t size;           /* 0 */
  int32_t disks_total;    /* 4: -1 none reported */
  int32_t disks_normal;   /* 8: -1 none reported */
  uint8_t reserved12[32];
  char memory[32];        /* 44 */
  uint8_t progress;       /* 76: percent */
  uint8_t temperature;    /* 77: 0 not reported, 1 normal, other abnormal */
  uint8_t fan;            /* 78 */
  uint8_t power;          /* 79 */
  uint8_t reserved80;
  int8_t ports_total;     /* 81: -1 none reported */
  int8_t ports_up;        /* 82: -1 none reported */
  uint8_t reserved83[129];
} SelfCheckRecord;

#ifdef __cplusplus
#define OLVO_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define OLVO_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
OLVO_STATIC_ASSERT(sizeof(DiscoveryRecord) == 1012, "DiscoveryRecord size");
OLVO_STATIC_ASSERT(offsetof(DiscoveryRecord, serial) == 12 && offsetof(DiscoveryRecord, mac) == 60 &&
                       offsetof(DiscoveryRecord, ipv4) == 80 && offsetof(DiscoveryRecord, value116) == 116 &&
                       offsetof(DiscoveryRecord, version) == 128 && offsetof(DiscoveryRecord, event) == 272 &&
                       offsetof(DiscoveryRecord, model) == 276 && offsetof(DiscoveryRecord, text340) == 340 &&
                       offsetof(DiscoveryRecord, text386) == 386 && offsetof(DiscoveryRecord, byte432) == 432 &&
                       offsetof(DiscoveryRecord, value436) == 436 && offsetof(DiscoveryRecord, listed) == 459 &&
                       offsetof(DiscoveryRecord, kind) == 500 && offsetof(DiscoveryRecord, unit) == 501 &&
                       offsetof(DiscoveryRecord, controller) == 502,
                   "DiscoveryRecord offsets");
OLVO_STATIC_ASSERT(sizeof(NetParamRecord) == 436, "NetParamRecord size");
OLVO_STATIC_ASSERT(offsetof(NetParamRecord, mask) == 16 && offsetof(NetParamRecord, gateway) == 32 &&
                       offsetof(NetParamRecord, text48) == 48 && offsetof(NetParamRecord, text176) == 176 &&
                       offsetof(NetParamRecord, value304) == 304 && offsetof(NetParamRecord, byte306) == 306 &&
                       offsetof(NetParamRecord, value308) == 308,
                   "NetParamRecord offsets");
OLVO_STATIC_ASSERT(sizeof(SelfCheckRecord) == 212, "SelfCheckRecord size");
OLVO_STATIC_ASSERT(offsetof(SelfCheckRecord, disks_total) == 4 && offsetof(SelfCheckRecord, disks_normal) == 8 &&
                       offsetof(SelfCheckRecord, memory) == 44 && offsetof(SelfCheckRecord, progress) == 76 &&
                       offsetof(SelfCheckRecord, temperature) == 77 && offsetof(SelfCheckRecord, fan) == 78 &&
                       offsetof(SelfCheckRecord, power) == 79 && offsetof(SelfCheckRecord, ports_total) == 81 &&
                       offsetof(SelfCheckRecord, ports_up) == 82,
                   "SelfCheckRecord offsets");
#undef OLVO_STATIC_ASSERT

/* Called on the library's own thread for each device heard, with the user data of OLVO_Start. */
typedef void (*OLVO_DeviceFound)(DiscoveryRecord* record, void* user_data);

/* Values of OLVO_GetDeviceConfigByMAC's type. */
#define OLVO_CONFIG_SELF_CHECK 17  /* fills a SelfCheckRecord */
#define OLVO_CONFIG_LOCATE_BAD_DISKS 18  /* no output */

/* Every call returns 1 for done, 0 for not done. */

/* Loads the simulated devices and starts the discovery thread; 0 when already started. */
OLVO_API int OLVO_Start(OLVO_DeviceFound callback, int flags, void* user_data);
/* Ends discovery; once it returns no callback runs (called from a callback, the thread ends after it). */
OLVO_API int OLVO_Stop(void);
/* Sends one inquiry; the devices answer on the discovery thread. 0 when not started. */
OLVO_API int OLVO_SendInquiry(void);
/* Forgets the devices heard so far, so the next inquiry reports them again. */
OLVO_API int OLVO_Clearup(void);
/* Lights (on 1) or puts out (on 0) the locate lamp of the device with that MAC text. */
OLVO_API int OLVO_SendLamp(const char* mac, int on);
/* Self-check query (type 17, out a SelfCheckRecord of out_len >= 212) or bad-disk locate (18). */
OLVO_API int OLVO_GetDeviceConfigByMAC(const char* mac, int type, int arg1, int arg2, void* out, int out_len);
/* Gives the device new network parameters; password may be null or empty. */
OLVO_API int OLVO_ModifyDeviceNetParam(const char* mac, const char* password, const NetParamRecord* param);

#ifdef __cplusplus
}
#endif

#endif /* OLVO_H */
