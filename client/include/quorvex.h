/* quorvex: client library of the appliances' binary management protocol.
 *
 * Every export that takes a session id opens its own TCP connection, sends one request,
 * reads one reply and closes. Results: >= 0 the export's own value; -10 no such session or
 * token rejected; -11 buffer too small (needed length written back); -12 missing argument;
 * -16 local file cannot be opened or created; -17 out of memory; -101 no connection or no
 * reply status; other negative values are the device's status or result passed through.
 * Logins return -1 and leave the reason for qzclient_getLastError().
 *
 * List getters (buffer, int* length) fill an array of the record structs below. A record's
 * size R is sizeof its struct on the platform the library was built for; the last field of
 * every list record is a pointer (the next-record link), so on a 64-bit build R is larger than
 * the device's 32-bit figure: sizeof(qzclient_log_record) is 368 (356 bytes of fields, 4 of
 * padding, an 8-byte link). *length is the buffer's size in bytes, n * R for room for n
 * records: the device is asked for *length / R records, and when it has more, the records
 * that fit are filled, count * R is written back to *length and -11 is returned. A list
 * reply cut after its status returns -101 (no record of it is linked in half-filled; the
 * disk-status getters then hand out no array). After the library has stopped (the process
 * ends or the library is unloaded), exports still running or called later fail: -10 or -101.
 */
#ifndef QUORVEX_H
#define QUORVEX_H

#include <stddef.h>
#include <stdint.h>

/* The time record, the session threads' records and callbacks, and the records that both builds
 * of the library share. */
#include <quorvex_common.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Time records ---------------------------------------------------------------------- */

QZ_API qztime* long2qztime(int64_t t);        /* static record, overwritten by the next call */
QZ_API int64_t qztime2long(const qztime* r);  /* 0 when year, month or day is 0 */
QZ_API char* qztime2str(const qztime* r);     /* static "YYYY年MM月DD日 hh:mm:ss" */
QZ_API qztime* str2qztime(const char* s);     /* MMDDhhmmYYYY[.ss]; all zero when malformed */
QZ_API int getqztimeinterval(qztime first, qztime second); /* seconds from first to second */

/* ---- Transport ------------------------------------------------------------------------- */

/* Receives one framed file (int32 size, then the bytes) from a connected socket into path.
 * The announced size, a size below 1 as received (no file made), or -16. */
QZ_API int qzclient_recvFile(int socket, const char* path);

/* ---- Sessions and logins --------------------------------------------------------------- */

/* The device port. The library connects to port 2000 unless told otherwise, while the appliances
 * (and qzsim as the README starts it) answer on 2001: a login to them fails until the port is
 * set, returning -1 with qzclient_getLastError() giving -101 (no connection). Set it before the
 * login, for one server with qzclient_setServerPort(server, 2001) (the name compared exactly as
 * the login passes it: "10.0.0.5" and "10.0.0.05" are two servers), or for every server with no
 * port of its own with qzclient_qvxsetConnectPort(2001).
 *
 * The three logins send user and password and hand out a session id (0, 1, ... in the order of
 * the process's logins), or -1 with the reason for qzclient_getLastError(): -101 (no connection
 * or no reply), the device's non-zero status (a wrong user or password), -12 (an argument missing
 * or a server name over 50 bytes) or -10 (the session could not be kept). qzclient_qvxlogin is
 * the plain login (command 1, session kind 0); qzclient_alllogin the same request, its session
 * marked kind 1, which GetNvrUserSession(id) reports; qzclient_halogin a login of command 188
 * that sends a mode word after the password (kind 0) and writes no line to the library's log. */
QZ_API int qzclient_qvxlogin(const char* server, const char* user, const char* password); /* id or -1 */
QZ_API int qzclient_alllogin(const char* server, const char* user, const char* password); /* id or -1 */
QZ_API int qzclient_halogin(const char* server, int mode, const char* user, const char* password); /* id or -1 */
QZ_API int qzclient_logout(int id);                              /* status, -101, -10 */
QZ_API int qzclient_setServerPort(const char* server, int port); /* 0, -17, -12 (null, name over 51 bytes, port out of range) */
QZ_API int qzclient_qvxsetConnectPort(int port);                 /* 0, -12 port out of range */
QZ_API int qzclient_getLastError(void);                           /* of the calling thread */
QZ_API int GetNvrUserSession(int id);                            /* kind 0/1, or -1 */
QZ_API int qzclient_setAlarmCallBack(int id, qzclient_error_callback callback);              /* 0, -10 */
QZ_API int qzclient_setNvrAlarmCallBack(int id, qzclient_alarm_callback callback, int user); /* 0, -10 */
QZ_API int qzclient_EnableFirstCall(int id, int on);             /* 0, -10 */
QZ_API int qzclient_EnableKeepSession(int id, int on);           /* previous: -1 on, 0 off; -10 */
QZ_API int qzclient_setAlarmInterval(int seconds);               /* 0, -12 below 1 */
QZ_API int qzclient_getMajorVersion(void);                       /* 1 */
QZ_API int qzclient_getMinorVersion(void);                       /* 0 */
QZ_API int qzclient_getClientVersion(char* buffer);              /* 0 (16 bytes written), -1 */
QZ_API int qzclient_getServerVersion(int id, char* buffer);      /* 0, -1, -10, -101 */
QZ_API int qzclient_test(int id);                                /* 0, -10, -101 */

