/* quorvex86: the client library's build for appliances of the older management protocol.
 *
 * Everything a caller needs is declared here under the names this build exports; the time
 * record, the session threads' block and the records that both builds share come from
 * quorvex_common.h. The connection attempt waits 1 s.
 *
 * Every export that takes a session id opens its own TCP connection, sends one request, reads
 * one reply and closes. Results: >= 0 the export's own value; -10 no such session or token
 * rejected; -11 buffer too small (needed length written back); -12 missing argument; -16 local
 * file cannot be opened or created; -17 out of memory; -101 no connection or no reply status;
 * other negative values are the device's status or result passed through. Logins return -1 and
 * leave the reason for qzclient86_getLastError().
 *
 * List getters (buffer, int* length) fill an array of the records below. A record's size R is
 * sizeof its struct: its last field, the next-record link, is a pointer, so on a 64-bit build R
 * is larger than the device's 32-bit figure (qzclient86_raid_record: 392 bytes of fields, an
 * 8-byte link, 400 in all). *length is the buffer's size in bytes; the device is asked for
 * *length / R records, and when it has more, the records that fit are filled, count * R is
 * written back and -11 is returned.
 */
#ifndef QUORVEX86_H
#define QUORVEX86_H

#include <stddef.h>
#include <stdint.h>

#include <quorvex_common.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- List records of the older protocol -------------------------------------------------- */
/* Fields are the device's, in the older layouts; the library moves them unchanged and never
 * writes the filler between them. link: the next record in the caller's buffer, null in the last. */

typedef struct qzclient86_raid_record {
  int32_t value1;
  uint8_t text1[20];
  uint8_t text2[25];
  uint8_t text3[10];
  uint8_t text4[20];
  uint8_t reserved1[1];
  int32_t value2;
  uint8_t text5[256];
  uint8_t text6[50];
  uint8_t reserved2[2];
  void* link;
} qzclient86_raid_record;

typedef struct qzclient86_disk_record {
  int32_t value1;
  uint8_t text1[20];
  int32_t value2;
  uint8_t text2[20];
  uint8_t text3[25];
  uint8_t text4[25];
  uint8_t text5[50];
  void* link;
} qzclient86_disk_record;

typedef struct qzclient86_pv_record {
  uint8_t text1[20];
  int32_t value1;
  int32_t value2;
  uint8_t text2[25];
  uint8_t reserved[3];
  void* link;
} qzclient86_pv_record;

typedef struct qzclient86_lun_record {
  uint8_t text1[25];
  uint8_t reserved[3];
  int32_t value1;
  int32_t value2;
  int32_t value3;
  int32_t value4;
  int32_t value5;
  uint8_t text2[1024];
  void* link;
} qzclient86_lun_record;

typedef struct qzclient86_iscsi_disk_record {
  uint8_t text1[20];
  int32_t value1;
  int32_t value2;
  void* link;
} qzclient86_iscsi_disk_record;

typedef struct qzclient86_fc_record {
  int32_t value1;
  uint8_t reserved1[4];
  uint8_t text1[17];
  uint8_t reserved2[3];
  int32_t value2;
  int32_t value3;
  void* link;
} qzclient86_fc_record;

typedef struct qzclient86_snapshot_record {
  uint8_t text1[25];
  uint8_t reserved1[3];
  int32_t value1;
  uint8_t text2[25];
  uint8_t reserved2[3];
  int32_t value2;
  int32_t value3;
  qztime time;
  uint8_t text3[10];
  uint8_t reserved3[2];
  void* link;
} qzclient86_snapshot_record;

typedef struct qzclient86_snapshot_schedule_record {
  uint8_t text1[25];
  uint8_t reserved1[3];
  int32_t value1;
  uint8_t text2[25];
  uint8_t reserved2[3];
  int32_t value2;
  int32_t value3;
  qztime time1;
  qztime time2;
  int32_t value4;
  void* link;
} qzclient86_snapshot_schedule_record;

