/* ferrolink: the device vendor's network SDK as the program calls it, in a Linux stand-in.
 *
 * The stand-in answers for the simulated devices listed in the file named by the environment
 * variable FERROLINK_SIM; without that file no device answers and every login fails with
 * FRL_ERR_CONNECT. The file is read afresh at every FRL_DEV_Login, so a test may rewrite it.
 *
 * FERROLINK_SIM file format: UTF-8 text, one directive per line, '#' starts a comment line,
 * words separated by blanks. A "device" line opens a device; the lines after it describe it.
 *
 *   device <ipv4> <port> <user> <password>   a device that accepts exactly this account
 *   upgrade <state> <state> ...              answers of FRL_DEV_GetUpgradeState, one per query;
 *                                            the last repeats (default: 1)
 *   download <state>:<percent> ...           answers of FRL_DEV_GetDownloadState with the
 *                                            percentage written back; the last repeats
 *                                            (default: 1:100)
 *   archive <path>                           file whose bytes a download writes to its local
 *                                            path when it reaches state 1, or 4 at 100 %
 *                                            (default: the text "ferrolink archive\n")
 *   reboot accept|refuse                     whether FRL_DEV_Reboot accepts (default: accept)
 *   xml <request line> => <reply>            reply of FRL_DEV_XmlConfig for that exact request
 *                                            line; in the reply, \n stands for a line break and
 *                                            \\ for a backslash. Lines that match nothing fail
 *                                            with FRL_ERR_NOT_SUPPORTED.
 *
 * Example:
 *   device 127.0.0.5 8000 admin secret
 *   upgrade 2 2 1
 *   download 2:10 2:60 4:100
 *   xml GET /ISAPI/System/deviceInfo => <DeviceInfo><model>X1</model></DeviceInfo>
 *
 * Records follow the vendor's layout with host-width pointers in place of 4-byte addresses;
 * each record's size field holds sizeof of its struct.
 */
#ifndef FERROLINK_H
#define FERROLINK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(FERROLINK_BUILD)
#define FRL_API __attribute__((visibility("default")))
#else
#define FRL_API
#endif

/* Error codes of FRL_DEV_GetLastError. */
#define FRL_NOERROR 0
#define FRL_ERR_PASSWORD 1        /* user name or password wrong */
#define FRL_ERR_NOT_INIT 3        /* FRL_DEV_Init was not called */
#define FRL_ERR_CONNECT 7         /* no device answers at this address and port */
#define FRL_ERR_NOT_LOGGED_IN 12  /* unknown login id or handle */
#define FRL_ERR_PARAMETER 17      /* a missing or malformed argument */
#define FRL_ERR_NOT_SUPPORTED 23  /* the device has no answer for this request */
#define FRL_ERR_FILE 35           /* a local file cannot be opened or created */

/* Start-up block of FRL_DEV_SetInitConfig: byte 0 = 1, the rest 0. */
typedef struct FRL_INIT_CONFIG {
  uint8_t bytes[256];
} FRL_INIT_CONFIG;

/* Filled by FRL_DEV_Login. */
typedef struct FRL_DEVICE_INFO {
  uint8_t bytes[80];
} FRL_DEVICE_INFO;

/* Download condition of FRL_DEV_StartDownload. */
typedef struct FRL_DOWNLOAD_COND {
  uint32_t size; /* 260 */
  uint8_t type;  /* 2 */
  uint8_t reserved[255];
} FRL_DOWNLOAD_COND;

typedef struct FRL_XML_INPUT {
  uint32_t size;          /* sizeof(FRL_XML_INPUT) */
  const char* request;    /* request line, e.g. "GET /ISAPI/System/deviceInfo" */
  uint32_t request_len;   /* bytes, without terminator */
  const char* body;       /* body text; an empty text when there is none */
  uint32_t body_len;      /* bytes, without terminator */
  uint8_t reserved[36];
} FRL_XML_INPUT;

typedef struct FRL_XML_OUTPUT {
  uint32_t size;          /* sizeof(FRL_XML_OUTPUT) */
  char* reply;            /* reply buffer, filled with a terminated text */
  uint32_t reply_size;    /* its size in bytes */
  uint32_t reply_len;     /* written back: bytes of the reply, without terminator */
  char* status;           /* status buffer, filled with a terminated text */
  uint32_t status_size;   /* its size in bytes */
  uint8_t reserved[32];
} FRL_XML_OUTPUT;

FRL_API int FRL_DEV_SetInitConfig(int type, const void* config); /* 1 */
FRL_API int FRL_DEV_Init(void);                                   /* 1 */
/* Login id >= 0, or -1 with the reason for FRL_DEV_GetLastError. */
FRL_API int FRL_DEV_Login(const char* ip, uint16_t port, const char* user, const char* password,
                          FRL_DEVICE_INFO* info);
FRL_API int FRL_DEV_Logout(int login_id);  /* 1, or 0 for an unknown id */
FRL_API int FRL_DEV_GetLastError(void);    /* code of this thread's last failure */
/* Upgrade handle, or -1. */
FRL_API int FRL_DEV_Upgrade(int login_id, int channel, const char* package_path, int reserved1,
                            int reserved2);
/* 1 finished; 2 running; 3 and 4 to 11 failed; -1 the call failed (unknown handle). */
FRL_API int FRL_DEV_GetUpgradeState(int handle);
FRL_API int FRL_DEV_CloseUpgradeHandle(int handle); /* 1, or 0 for an unknown handle */
/* Download handle, or -1. type 27 is the maintenance-log archive. */
FRL_API int FRL_DEV_StartDownload(int login_id, int type, const void* condition, int condition_size,
                                  const char* local_path);
/* 1 finished; 2 running; 4 ended (finished at 100 %); 3 failed; -1 the call failed. */
FRL_API int FRL_DEV_GetDownloadState(int handle, int* percent);
FRL_API int FRL_DEV_StopDownload(int handle);       /* 1, or 0 for an unknown handle */
FRL_API int FRL_DEV_Reboot(int login_id);           /* non-zero when the restart was accepted */
/* Non-zero on success, the reply then in output->reply as a terminated text. */
FRL_API int FRL_DEV_XmlConfig(int login_id, const FRL_XML_INPUT* input, FRL_XML_OUTPUT* output);

#ifdef __cplusplus
}
#endif

#endif /* FERROLINK_H */