/* ---- Session threads ------------------------------------------------------------------- */

QZ_API int qzclient_keepSession(int id);                                  /* status, -10, -101 */
QZ_API int qzclient_getSystemErrors(int id, qzclient_block_callback cb);  /* 0, -10, -17, -101, device's */

/* ---- System control, upload, logs, system information ----------------------------------- */

QZ_API int qzclient_reset_system(int id);
QZ_API int qzclient_rescan(int id);
QZ_API int qzclient_sys_code(int id, const char* code);
QZ_API int qzclient_sys_status(int id);
QZ_API int qzclient_system_control(int id, const char* word); /* "reboot", ... */
QZ_API int qzclient_restore_bios(int id);
QZ_API int qzclient_restore_osconfig(int id);
QZ_API int qzclient_fix_system(int id);
QZ_API int qzclient_fix_pv_config(int id);
QZ_API int qzclient_remove_faulty(int id);
QZ_API int qzclient_channel_alarm_off(int id);
QZ_API int qzclient_open_alarm(int id);
QZ_API int qzclient_close_alarm(int id);
QZ_API int qzclient_locate_disk(int id, const char* disk);
QZ_API int qzclient_modify_admin_passwd(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient_set_time(int id, const qztime* time);
QZ_API qztime* qzclient_get_time(int id);   /* the calling thread's static record or null (reason: qzclient_getLastError) */
QZ_API char* qzclient_get_sys_id(int id);   /* the calling thread's static text (at most 50 bytes) or null */
QZ_API int qzclient_get_global_info(int id, int32_t counters[15]);
#define QZ_SYSTEM_INFO_SIZE 2560
QZ_API int qzclient_get_system_info(int id, void* buffer); /* five 512-byte fields */
QZ_API int qzclient_clear_log(int id);
QZ_API int qzclient_get_log(int id, void* buffer, int* length); /* count, -11, -12 */
/* Sends the package; 0 once the exchange completed, the device's verdict in *verdict. */
QZ_API int qzclient_upload_bios(int id, const char* name, const char* path, int* verdict);
QZ_API int qzclient_download_syslog(int id, const char* path);   /* null: the default file */
QZ_API int qzclient_download_raidlog(int id, const char* path);  /* null: the default file */
QZ_API int qzclient_download_complete_maintainlog(int id, const char* path);
QZ_API int qzclient_download_complete_maintainlog_v2(int id);    /* status */
QZ_API int qzclient_auto_download_maintainlog(int id);           /* status */

/* ---- Product type, quick set-up, cluster and controller queries ------------------------- */

QZ_API int qzclient_get_product_name(int id, char* name, int size);
QZ_API int qzclient_san_quick_config(int id, const char* config);
QZ_API int qzclient_qmb_quick_config(int id);
QZ_API int qzclient_get_qmb_setting_ret(int id);
QZ_API int qzclient_check_server_mode(int id);
QZ_API int qzclient_get_system_set_status(int id);
QZ_API int qzclient_get_iscsi_lun_num(int id, int a2);
QZ_API int qzclient_get_setting_process(int id);
QZ_API int qzclient_get_setting_ret(int id);
QZ_API int qzclient_Is_cluster(int id);                                   /* 1: dual controller */
QZ_API int qzclient_get_other_info(int id, const char* key, char* out, int size);  /* 0, 1, -1, -3 */
QZ_API int qzclient_get_setting_version(int id);
QZ_API int qzclient_get_passwd_md5(int id, const char* user, char* out);  /* at most QZ_PASSWD_MD5_MAX bytes */
#define QZ_FASTSETTING_DISK_INFO_MAX 4096
QZ_API int qzclient_get_fastsetting_disk_info(int id, void* out, int* unused); /* at most ..._MAX bytes */
QZ_API int qzclient_get_other_infoEx(int id, char* out, int size);        /* 0, -1, -2 */
QZ_API int qzclient_check_cluster_mode(int id);
#define QZ_CLI_BLOCK_SIZE 1028
QZ_API int qzclient_run_qz_cli(int id, const void* request, void* reply);

/* ---- LUNs, recorder volumes, NAS and WORM volumes, e-mail and SNMP ----------------------- */
/* Record fields are the device's; the library moves them unchanged. List records end with the
 * next-record link: the address of the following record in the caller's buffer, null in the last.
 * List getters (buffer, length in bytes, in/out) return the count, or -11 with the needed length
 * written back and the whole records that fit delivered, or -12 for a null buffer or length or a
 * negative length. A null text or record argument gives -12 before anything is sent. */

typedef struct qzclient_lun_record {
  uint8_t text1[80];
  uint8_t text2[50];
  uint8_t text3[500];
  uint8_t reserved[2];
  int32_t value1;
  int32_t value2;
  int32_t value3;
  int32_t value4;
  void* link;
} qzclient_lun_record;

QZ_API int qzclient_add_array(int id, const char* a2, const char* a3);
QZ_API int qzclient_add_email(int id, const char* a2, const char* a3, int a4);
QZ_API int qzclient_clear_email(int id);
QZ_API int qzclient_clone_lun(int id, int a2, int a3);
QZ_API int qzclient_create_dvr(int id, const char* a2, int a3, int a4, const char* a5, const char* a6);  /* a2 travels last */
QZ_API int qzclient_modify_dvr(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient_create_lun(int id, const char* a2, int a3, int a4, const char* a5);
QZ_API int qzclient_create_nas(int id, int a2);
QZ_API int qzclient_create_worm(int id, int a2);
QZ_API int qzclient_delete_dvr(int id, const char* a2);
QZ_API int qzclient_delete_email(int id, const char* a2, const char* a3, int a4);
QZ_API int qzclient_delete_lun(int id, const char* a2);
QZ_API int qzclient_delete_nas(int id, int a2);
QZ_API int qzclient_delete_vg(int id);
QZ_API int qzclient_delete_worm(int id, int a2);
QZ_API int qzclient_expand_lun(int id, int a2, int a3, const char* a4);
QZ_API int qzclient_rename_lun(int id, const char* a2, const char* a3);
QZ_API int qzclient_test_email(int id, const char* a2);
QZ_API int qzclient_get_dvr(int id, void* buffer, int* length);  /* qzclient_dvr_record */
QZ_API int qzclient_get_email(int id, void* buffer, int* length);  /* qzclient_email_record */
QZ_API int qzclient_get_lun(int id, void* buffer, int* length);  /* qzclient_lun_record */
QZ_API int qzclient_rebuild_dvr(int id, const char* a2);
QZ_API int qzclient_set_snmp(int id, const char* a2, const char* a3, const char* a4, const char* a5, const char* a6);
QZ_API int qzclient_get_snmp(int id, void* a2);  /* QZ_SNMP_SETTINGS_SIZE bytes, filled when the result is 0 */
QZ_API int qzclient_check_pvname(int id, const char* a2);
QZ_API int qzclient_delete_pv(int id, const char* a2);
QZ_API int qzclient_add_snmpmanager(int id, const char* a2, int a3, int a4);
QZ_API int qzclient_clear_snmpmanager(int id);
QZ_API int qzclient_delete_snmpmanager(int id, const char* a2, int a3, int a4);
QZ_API int qzclient_get_snmpmanager(int id, void* buffer, int* length);  /* qzclient_snmpmanager_record */
QZ_API int qzclient_test_snmptrap(int id, const char* a2, int a3);

/* ---- Storage arrays, disks and snapshots ------------------------------------------------- */

/* Hard disks and hot spares. */
typedef struct qzclient_disk_record {
  uint8_t text1[30];
  uint8_t text2[32];
  uint8_t text3[10];
  uint8_t text4[50];
  uint8_t text5[100];
  uint8_t text6[256];
  uint8_t reserved[2];
  int32_t value1;
  void* link;
} qzclient_disk_record;

typedef struct qzclient_raid_record {
  int32_t value1;
  uint8_t text1[80];
  uint8_t text2[32];
  uint8_t text3[20];
  uint8_t text4[80];
  int32_t value2;
  void* link;
} qzclient_raid_record;

typedef struct qzclient_pv_record {
  uint8_t text1[32];
  uint8_t text2[80];
  uint8_t text3[80];
  int32_t value1;
  int32_t value2;
  uint8_t text4[80];
  void* link;
} qzclient_pv_record;

typedef struct qzclient_snapshot_record {
  uint8_t text1[80];
  uint8_t text2[50];
  uint8_t text3[500];
  uint8_t reserved[2];
  int32_t value1;
  int32_t value2;
  int32_t value3;
  uint8_t text4[80];
  void* link;
} qzclient_snapshot_record;

typedef struct qzclient_snapshot_schedule_record {
  uint8_t name[80];
  uint8_t text1[64];
  uint8_t text2[64];
  uint8_t text3[20];
  uint8_t text4[512];
  void* link;
} qzclient_snapshot_schedule_record;

QZ_API int qzclient_create_array(int id, const char* a2, const char* a3, const char* a4, int a5, int a6);
QZ_API int qzclient_rebuild_array(int id, const char* a2, const char* a3);
QZ_API int qzclient_delete_array(int id, const char* a2);
QZ_API int qzclient_add_spare(int id, const char* a2, const char* a3);
QZ_API int qzclient_delete_hotspare(int id, const char* a2);
QZ_API int qzclient_verify_array(int id, const char* a2, int a3);
QZ_API int qzclient_get_harddisk(int id, void* buffer, int* length);  /* qzclient_disk_record */
QZ_API int qzclient_get_raid(int id, void* buffer, int* length);  /* qzclient_raid_record */
QZ_API int qzclient_get_hotspare(int id, void* buffer, int* length);  /* qzclient_disk_record */
QZ_API int qzclient_get_pv(int id, void* buffer, int* length);  /* qzclient_pv_record */
QZ_API int qzclient_open_iscsi_snapshot(int id, int a2, const char* a3, const char* a4, int a5, const char* a6);
QZ_API int qzclient_open_nas_snapshot(int id, const char* a2);
QZ_API int qzclient_delete_snapshot(int id, const char* a2);
QZ_API int qzclient_create_snapshot(int id, const char* a2, const char* a3, const char* a4, int a5, int a6);
QZ_API int qzclient_close_nas_snapshot(int id, const char* a2);
QZ_API int qzclient_close_iscsi_snapshot(int id, int a2);
QZ_API int qzclient_get_snapshot_info(int id, void* buffer, int* length);  /* qzclient_snapshot_record */
QZ_API int qzclient_get_snapshot_schedule(int id, void* buffer, int* length);  /* qzclient_snapshot_schedule_record */
QZ_API int qzclient_create_snapshot_schedule(int id, const char* a2, const char* a3, const qztime* a4, const qztime* a5, const void* a6);  /* a2 travels in 80 bytes; a6: 512 bytes */
QZ_API int qzclient_delete_snapshot_schedule(int id, const char* a2);
QZ_API int qzclient_initdisk(int id, const char* a2);
QZ_API int qzclient_change_schedule_status(int id, const char* a2, int a3);
QZ_API int qzclient_get_hard_raid(int id, void* buffer, int* length);  /* qzclient_hard_raid_record */

/* ---- NAS disks, shares and file services ------------------------------------------------- */

typedef struct qzclient_nasdisk_record {
  uint8_t text1[25];
  uint8_t text2[25];
  uint8_t text3[128];
  uint8_t text4[6];
  int32_t value1;
  uint8_t text5[128];
  uint8_t text6[128];
  int32_t value2;
  int32_t value3;
  void* link;
} qzclient_nasdisk_record;

/* Rsync schedules; qzclient_getone_rsyncschedule fills one record (no link) and stores its
 * fifth item, a number, as decimal text in text4. */
typedef struct qzclient_rsync_schedule_record {
  uint8_t text1[56];
  uint8_t text2[128];
  int32_t value1;
  uint8_t text3[128];
  uint8_t text4[56];
  qztime time1;
  qztime time2;
  void* link;
} qzclient_rsync_schedule_record;

/* qzclient_get_cifs_readonly: a 30-byte field, filled whatever the result. */
#define QZ_CIFS_READONLY_SIZE 30
/* qzclient_get_adsconf: entries of 256 bytes; the buffer holds QZ_ADSCONF_MAX of them. Entries
 * beyond that are read and dropped, and the result is the number stored. */
#define QZ_ADSCONF_ENTRY_SIZE 256
#define QZ_ADSCONF_MAX 32

QZ_API int qzclient_set_cifs_security(int id, int a2);
QZ_API int qzclient_get_cifs_security(int id);
QZ_API int qzclient_set_cifs_readonly(int id, int a2, const char* a3);
QZ_API int qzclient_get_cifs_readonly(int id, const char* a2, void* a3);  /* QZ_CIFS_READONLY_SIZE bytes into a3, whatever the result */
QZ_API int qzclient_rename_nasdisk(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient_add_nasdisk(int id, const char* a2, const char* a3);
QZ_API int qzclient_delete_cifs(int id, const char* a2);
QZ_API int qzclient_delete_nfs(int id, const char* a2);
QZ_API int qzclient_delete_ftp(int id, const char* a2);
QZ_API int qzclient_delete_afp(int id, const char* a2);
QZ_API int qzclient_delete_http(int id, const char* a2);
QZ_API int qzclient_delete_rsync(int id, const char* a2);
QZ_API int qzclient_delete_nasdisk(int id, const char* a2, const char* a3);
QZ_API int qzclient_add_cifs(int id, const char* a2, int a3);
QZ_API int qzclient_add_nfs(int id, const char* a2);
QZ_API int qzclient_add_afp(int id, const char* a2);
QZ_API int qzclient_add_rsync(int id, const char* a2);
QZ_API int qzclient_connect_ads(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient_get_adsconf(int id, void* a2);  /* number of entries stored, at most QZ_ADSCONF_MAX */
QZ_API int qzclient_samba_set_title(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient_samba_set_netbios(int id, const char* a2);
QZ_API int qzclient_samba_set_workgroup(int id, const char* a2);
QZ_API int qzclient_rsync_addschedule(int id, const char* a2, const char* a3, int a4, const char* a5, const char* a6, const qztime* a7, const qztime* a8, int a9);
QZ_API int qzclient_rsync_deleteschedule(int id, const char* a2);
QZ_API int qzclient_set_nfsmap(int id, const char* a2, const char* a3, const char* a4, int a5);
QZ_API int qzclient_get_nfsmap(int id, void* a2, const char* a3);  /* qzclient_nfsmap into a2 */
QZ_API int qzclient_get_nasdisk(int id, void* buffer, int* length);  /* qzclient_nasdisk_record */
QZ_API int qzclient_getone_nasdisk(int id, const char* a2, void* a3);  /* qzclient_nasdisk_info into a3 */
QZ_API int qzclient_rsync_get_schedule(int id, void* buffer, int* length);  /* qzclient_rsync_schedule_record */
QZ_API int qzclient_getone_rsyncschedule(int id, const char* a2, void* a3);  /* one qzclient_rsync_schedule_record into a3 */
QZ_API int qzclient_get_samba(int id, void* a2);  /* qzclient_samba into a2 */
QZ_API int qzclient_get_nascapacity(int id, int32_t* a2);  /* three values into a2[0], a2[2], a2[1] in wire order */
QZ_API int qzclient_set_rsync_readonly(int id, int a2, const char* a3);
QZ_API int qzclient_get_rsync_readonly(int id, const char* a2);  /* 2 when the device closes before answering */
QZ_API int qzclient_get_nascapacity_ex(int id, const char* a2);  /* the value, or the device's non-zero result */
QZ_API int qzclient_get_sharecifs_readonly(int id, const char* a2);

/* ==== NAS accounts, network, Fibre Channel and iSCSI ===================================== */
/* Record fields named itemN travel as the Nth item of their record on the wire; their meaning
 * is the device's. The link of a list record points to the next record in the caller's buffer
 * (null in the last). List getters take the buffer's byte length in *length: the capacity sent
 * is *length / sizeof(record); -11 writes count x sizeof(record) back. */

/* ---- NAS users, groups, quotas and share grants ---------------------------------------- */

/* One NAS user (get_nasuser), group member (nasgroup_getuser) or group (get_nasgroup).
 * Users travel as name, text1, then a length and that many bytes of text2; members as name,
 * text1, value; groups as name, a length and that many bytes of text2, then a length and that
 * many bytes of text1. For users and groups, value is the number of bytes stored in the text
 * after the last length (at most 128: the rest of a longer text is read and dropped). Texts
 * carry no terminator. */
typedef struct qzclient_nasuser_record {
  uint8_t name[128];
  int32_t value;
  uint8_t text1[128];
  uint8_t text2[128];
  void* link;
} qzclient_nasuser_record;

typedef struct qzclient_nasquota_record {
  uint8_t item2[256];
  uint8_t item1[256];
  int32_t item3;
  void* link;
} qzclient_nasquota_record;

/* Share user lists fill buffer with count entries of QZ_SHARE_USER_SIZE bytes; the buffer must
 * hold QZ_SHARE_USER_MAX entries. They return the entries stored: a device that lists more than
 * the maximum is cut to it. */
#define QZ_SHARE_USER_SIZE 256
#define QZ_SHARE_USER_MAX 512

QZ_API int qzclient_add_nasuser(int id, const char* a2, const char* a3, int a4, const char* a5);
QZ_API int qzclient_nasuser_change_passwd(int id, const char* a2, const char* a3, int a4, const char* a5);
QZ_API int qzclient_nasuser_change_quota(int id, const char* a2, const char* a3, int a4, int a5);
QZ_API int qzclient_nasuser_change_group(int id, const char* a2, const char* a3, int a4, const char* a5);
QZ_API int qzclient_delete_nasuser(int id, const char* a2);
QZ_API int qzclient_add_nasgroup(int id, const char* a2, int a3);
QZ_API int qzclient_nasgroup_adduser(int id, const char* a2, const char* a3, int a4);
QZ_API int qzclient_nasgroup_deleteuser(int id, const char* a2, const char* a3);
QZ_API int qzclient_nasgroup_getuser(int id, void* buffer, int* length, const char* group); /* count, -11, -12 */
QZ_API int qzclient_nasgroup_setquota(int id, const char* a2, const char* a3, int a4, int a5);
QZ_API int qzclient_nasgroup_clearuser(int id, const char* a2);
QZ_API int qzclient_rename_nasgroup(int id, const char* a2, const char* a3);
QZ_API int qzclient_delete_nasgroup(int id, const char* a2);
QZ_API int qzclient_get_nasuser(int id, void* buffer, int* length);  /* count, -11, -12 */
QZ_API int qzclient_get_nasgroup(int id, void* buffer, int* length); /* count, -11, -12 */

/* Share grants. The device hands back two texts (rsync: one), which are written over the start
 * of a2 and a3: at most strlen(a2) / strlen(a3) bytes, no terminator added, and only the bytes
 * that differ from what the text holds. So a constant text is safe as long as the device hands
 * it back unchanged; pass a writable copy where it may differ. */
QZ_API int qzclient_add_cifsuser(int id, char* a2, char* a3, const char* a4);
QZ_API int qzclient_add_nfsipuser(int id, char* a2, char* a3, const char* a4);
QZ_API int qzclient_add_ftpuser(int id, char* a2, char* a3, const char* a4);
QZ_API int qzclient_add_afpuser(int id, char* a2, char* a3, const char* a4);
QZ_API int qzclient_add_httpuser(int id, char* a2, char* a3, const char* a4);
QZ_API int qzclient_add_rsyncuser(int id, char* a2, const char* a3);
QZ_API int qzclient_delete_cifsuser(int id, char* a2, char* a3, const char* a4);
QZ_API int qzclient_delete_nfsipuser(int id, char* a2, char* a3, const char* a4);
QZ_API int qzclient_delete_ftpuser(int id, char* a2, char* a3, const char* a4);
QZ_API int qzclient_delete_afpuser(int id, char* a2, char* a3, const char* a4);
QZ_API int qzclient_delete_httpuser(int id, char* a2, char* a3, const char* a4);
QZ_API int qzclient_delete_rsyncuser(int id, char* a2, const char* a3);
/* buffer: QZ_SHARE_USER_MAX entries of QZ_SHARE_USER_SIZE bytes. */
QZ_API int qzclient_get_cifsuser(int id, int a2, const char* a3, void* buffer);
QZ_API int qzclient_get_nfsipuser(int id, int a2, const char* a3, void* buffer);
QZ_API int qzclient_get_ftpuser(int id, int a2, const char* a3, void* buffer);
QZ_API int qzclient_get_afpuser(int id, int a2, const char* a3, void* buffer);
QZ_API int qzclient_get_httpuser(int id, int a2, const char* a3, void* buffer);
QZ_API int qzclient_get_rsyncuser(int id, const char* a2, void* buffer);
QZ_API int qzclient_get_nasquota(int id, void* buffer, int* length, int a4); /* count, -11, -12 */

/* ---- Network interfaces, bonds, routes and bandwidth ----------------------------------- */

typedef struct qzclient_nic_record {
  uint8_t item1[25];
  uint8_t item2[20];
  uint8_t item3[20];
  uint8_t item4[20];
  uint8_t item5[32];
  int32_t item6; /* 3 filler bytes before it, neither sent nor written */
  int32_t item7;
  int32_t item8;
  int32_t item9;
} qzclient_nic_record;

typedef struct qzclient_bond_record {
  uint8_t item1[25];
  uint8_t item2[256];
  void* link;
} qzclient_bond_record;

typedef struct qzclient_band_reservation_record {
  uint8_t item1[20];
  int32_t item2;
  int32_t item4;
  uint8_t item6[25];
  int32_t item3;
  int32_t item5;
  void* link;
} qzclient_band_reservation_record;

QZ_API int qzclient_turnoff_nic(int id, const char* a2);
QZ_API int qzclient_turnon_nic(int id, const char* a2);
QZ_API int qzclient_group_bond(int id, const char* a2);
QZ_API int qzclient_group_delete_bond(int id, const char* a2);
QZ_API int qzclient_get_bond_info(int id, void* buffer, int* length); /* count, -11, -12 */
QZ_API int qzclient_get_route(int id, void* buffer, int* length);     /* count, -11, -12 */
QZ_API int qzclient_add_bandreservation(int id, const char* a2, int a3, int a4, const char* a5);
QZ_API int qzclient_add_route(int id, const char* a2, const char* a3, const char* a4, const char* a5);
QZ_API int qzclient_close_bw(int id);
QZ_API int qzclient_delete_bandreservation(int id, const char* a2, int a3, int a4, const char* a5);
QZ_API int qzclient_delete_dns(int id);
QZ_API int qzclient_modify_dns(int id, const char* a2, const char* a3);
QZ_API int qzclient_open_bw(int id);
QZ_API int qzclient_delete_route(int id, const char* a2, const char* a3, const char* a4, const char* a5);
QZ_API int qzclient_get_gateway(int id, void* buffer); /* QZ_GATEWAY_SIZE bytes when the result is 0 */
QZ_API int qzclient_modify_nic(int id, const qzclient_nic_record* rec);
QZ_API int qzclient_get_nic(int id, const char* a2, qzclient_nic_record* rec); /* filled when the result is 0 */
QZ_API int qzclient_get_band_reservation(int id, void* buffer, int* length); /* count, -11, -12 */
QZ_API int qzclient_get_nic_worktype(int id);
QZ_API int qzclient_set_nic_worktype(int id, int a2);

/* ---- Fibre Channel and iSCSI ------------------------------------------------------------ */

typedef struct qzclient_fc_record {
  int32_t item2;
  uint8_t item1[17];
  int32_t item3;
  int32_t item4;
  int32_t item5;
  void* link;
} qzclient_fc_record;

typedef struct qzclient_iscsi_disk_record {
  uint8_t item1[32];
  uint8_t item8[128];
  uint8_t item4[25];
  uint8_t item5[10];
  uint8_t item7[128];
  uint8_t item6[10];
  uint8_t item3[20];
  uint8_t item2[20];
  int32_t item9;
  void* link;
} qzclient_iscsi_disk_record;

QZ_API int qzclient_add_iscsi_disk(int id, const char* a2, const char* a3, const char* a4, const char* a5, const char* a6, const char* a7);
QZ_API int qzclient_del_iscsi_disk(int id, const char* a2);
QZ_API int qzclient_reconnect_iscsi_disk(int id, const char* a2, const char* a3, const char* a4, const char* a5, const char* a6, const char* a7);
QZ_API int qzclient_set_iscsi_port(int id, int a2);
QZ_API int qzclient_add_chap_user(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient_delete_chap_user(int id, const char* a2);
QZ_API int qzclient_modify_chap_user(int id, const char* a2, const char* a3, const char* a4);
QZ_API int qzclient_close_iscsi(int id, int a2, int a3);
/* a6 travels cut to 25 bytes, a4 to 20. */
QZ_API int qzclient_open_iscsi(int id, int a2, int a3, const char* a4, int a5, const char* a6);
QZ_API int qzclient_get_chap_user(int id, void* buffer, int* length);    /* count, -11, -12 */
QZ_API int qzclient_get_iscsi_client(int id, void* buffer, int* length); /* count, -11, -12 */
QZ_API int qzclient_get_iscsi_disk(int id, void* buffer, int* length);   /* count, -11, -12 */
QZ_API int qzclient_get_iscsi_port(int id);
QZ_API int qzclient_open_fc(int id, int a2, int a3, const char* a4, int a5, int a6);
QZ_API int qzclient_close_fc(int id, int a2, int a3, const char* a4);
QZ_API int qzclient_get_fc(int id, void* buffer, int* length); /* count, -11, -12 */
QZ_API int qzclient_validate_chap_user(int id, const char* a2, const char* a3);
/* rec is zeroed, then filled when the result is 1. */
QZ_API int qzclient_get_iscsi_client_byid(int id, int a2, qzclient_iscsi_client_record* rec);
QZ_API int qzclient_unconnect_iscsi_disk(int id, const char* a2);

/* ==== end of NAS accounts, network, Fibre Channel and iSCSI ============================== */

/* ==== Disk status, environment, performance and resource logs ============================ */

/* One disk of the list that qzclient_get_disk_status(_byflag) allocates; release the array with
 * qzclient_release_disk_status. Fields the reply's form does not carry stay zero. */
typedef struct qzclient_disk_status_record {
  char name[20];  /* the device's text, cut to 20 bytes, no terminator when it fills the field */
  int32_t i20;    /* only with flag 3 */
  int32_t i24;    /* only with flag 3 */
  int32_t i28;
  int32_t i32;
  int32_t i36;
  int32_t i40;
  void* link;     /* next record of the array; null in the last */
} qzclient_disk_status_record;

#define QZ_CPUFAN_STATUS_SIZE 300
#define QZ_ENVIRO_CRITICALVAL_SIZE 80
#define QZ_ENVIRO_HEADINFO_SIZE 3376
#define QZ_ENVIRO_CHASSISINFO_SIZE 792
#define QZ_ENVIRO_ENTRIES_MAX 256   /* entries read at most in the enclosure and all-info areas */
#define QZ_ENVIRO_ENCLOSURE_SIZE (8 + QZ_ENVIRO_ENTRIES_MAX * 1008)
#define QZ_ENVIRO_ALLINFO_A2_SIZE 14720
#define QZ_ENVIRO_ALLINFO_A3_SIZE 8944
#define QZ_ENVIRO_ALLINFO_A4_SIZE (72 + QZ_ENVIRO_ENTRIES_MAX * 7320)
#define QZ_FANTEMP_ENTRY_SIZE 72

QZ_API int qzclient_get_disk_status(int id, qzclient_disk_status_record** records, int* count);
QZ_API int qzclient_get_disk_status_byflag(int id, qzclient_disk_status_record** records, int* count, int flag);
/* Releases an array of the two disk-status getters (null: nothing). */
QZ_API void qzclient_release_disk_status(qzclient_disk_status_record* records);
QZ_API int qzclient_get_cpufan_status(int id, void* buffer);   /* QZ_CPUFAN_STATUS_SIZE bytes */
QZ_API int qzclient_get_nvr_status(int id, int32_t* state);    /* 0, -1 (no whole word), -10, -101 */
QZ_API int qzclient_get_curbios(int id, char* buffer);         /* at most QZ_CURBIOS_MAX bytes */
QZ_API int qzclient_get_disk_status_byflag_ex(int id, const char* a2, int32_t* a3, int32_t* a4, int32_t* a5);
QZ_API int qzclient_get_system_performance(int id, uint32_t words[5]); /* the device's bytes, unconverted */
QZ_API int qzclient_download_ResourceUsedlog(int id, const char* path);      /* null: the default file */
QZ_API int qzclient_get_average_io(int id, uint32_t* word);                   /* unconverted */
QZ_API int qzclient_get_free_lun(int id);
QZ_API int qzclient_download_CpuNetMem_Usedlog(int id, const char* path, int type); /* types 0-3 push a file */
QZ_API int qzclient_get_headexpand(int id, int32_t* a2, int32_t* a3, int32_t* a4, int32_t* a5, int32_t* a6,
                                   int32_t* a7, int32_t* a8, int32_t* a9);
QZ_API int qzclient_get_enviro_criticalval(int id, void* buffer);
QZ_API int qzclient_get_enviro_allinfo(int id, void* a2, void* a3, void* a4);
QZ_API int qzclient_get_enviro_headinfo(int id, void* buffer);
QZ_API int qzclient_get_enviro_chassisinfo(int id, void* buffer);
QZ_API int qzclient_get_enviro_enclosure(int id, void* area);
/* Six (buffer, capacity in QZ_FANTEMP_ENTRY_SIZE entries) pairs; a pair is asked for when both
 * are given and the capacity is above 0, and only those capacities are written back. */
QZ_API int qzclient_get_enviro_fantemp(int id, void* a2, int* a3, void* a4, int* a5, void* a6, int* a7,
                                       void* a8, int* a9, void* a10, int* a11, void* a12, int* a13);
QZ_API int qzclient_get_disk_temp_criticalval(int id, int32_t* value);

/* ==== Recorder service and configuration exports ========================================== */
/* Getters: the device's result when 0 or below; the marker when the result is above 0 and the
 * marker is not 1; else the last receive of the record (its last item's byte count when whole,
 * 0 when the connection ended inside it, -1 on a socket error). Setters return the result. */

QZ_API int qzclient_getDvrPicCfg(int id, int a2, dvr_pic_cfg* rec);
QZ_API int qzclient_setDvrPicCfg(int id, int a2, const dvr_pic_cfg* rec);
QZ_API int qzclient_getDvrCompressCfg(int id, int a2, dvr_compress_cfg* rec);
QZ_API int qzclient_setDvrCompressCfg(int id, int a2, const dvr_compress_cfg* rec);
QZ_API int qzclient_getDvrNetCfg(int id, int a2, dvr_net_cfg* rec);
QZ_API int qzclient_setDvrNetCfg(int id, int a2, const dvr_net_cfg* rec);
QZ_API int qzclient_getDvrRecordCfg(int id, int a2, dvr_record_cfg* rec);
QZ_API int qzclient_setDvrRecordCfg(int id, int a2, const dvr_record_cfg* rec);
QZ_API int qzclient_getDvrAlarmInCfg(int id, int a2, dvr_alarm_in_cfg* rec);
QZ_API int qzclient_setDvrAlarmInCfg(int id, int a2, const dvr_alarm_in_cfg* rec);
QZ_API int qzclient_getDvrAlarmOutCfg(int id, int a2, dvr_alarm_out_cfg* rec);
QZ_API int qzclient_setDvrAlarmOutCfg(int id, int a2, const dvr_alarm_out_cfg* rec);
QZ_API int qzclient_getDvrExceptionCfg(int id, int a2, dvr_exception_cfg* rec);
QZ_API int qzclient_setDvrExceptionCfg(int id, int a2, const dvr_exception_cfg* rec);
QZ_API int qzclient_getDvrUserCfg(int id, int a2, dvr_user_cfg* rec);
QZ_API int qzclient_setDvrUserCfg(int id, int a2, const dvr_user_cfg* rec);
QZ_API int qzclient_DvrPTZCtrl(int id, int a2, int a3, int a4);
QZ_API int qzclient_qmb_get_state(int id);
QZ_API int qzclient_qmb_stop_service(int id, int a2);
QZ_API int qzclient_qmb_start_service(int id);

/* ==== end of the recorder and monitoring exports ========================================== */

#ifdef __cplusplus
}
#endif

#endif /* QUORVEX_H */