typedef struct qzclient86_nasdisk_record {
  uint8_t text1[25];
  uint8_t text2[25];
  uint8_t reserved[130];
  int32_t value1;
  int32_t value2;
  int32_t value3;
  void* link;
} qzclient86_nasdisk_record;

/* NAS users, a group's users and the six share-user lists. */
typedef struct qzclient86_nasuser_record {
  uint8_t text1[128];
  int32_t value1;
  uint8_t text2[128];
  void* link;
} qzclient86_nasuser_record;

typedef struct qzclient86_nasgroup_record {
  uint8_t text1[128];
  int32_t value1;
  void* link;
} qzclient86_nasgroup_record;

/* Also the record of qzclient86_getone_rsyncschedule, which fills it up to its link (value2 is
 * kept as a number). */
typedef struct qzclient86_rsync_schedule_record {
  uint8_t text1[56];
  uint8_t text2[128];
  int32_t value1;
  uint8_t text3[128];
  int32_t value2;
  qztime time1;
  qztime time2;
  void* link;
} qzclient86_rsync_schedule_record;

typedef struct qzclient86_bond_record {
  uint8_t text1[20];
  uint8_t text2[256];
  void* link;
} qzclient86_bond_record;

typedef struct qzclient86_band_reservation_record {
  uint8_t text1[20];
  int32_t value1;
  int32_t value2;
  uint8_t text2[20];
  int32_t value3;
  void* link;
} qzclient86_band_reservation_record;

/* One disk of the array that qzclient86_get_disk_status(_byflag) allocates; release it with
 * free(). */
typedef struct qzclient86_disk_status_record {
  char name[20]; /* the device's text, cut to 20 bytes, no terminator when it fills the field */
  int32_t value1;
  int32_t value2;
  int32_t value3;
  int32_t value4;
  void* link;    /* next record of the array; null in the last */
} qzclient86_disk_status_record;

/* The interface record of qzclient86_get_nic and qzclient86_modify_nic. */
#define QZ86_NIC_RECORD_SIZE 388

/* ---- Alarm states and alarm channels ----------------------------------------------------- */

typedef struct qzclient86_alarm_info {
  char host[20];
  char token[50];
  uint8_t reserved[2];
  qztime time; /* zero in reports of ended states */
  int32_t code;
  int32_t value;
  int32_t zero;
} qzclient86_alarm_info;

/* flag 1: the state began or changed (new code and value); 0: it ended or was replaced (old). */
typedef void (*qzclient86_alarm_callback)(int code, qzclient86_alarm_info info, int flag);
/* user is an int, too narrow for a pointer on a 64-bit platform; use an index or a handle to find
   your own state. */
typedef void (*qzclient86_channel_callback)(int id, int code, int value, int user);

/* Each slot takes 264 bytes: two 4-byte words and 256 reserved ones. Step through the block by
   that size. */
typedef struct qzclient86_error_slot {
  int32_t code;
  int32_t value;
  uint8_t reserved[256];
} qzclient86_error_slot;

QZ_API int qzclient86_setAlarmCallBack(int id, qzclient86_alarm_callback cb);               /* 0, -10 */
QZ_API int qzclient86_setNvrAlarmCallBack(int id, qzclient86_channel_callback cb, int user); /* 0, -10 */
/* The block of quorvex_common.h, its slots qzclient86_error_slot. */
QZ_API int qzclient86_getSystemErrors(int id, qzclient_block_callback cb);  /* 0, -10, -17, -101, device's */

/* ---- Exchanges of the older protocol ----------------------------------------------------- */

