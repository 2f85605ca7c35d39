/* quorvex_common: what both builds of the client library share — the time record, the records
 * of the session threads and their callbacks, and the records of the exports that both builds
 * have with the same layout. quorvex.h (the current build) and quorvex86.h (the older protocol's
 * build) include it; a caller includes one of those. List records end with the next-record
 * link, a pointer: a record's size is sizeof its struct.
 */
#ifndef QUORVEX_COMMON_H
#define QUORVEX_COMMON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QUORVEX_BUILD)
#define QZ_API __attribute__((visibility("default")))
#else
#define QZ_API
#endif

/* ---- Time records ---------------------------------------------------------------------- */

typedef struct qztime {
  int32_t year;   /* four digits */
  int32_t month;  /* 1-12 */
  int32_t day;    /* 1-31 */
  int32_t hour;   /* 0-23 */
  int32_t minute; /* 0-59 */
  int32_t second; /* 0-59 */
} qztime;

/* ---- Records of the session threads ------------------------------------------------------ */

typedef struct qzclient_error_record {
  uint8_t bytes[80];
} qzclient_error_record;

typedef struct qzclient_error_report {
  char server[20];
  char token[50];
  uint8_t reserved1[2];
  qztime time;
  uint8_t reserved2[12];
  qzclient_error_record records[512];
  int32_t index; /* the record this call reports */
} qzclient_error_report;

typedef struct qzclient_error_slot {
  uint8_t reserved[8];
  qzclient_error_record record;
} qzclient_error_slot;

typedef struct qzclient_error_block {
  char server[20];
  char token[50];
  uint8_t reserved[2];
  int32_t count; /* 0 to 512 */
  qzclient_error_slot slots[];
} qzclient_error_block;

#define QZ_ALARM_PAYLOAD_MAX 1048

typedef struct qzclient_alarm_message {
  char sender[20];                        /* dotted IPv4 address of the sender */
  uint8_t payload[QZ_ALARM_PAYLOAD_MAX];  /* as received; zero after the payload */
} qzclient_alarm_message;

typedef void (*qzclient_error_callback)(qzclient_error_report report);
typedef void (*qzclient_alarm_callback)(qzclient_alarm_message message);
typedef void (*qzclient_block_callback)(qzclient_error_block* block, int size);

/* ---- Sessions, system control, logs ---------------------------------------------------- */

/* The device's version text, at most QZ_SERVER_VERSION_MAX bytes, no terminator added. */
#define QZ_SERVER_VERSION_MAX 64

typedef struct qzclient_log_record {
  uint8_t time[100];
  uint8_t text[256];
  void* link; /* next record in the caller's buffer; null in the last */
} qzclient_log_record;

#define QZ_PASSWD_MD5_MAX 64

/* ---- LUNs, recorder volumes, e-mail and SNMP --------------------------------------------- */
/* Record fields are the device's; the library moves them unchanged. */

typedef struct qzclient_dvr_record {
  uint8_t text1[25];
  uint8_t text2[25];
  uint8_t reserved1[2];
  int32_t value1;
  int32_t value2;
  uint8_t text3[50];
  uint8_t reserved2[2];
  int32_t value3;
  uint8_t text4[1024];
  void* link;
} qzclient_dvr_record;

typedef struct qzclient_email_record {
  uint8_t address[100];
  uint8_t text1[25];
  uint8_t reserved[3];
  int32_t value1;
  void* link;
} qzclient_email_record;

typedef struct qzclient_snmpmanager_record {
  uint8_t address[20];
  int32_t value1;
  int32_t value2;
  void* link;
} qzclient_snmpmanager_record;

/* The settings block of qzclient_get_snmp: five fields of 256 bytes. */
#define QZ_SNMP_SETTINGS_SIZE 1280

typedef struct qzclient_snmp_settings {
  uint8_t field[5][256];
} qzclient_snmp_settings;

/* ---- Storage arrays --------------------------------------------------------------------- */

typedef struct qzclient_hard_raid_record {
  int32_t value1;
  uint8_t text1[20];
  uint8_t text2[50];
  uint8_t reserved[2];
  void* link;
} qzclient_hard_raid_record;

/* ---- NAS disks, shares and file services ------------------------------------------------- */

/* The single-record areas: filled only when the result is 0; bytes the reply does not cover
 * keep their former content. */
typedef struct qzclient_nasdisk_info {
  uint8_t text1[25];
  uint8_t reserved[155];
  int32_t value1;
  int32_t value2;
  int32_t value3;
} qzclient_nasdisk_info;

typedef struct qzclient_nfsmap {
  uint8_t text1[128];
  uint8_t text2[128];
  int32_t value1;
} qzclient_nfsmap;

typedef struct qzclient_samba {
  uint8_t text1[256];
  uint8_t text2[256];
  uint8_t text3[256];
} qzclient_samba;

/* ---- Network ---------------------------------------------------------------------------- */

typedef struct qzclient_route_record {
  uint8_t item1[25];
  uint8_t item3[20];
  uint8_t item4[20];
  uint8_t item2[20];
  void* link;
} qzclient_route_record;

#define QZ_GATEWAY_SIZE 60 /* three 20-byte fields */