QZ_API int qzclient86_add_iscsi_disk(int id, const char* a2, const char* a3, int a4, const char* a5, const char* a6);
QZ_API int qzclient86_del_iscsi_disk(int id, const char* a2, const char* a3, int a4);
QZ_API int qzclient86_reconnect_iscsi_disk(int id, const char* a2, const char* a3, int a4);
QZ_API int qzclient86_add_chap_user(int id, const char* a2, const char* a3);
QZ_API int qzclient86_modify_chap_user(int id, const char* a2, const char* a3);
QZ_API int qzclient86_open_iscsi(int id, int a2, int a3, const char* a4, int a5, const char* a6);
QZ_API int qzclient86_delete_nasdisk(int id, const char* a2);
QZ_API int qzclient86_nasuser_change_passwd(int id, const char* a2, const char* a3);
QZ_API int qzclient86_nasuser_change_quota(int id, const char* a2, int a3);
QZ_API int qzclient86_nasuser_change_group(int id, const char* a2, const char* a3);
QZ_API int qzclient86_nasgroup_adduser(int id, const char* a2, const char* a3);
QZ_API int qzclient86_nasgroup_setquota(int id, const char* a2, int a3);
QZ_API int qzclient86_samba_set_title(int id, const char* a2);
QZ_API int qzclient86_create_array(int id, const char* a2, const char* a3, int a4, const char* a5, int a6);
QZ_API int qzclient86_add_spare(int id, const char* a2);
QZ_API int qzclient86_create_snapshot(int id, const char* a2, int a3, int a4);
QZ_API int qzclient86_create_snapshot_schedule(int id, const char* a2, int a3, int a4, int a5, const qztime* a6, const qztime* a7);
QZ_API int qzclient86_create_dvr(int id, int a2, const char* a3, const char* a4);
QZ_API int qzclient86_modify_nic(int id, const void* rec);        /* QZ86_NIC_RECORD_SIZE bytes */
QZ_API int qzclient86_get_nic(int id, const char* a2, void* rec); /* QZ86_NIC_RECORD_SIZE bytes */
QZ_API int qzclient86_get_cifsuser(int id, void* buffer, int* length, int a4, const char* a5);  /* qzclient86_nasuser_record */
QZ_API int qzclient86_get_nfsipuser(int id, void* buffer, int* length, int a4, const char* a5); /* qzclient86_nasuser_record */
QZ_API int qzclient86_get_ftpuser(int id, void* buffer, int* length, int a4, const char* a5);   /* qzclient86_nasuser_record */
QZ_API int qzclient86_get_afpuser(int id, void* buffer, int* length, int a4, const char* a5);   /* qzclient86_nasuser_record */
QZ_API int qzclient86_get_httpuser(int id, void* buffer, int* length, int a4, const char* a5);  /* qzclient86_nasuser_record */
QZ_API int qzclient86_get_rsyncuser(int id, void* buffer, int* length, const char* a4);         /* qzclient86_nasuser_record */
/* Share grants: plain exchanges, nothing is written back into the texts. */
QZ_API int qzclient86_add_cifsuser(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_add_nfsipuser(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_add_ftpuser(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_add_afpuser(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_add_httpuser(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_add_rsyncuser(int id, const char* a2, const char* a3);
QZ_API int qzclient86_delete_cifsuser(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_delete_nfsipuser(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_delete_ftpuser(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_delete_afpuser(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_delete_httpuser(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_delete_rsyncuser(int id, const char* a2, const char* a3);
/* List getters: count, -11 (needed length written back), -12. */
QZ_API int qzclient86_get_raid(int id, void* buffer, int* length);              /* qzclient86_raid_record */
QZ_API int qzclient86_get_harddisk(int id, void* buffer, int* length);          /* qzclient86_disk_record */
QZ_API int qzclient86_get_pv(int id, void* buffer, int* length);                /* qzclient86_pv_record */
QZ_API int qzclient86_get_lun(int id, void* buffer, int* length);               /* qzclient86_lun_record */
QZ_API int qzclient86_get_iscsi_disk(int id, void* buffer, int* length);        /* qzclient86_iscsi_disk_record */
QZ_API int qzclient86_get_fc(int id, void* buffer, int* length);                /* qzclient86_fc_record */
QZ_API int qzclient86_get_snapshot_info(int id, void* buffer, int* length);     /* qzclient86_snapshot_record */
QZ_API int qzclient86_get_snapshot_schedule(int id, void* buffer, int* length); /* qzclient86_snapshot_schedule_record */
QZ_API int qzclient86_get_nasdisk(int id, void* buffer, int* length);           /* qzclient86_nasdisk_record */
QZ_API int qzclient86_get_nasuser(int id, void* buffer, int* length);           /* qzclient86_nasuser_record */
QZ_API int qzclient86_nasgroup_getuser(int id, void* buffer, int* length, const char* a4); /* qzclient86_nasuser_record */
QZ_API int qzclient86_get_nasgroup(int id, void* buffer, int* length);          /* qzclient86_nasgroup_record */
QZ_API int qzclient86_rsync_get_schedule(int id, void* buffer, int* length);    /* qzclient86_rsync_schedule_record */
QZ_API int qzclient86_get_bond_info(int id, void* buffer, int* length);         /* qzclient86_bond_record */
QZ_API int qzclient86_get_band_reservation(int id, void* buffer, int* length);  /* qzclient86_band_reservation_record */
/* An array the library allocates: its address into *records, its length into *count. */
QZ_API int qzclient86_get_disk_status(int id, qzclient86_disk_status_record** records, int* count);
QZ_API int qzclient86_get_disk_status_byflag(int id, qzclient86_disk_status_record** records, int* count, int flag);
QZ_API int qzclient86_get_adsconf(int id, void* a2);                 /* 228 bytes */
QZ_API int qzclient86_get_system_info(int id, void* a2);             /* 16 bytes */
QZ_API int qzclient86_get_global_info(int id, int32_t counters[14]);
QZ_API int qzclient86_get_cpufan_status(int id, int32_t words[8]);
QZ_API int qzclient86_getone_rsyncschedule(int id, const char* a2, qzclient86_rsync_schedule_record* a3);
QZ_API int qzclient86_get_cifs_readonly(int id, const char* a2);
QZ_API int qzclient86_get_rsync_readonly(int id, const char* a2);
/* The device's result after the file (no verdict argument). */
QZ_API int qzclient86_upload_bios(int id, const char* name, const char* path);
/* A text of at most 511 bytes, the calling thread's own area, overwritten by its next call; null:
 * the reason in qzclient86_getLastError. */
QZ_API char* qzclient86_get_hotspare(int id);

/* ==== The exports both builds have, under this build's names ============================= */

/* ---- Time records ---------------------------------------------------------------------- */

QZ_API qztime* long2qztime86(int64_t t);        /* static record, overwritten by the next call */
QZ_API int64_t qztime2long86(const qztime* r);  /* 0 when year, month or day is 0 */
QZ_API char* qztime2str86(const qztime* r);     /* static "YYYY年MM月DD日 hh:mm:ss" */
QZ_API qztime* str2qztime86(const char* s);     /* MMDDhhmmYYYY[.ss]; all zero when malformed */
QZ_API int getqztimeinterval86(qztime first, qztime second); /* seconds from first to second */

/* ---- Sessions and logins --------------------------------------------------------------- */

/* The device port. The library connects to port 2000 unless told otherwise, while the appliances
 * (and qzsim as the README starts it) answer on 2001: a login to them fails until the port is
 * set, returning -1 with qzclient86_getLastError() giving -101 (no connection). Set it before the
 * login, for one server with qzclient86_setServerPort(server, 2001) (the name compared exactly as
 * the login passes it: "10.0.0.5" and "10.0.0.05" are two servers), or for every server with no
 * port of its own with qzclient86_setConnectPort(2001).
 *
 * Both logins send user and password and hand out a session id (0, 1, ... in the order of the
 * process's logins), or -1 with the reason for qzclient86_getLastError(): -101 (no connection or
 * no reply), the device's non-zero status (a wrong user or password), -12 (an argument missing or
 * a server name over 50 bytes) or -10 (the session could not be kept). qzclient86_login is the
 * plain login (command 1); qzclient86_halogin a login of command 188 that sends a mode word after
 * the password and writes no line to the library's log. */
QZ_API int qzclient86_login(const char* server, const char* user, const char* password); /* id or -1 */
QZ_API int qzclient86_halogin(const char* server, int mode, const char* user, const char* password); /* id or -1 */
QZ_API int qzclient86_logout(int id);                              /* status, -101, -10 */
QZ_API int qzclient86_setServerPort(const char* server, int port); /* 0, -17, -12 (null, name over 51 bytes, port out of range) */
QZ_API int qzclient86_setConnectPort(int port);                 /* 0, -12 port out of range */
QZ_API int qzclient86_getLastError(void);                           /* of the calling thread */
QZ_API int qzclient86_EnableFirstCall(int id, int on);             /* 0, -10; stored, never consulted */
QZ_API int qzclient86_EnableKeepSession(int id, int on);           /* previous: -1 on, 0 off; -10 */
QZ_API int qzclient86_setAlarmInterval(int seconds);               /* 0, -12 below 1 */
QZ_API int qzclient86_getMajorVersion(void);                       /* 1 */
QZ_API int qzclient86_getMinorVersion(void);                       /* 0 */
QZ_API int qzclient86_getClientVersion(char* buffer);              /* 0 (18 bytes written), -1 */
QZ_API int qzclient86_getServerVersion(int id, char* buffer);      /* 0, -1, -10, -101 */

/* ---- Session threads ------------------------------------------------------------------- */

QZ_API int qzclient86_keepSession(int id);                                  /* status, -10, -101 */

/* ---- System control, upload, logs, system information ----------------------------------- */

QZ_API int qzclient86_reset_system(int id);
QZ_API int qzclient86_rescan(int id);
QZ_API int qzclient86_sys_code(int id, const char* code);
QZ_API int qzclient86_sys_status(int id);
QZ_API int qzclient86_system_control(int id, const char* word); /* "reboot", ... */
QZ_API int qzclient86_restore_bios(int id);
QZ_API int qzclient86_restore_osconfig(int id);
QZ_API int qzclient86_fix_system(int id);
QZ_API int qzclient86_fix_pv_config(int id);
QZ_API int qzclient86_remove_faulty(int id);
QZ_API int qzclient86_channel_alarm_off(int id);
QZ_API int qzclient86_modify_admin_passwd(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_set_time(int id, const qztime* time);
QZ_API qztime* qzclient86_get_time(int id);   /* the calling thread's static record or null (reason: qzclient86_getLastError) */
QZ_API char* qzclient86_get_sys_id(int id);   /* the calling thread's static text (at most 50 bytes) or null */
QZ_API int qzclient86_clear_log(int id);
QZ_API int qzclient86_get_log(int id, void* buffer, int* length); /* count, -11, -12 */
QZ_API int qzclient86_download_syslog(int id, const char* path);   /* null: the default file */
QZ_API int qzclient86_download_raidlog(int id, const char* path);  /* null: the default file */
QZ_API int qzclient86_download_complete_maintainlog(int id, const char* path);
QZ_API int qzclient86_download_complete_maintainlog_v2(int id);    /* status */
QZ_API int qzclient86_auto_download_maintainlog(int id);           /* status */

/* ---- Product type, quick set-up, cluster and controller queries ------------------------- */

QZ_API int qzclient86_get_passwd_md5(int id, const char* user, char* out);  /* at most QZ_PASSWD_MD5_MAX bytes */

/* ---- LUNs, recorder volumes, NAS and WORM volumes, e-mail and SNMP ----------------------- */

QZ_API int qzclient86_add_array(int id, const char* a2, const char* a3);
QZ_API int qzclient86_add_email(int id, const char* a2, const char* a3, int a4);
QZ_API int qzclient86_clear_email(int id);
QZ_API int qzclient86_clone_lun(int id, int a2, int a3);
QZ_API int qzclient86_modify_dvr(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_create_lun(int id, const char* a2, int a3, int a4, const char* a5);
QZ_API int qzclient86_create_nas(int id, int a2);
QZ_API int qzclient86_create_worm(int id, int a2);
QZ_API int qzclient86_delete_dvr(int id, const char* a2);
QZ_API int qzclient86_delete_email(int id, const char* a2, const char* a3, int a4);
QZ_API int qzclient86_delete_lun(int id, const char* a2);
QZ_API int qzclient86_delete_nas(int id, int a2);
QZ_API int qzclient86_delete_vg(int id);
QZ_API int qzclient86_delete_worm(int id, int a2);
QZ_API int qzclient86_expand_lun(int id, int a2, int a3, const char* a4);
QZ_API int qzclient86_rename_lun(int id, const char* a2, const char* a3);
QZ_API int qzclient86_test_email(int id, const char* a2);
QZ_API int qzclient86_get_dvr(int id, void* buffer, int* length);  /* qzclient_dvr_record */
QZ_API int qzclient86_get_email(int id, void* buffer, int* length);  /* qzclient_email_record */
QZ_API int qzclient86_rebuild_dvr(int id, const char* a2);
QZ_API int qzclient86_set_snmp(int id, const char* a2, const char* a3, const char* a4, const char* a5, const char* a6);
QZ_API int qzclient86_get_snmp(int id, void* a2);  /* QZ_SNMP_SETTINGS_SIZE bytes, filled when the result is 0 */
QZ_API int qzclient86_check_pvname(int id, const char* a2);
QZ_API int qzclient86_delete_pv(int id, const char* a2);
QZ_API int qzclient86_add_snmpmanager(int id, const char* a2, int a3, int a4);
QZ_API int qzclient86_clear_snmpmanager(int id);
QZ_API int qzclient86_delete_snmpmanager(int id, const char* a2, int a3, int a4);
QZ_API int qzclient86_get_snmpmanager(int id, void* buffer, int* length);  /* qzclient_snmpmanager_record */
QZ_API int qzclient86_test_snmptrap(int id, const char* a2, int a3);

/* ---- Storage arrays, disks and snapshots ------------------------------------------------- */

QZ_API int qzclient86_rebuild_array(int id, const char* a2, const char* a3);
QZ_API int qzclient86_delete_array(int id, const char* a2);
QZ_API int qzclient86_delete_hotspare(int id, const char* a2);
QZ_API int qzclient86_open_iscsi_snapshot(int id, int a2, const char* a3, const char* a4, int a5, const char* a6);
QZ_API int qzclient86_open_nas_snapshot(int id, const char* a2);
QZ_API int qzclient86_delete_snapshot(int id, const char* a2);
QZ_API int qzclient86_close_nas_snapshot(int id, const char* a2);
QZ_API int qzclient86_close_iscsi_snapshot(int id, int a2);
QZ_API int qzclient86_delete_snapshot_schedule(int id, const char* a2);
QZ_API int qzclient86_initdisk(int id, const char* a2);
QZ_API int qzclient86_change_schedule_status(int id, const char* a2, int a3);
QZ_API int qzclient86_get_hard_raid(int id, void* buffer, int* length);  /* qzclient_hard_raid_record */

/* ---- NAS disks, shares and file services ------------------------------------------------- */

QZ_API int qzclient86_set_cifs_security(int id, int a2);
QZ_API int qzclient86_get_cifs_security(int id);
QZ_API int qzclient86_set_cifs_readonly(int id, int a2, const char* a3);
QZ_API int qzclient86_rename_nasdisk(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_add_nasdisk(int id, const char* a2, const char* a3);
QZ_API int qzclient86_delete_cifs(int id, const char* a2);
QZ_API int qzclient86_delete_nfs(int id, const char* a2);
QZ_API int qzclient86_delete_ftp(int id, const char* a2);
QZ_API int qzclient86_delete_afp(int id, const char* a2);
QZ_API int qzclient86_delete_http(int id, const char* a2);
QZ_API int qzclient86_delete_rsync(int id, const char* a2);
QZ_API int qzclient86_add_cifs(int id, const char* a2, int a3);
QZ_API int qzclient86_add_nfs(int id, const char* a2);
QZ_API int qzclient86_add_afp(int id, const char* a2);
QZ_API int qzclient86_add_rsync(int id, const char* a2);
QZ_API int qzclient86_connect_ads(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient86_samba_set_netbios(int id, const char* a2);
QZ_API int qzclient86_samba_set_workgroup(int id, const char* a2);
QZ_API int qzclient86_rsync_addschedule(int id, const char* a2, const char* a3, int a4, const char* a5, const char* a6, const qztime* a7, const qztime* a8, int a9);
QZ_API int qzclient86_rsync_deleteschedule(int id, const char* a2);
QZ_API int qzclient86_set_nfsmap(int id, const char* a2, const char* a3, const char* a4, int a5);
QZ_API int qzclient86_get_nfsmap(int id, void* a2, const char* a3);  /* qzclient_nfsmap into a2 */
QZ_API int qzclient86_getone_nasdisk(int id, const char* a2, void* a3);  /* qzclient_nasdisk_info into a3 */
QZ_API int qzclient86_get_samba(int id, void* a2);  /* qzclient_samba into a2 */
QZ_API int qzclient86_get_nascapacity(int id, int32_t* a2);  /* three values into a2[0], a2[2], a2[1] in wire order */
QZ_API int qzclient86_set_rsync_readonly(int id, int a2, const char* a3);

/* ---- NAS users, groups, quotas and share grants ---------------------------------------- */

QZ_API int qzclient86_add_nasuser(int id, const char* a2, const char* a3, int a4, const char* a5);
QZ_API int qzclient86_delete_nasuser(int id, const char* a2);
QZ_API int qzclient86_add_nasgroup(int id, const char* a2, int a3);
QZ_API int qzclient86_nasgroup_deleteuser(int id, const char* a2, const char* a3);
QZ_API int qzclient86_nasgroup_clearuser(int id, const char* a2);
QZ_API int qzclient86_rename_nasgroup(int id, const char* a2, const char* a3);
QZ_API int qzclient86_delete_nasgroup(int id, const char* a2);

/* ---- Network interfaces, bonds, routes and bandwidth ----------------------------------- */

QZ_API int qzclient86_turnoff_nic(int id, const char* a2);
QZ_API int qzclient86_turnon_nic(int id, const char* a2);
QZ_API int qzclient86_group_bond(int id, const char* a2);
QZ_API int qzclient86_group_delete_bond(int id, const char* a2);
QZ_API int qzclient86_get_route(int id, void* buffer, int* length);     /* count, -11, -12 */
QZ_API int qzclient86_add_bandreservation(int id, const char* a2, int a3, int a4, const char* a5);
QZ_API int qzclient86_add_route(int id, const char* a2, const char* a3, const char* a4, const char* a5);
QZ_API int qzclient86_close_bw(int id);
QZ_API int qzclient86_delete_bandreservation(int id, const char* a2, int a3, int a4, const char* a5);
QZ_API int qzclient86_delete_dns(int id);
QZ_API int qzclient86_modify_dns(int id, const char* a2, const char* a3);
QZ_API int qzclient86_open_bw(int id);
QZ_API int qzclient86_delete_route(int id, const char* a2, const char* a3, const char* a4, const char* a5);
QZ_API int qzclient86_get_gateway(int id, void* buffer); /* QZ_GATEWAY_SIZE bytes when the result is 0 */
QZ_API int qzclient86_get_nic_worktype(int id);
QZ_API int qzclient86_set_nic_worktype(int id, int a2);

/* ---- Fibre Channel and iSCSI ------------------------------------------------------------ */

QZ_API int qzclient86_set_iscsi_port(int id, int a2);
QZ_API int qzclient86_delete_chap_user(int id, const char* a2);
QZ_API int qzclient86_close_iscsi(int id, int a2, int a3);
QZ_API int qzclient86_get_chap_user(int id, void* buffer, int* length);    /* count, -11, -12 */
QZ_API int qzclient86_get_iscsi_client(int id, void* buffer, int* length); /* count, -11, -12 */
QZ_API int qzclient86_get_iscsi_port(int id);
QZ_API int qzclient86_open_fc(int id, int a2, int a3, const char* a4, int a5, int a6);
QZ_API int qzclient86_close_fc(int id, int a2, int a3, const char* a4);
QZ_API int qzclient86_validate_chap_user(int id, const char* a2, const char* a3);
/* rec is zeroed, then filled when the result is 1. */
QZ_API int qzclient86_get_iscsi_client_byid(int id, int a2, qzclient_iscsi_client_record* rec);
QZ_API int qzclient86_get_nvr_status(int id, int32_t* state);    /* 0, -1 (no whole word), -10, -101 */
QZ_API int qzclient86_get_curbios(int id, char* buffer);         /* at most QZ_CURBIOS_MAX bytes */
QZ_API int qzclient86_getDvrPicCfg(int id, int a2, dvr_pic_cfg* rec);
QZ_API int qzclient86_setDvrPicCfg(int id, int a2, const dvr_pic_cfg* rec);
QZ_API int qzclient86_getDvrCompressCfg(int id, int a2, dvr_compress_cfg* rec);
QZ_API int qzclient86_setDvrCompressCfg(int id, int a2, const dvr_compress_cfg* rec);
QZ_API int qzclient86_getDvrNetCfg(int id, int a2, dvr_net_cfg* rec);
QZ_API int qzclient86_setDvrNetCfg(int id, int a2, const dvr_net_cfg* rec);
QZ_API int qzclient86_getDvrRecordCfg(int id, int a2, dvr_record_cfg* rec);
QZ_API int qzclient86_setDvrRecordCfg(int id, int a2, const dvr_record_cfg* rec);
QZ_API int qzclient86_getDvrAlarmInCfg(int id, int a2, dvr_alarm_in_cfg* rec);
QZ_API int qzclient86_setDvrAlarmInCfg(int id, int a2, const dvr_alarm_in_cfg* rec);
QZ_API int qzclient86_getDvrAlarmOutCfg(int id, int a2, dvr_alarm_out_cfg* rec);
QZ_API int qzclient86_setDvrAlarmOutCfg(int id, int a2, const dvr_alarm_out_cfg* rec);
QZ_API int qzclient86_getDvrExceptionCfg(int id, int a2, dvr_exception_cfg* rec);
QZ_API int qzclient86_setDvrExceptionCfg(int id, int a2, const dvr_exception_cfg* rec);
QZ_API int qzclient86_getDvrUserCfg(int id, int a2, dvr_user_cfg* rec);
QZ_API int qzclient86_setDvrUserCfg(int id, int a2, const dvr_user_cfg* rec);
QZ_API int qzclient86_DvrPTZCtrl(int id, int a2, int a3, int a4);
QZ_API int qzclient86_qmb_get_state(int id);
QZ_API int qzclient86_qmb_stop_service(int id, int a2);
QZ_API int qzclient86_qmb_start_service(int id);

#ifdef __cplusplus
}
#endif

#endif /* QUORVEX86_H */