/* ---- iSCSI ------------------------------------------------------------------------------ */

typedef struct qzclient_chap_user_record {
  uint8_t item1[25];
  void* link;
} qzclient_chap_user_record;

/* Also the record of get_iscsi_client_byid (its link stays null). */
typedef struct qzclient_iscsi_client_record {
  int32_t item5;
  int32_t item3;
  uint8_t item2[20];
  int32_t item4;
  uint8_t item1[25];
  void* link;
} qzclient_iscsi_client_record;

/* ---- Monitoring ------------------------------------------------------------------------- */

#define QZ_CURBIOS_MAX 120          /* bytes written at most, no terminator added */

/* ==== Recorder configuration records ====================================================== */
/* The device's settings. The library converts the integers to and from network order, moves
 * everything else unchanged and never sends or receives the filler between fields. Members are
 * named by kind (i int32, h int16, b bytes sent singly, raw bytes in one piece) and offset. */

typedef struct dvr_schedule_segment {
  uint8_t b[4];
} dvr_schedule_segment;

typedef struct dvr_alarm_handling {
  int32_t i0;
  uint8_t raw4[4];
} dvr_alarm_handling;

typedef struct dvr_stream_params {
  uint8_t byStreamType;
  uint8_t b1[3];
  int32_t i4;
  int32_t i8;
} dvr_stream_params;

typedef struct dvr_interface {
  uint8_t raw0[16];
  uint8_t raw16[16];
  int32_t i32;
  int16_t h36;
  uint8_t raw38[6];
} dvr_interface;

typedef struct dvr_record_day {
  int16_t h0;
  uint8_t b2;
  uint8_t b3;
} dvr_record_day;

typedef struct dvr_record_segment {
  dvr_schedule_segment segment;
  uint8_t b4;
  uint8_t raw5[3];
} dvr_record_segment;

typedef struct dvr_user {
  uint8_t raw0[32];
  uint8_t raw32[16];
  int32_t i48[32];
  int32_t i176[32];
  uint8_t raw304[16];
  uint8_t raw320[6];
} dvr_user;

typedef struct dvr_pic_trigger1 {
  uint8_t b0;
  dvr_alarm_handling handling;
  dvr_schedule_segment schedule[7][4];
} dvr_pic_trigger1;

typedef struct dvr_pic_trigger2 {
  uint8_t raw0[396];
  uint8_t b396;
  uint8_t b397;
  dvr_alarm_handling handling;
  dvr_schedule_segment schedule[7][4];
  uint8_t raw520[16];
} dvr_pic_trigger2;

typedef struct dvr_pic_trigger3 {
  int32_t i0;
  int16_t h4[4];
  dvr_alarm_handling handling;
  dvr_schedule_segment schedule[7][4];
} dvr_pic_trigger3;

typedef struct dvr_pic_cfg { /* 862 bytes on the wire */
  int32_t i0;
  uint8_t raw4[32];
  int32_t i36;
  uint8_t b40[4];
  int32_t i44;
  int16_t h48;
  int16_t h50;
  dvr_pic_trigger1 trigger1;
  dvr_pic_trigger2 trigger2;
  dvr_pic_trigger3 trigger3;
  int32_t i844;
  int16_t h848[4];
  int32_t i856;
  int16_t h860;
  int16_t h862;
  uint8_t b864[3];
} dvr_pic_cfg;

typedef struct dvr_compress_cfg {
  int32_t dwSize;
  dvr_stream_params struRecordPara;
  dvr_stream_params stream16;
} dvr_compress_cfg;

typedef struct dvr_net_cfg { /* 372 bytes on the wire */
  int32_t i0;
  dvr_interface interfaces[2];
  uint8_t raw92[16];
  int16_t h108;
  uint8_t raw110[4][16];
  uint8_t raw174[128];
  int32_t i304;
  uint8_t raw308[32];
  uint8_t raw340[16];
  uint8_t raw356[16];
  int16_t h372;
} dvr_net_cfg;

typedef struct dvr_record_cfg {
  int32_t i0;
  int32_t i4;
  dvr_record_day days[7];
  dvr_record_segment segments[7][4];
  int32_t i260;
  int32_t i264;
} dvr_record_cfg;

typedef struct dvr_alarm_in_cfg {
  int32_t i0;
  uint8_t raw4[32];
  uint8_t b36[2];
  uint8_t raw38[2];
  dvr_alarm_handling handling;
  dvr_schedule_segment schedule[7][4];
  uint8_t raw160[7][16];
} dvr_alarm_in_cfg;

typedef struct dvr_alarm_out_cfg {
  int32_t i0;
  uint8_t raw4[32];
  int32_t i36;
  dvr_schedule_segment schedule[7][4];
} dvr_alarm_out_cfg;

typedef struct dvr_exception_cfg {
  int32_t i0;
  dvr_alarm_handling handlings[16];
} dvr_exception_cfg;

typedef struct dvr_user_cfg { /* 5 220 bytes on the wire */
  int32_t i0;
  dvr_user users[16];
} dvr_user_cfg;

#ifdef __cplusplus
}
#endif

#endif /* QUORVEX_COMMON_H */
