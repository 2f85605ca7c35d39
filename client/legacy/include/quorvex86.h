/* The older protocol's build of the client library: the records and calls that differ from
 * quorvex.h. Every other export is the one of quorvex.h with the prefix qzclient86_. */
#ifndef QUORVEX86_H
#define QUORVEX86_H

#include <stdint.h>

#include <quorvex.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Passed to the callback by value, so its size and field order are part of the binary interface.
   host and token end at byte 70, and the two reserved bytes bring time to offset 72, a multiple of
   four. */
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

int qzclient86_setAlarmCallBack(int id, qzclient86_alarm_callback cb);
int qzclient86_setNvrAlarmCallBack(int id, qzclient86_channel_callback cb, int user);
/* The block as in quorvex.h, its slots qzclient86_error_slot. */
int qzclient86_getSystemErrors(int id, qzclient_block_callback cb);
/* Exchanges whose arguments or records differ from quorvex.h. List getters chain their
 * records through the last 4 bytes of each; the record sizes are given beside them. */
int qzclient86_add_iscsi_disk(int id, const char* a2, const char* a3, int a4, const char* a5, const char* a6);
int qzclient86_del_iscsi_disk(int id, const char* a2, const char* a3, int a4);
int qzclient86_reconnect_iscsi_disk(int id, const char* a2, const char* a3, int a4);
int qzclient86_add_chap_user(int id, const char* a2, const char* a3);
int qzclient86_modify_chap_user(int id, const char* a2, const char* a3);
/* The request does not follow the argument order: a6, a4, a3, a5, a2 is the order sent. a6 is cut
   to 25 bytes and a4 to 20. */
int qzclient86_open_iscsi(int id, int a2, int a3, const char* a4, int a5, const char* a6);
int qzclient86_delete_nasdisk(int id, const char* a2);
int qzclient86_nasuser_change_passwd(int id, const char* a2, const char* a3);
int qzclient86_nasuser_change_quota(int id, const char* a2, int a3);
int qzclient86_nasuser_change_group(int id, const char* a2, const char* a3);
int qzclient86_nasgroup_adduser(int id, const char* a2, const char* a3);
int qzclient86_nasgroup_setquota(int id, const char* a2, int a3);
int qzclient86_samba_set_title(int id, const char* a2);
int qzclient86_create_array(int id, const char* a2, const char* a3, int a4, const char* a5, int a6);
int qzclient86_add_spare(int id, const char* a2);
int qzclient86_create_snapshot(int id, const char* a2, int a3, int a4);
/* a2 travels in a fixed field of 25 bytes, so a longer text is cut. a6 and a7 are sent as times
   after the three numbers. */
int qzclient86_create_snapshot_schedule(int id, const char* a2, int a3, int a4, int a5, const qztime* a6, const qztime* a7);
int qzclient86_create_dvr(int id, int a2, const char* a3, const char* a4);
/* Seven of the record's ten fields are sent. Changes to the fields at offsets 352, 356 and 360 do
   not reach the device through this call. */
int qzclient86_modify_nic(int id, const void* rec); /* 388-byte interface record */
/* rec needs room for the full 388 bytes. Its fields are filled when the exchange succeeds, so
   check the result before reading them. */
int qzclient86_get_nic(int id, const char* a2, void* rec);
/* length works both ways: the request takes the buffer's capacity from it, and the list reply is
   given the same argument. Set it again before each call. */
int qzclient86_get_cifsuser(int id, void* buffer, int* length, int a4, const char* a5);  /* 264-byte records */
int qzclient86_get_nfsipuser(int id, void* buffer, int* length, int a4, const char* a5);
int qzclient86_get_ftpuser(int id, void* buffer, int* length, int a4, const char* a5);
int qzclient86_get_afpuser(int id, void* buffer, int* length, int a4, const char* a5);
int qzclient86_get_httpuser(int id, void* buffer, int* length, int a4, const char* a5);
/* Unlike the other share getters, this one has no number between length and the text. */
int qzclient86_get_rsyncuser(int id, void* buffer, int* length, const char* a4);
int qzclient86_add_cifsuser(int id, const char* a2, const char* a3, const char* a4);
int qzclient86_add_nfsipuser(int id, const char* a2, const char* a3, const char* a4);
int qzclient86_add_ftpuser(int id, const char* a2, const char* a3, const char* a4);
int qzclient86_add_afpuser(int id, const char* a2, const char* a3, const char* a4);
int qzclient86_add_httpuser(int id, const char* a2, const char* a3, const char* a4);
int qzclient86_add_rsyncuser(int id, const char* a2, const char* a3);
int qzclient86_delete_cifsuser(int id, const char* a2, const char* a3, const char* a4);
int qzclient86_delete_nfsipuser(int id, const char* a2, const char* a3, const char* a4);
int qzclient86_delete_ftpuser(int id, const char* a2, const char* a3, const char* a4);
int qzclient86_delete_afpuser(int id, const char* a2, const char* a3, const char* a4);
int qzclient86_delete_httpuser(int id, const char* a2, const char* a3, const char* a4);
int qzclient86_delete_rsyncuser(int id, const char* a2, const char* a3);
/* With records of 396 bytes the chain word lies at offset 392; the same sum, size less 4, holds
   for the lists below. */
int qzclient86_get_raid(int id, void* buffer, int* length);             /* 396 */
int qzclient86_get_harddisk(int id, void* buffer, int* length);         /* 152 */
int qzclient86_get_pv(int id, void* buffer, int* length);               /* 60 */
int qzclient86_get_lun(int id, void* buffer, int* length);              /* 1076 */
int qzclient86_get_iscsi_disk(int id, void* buffer, int* length);       /* 32 */
int qzclient86_get_fc(int id, void* buffer, int* length);               /* 40 */
int qzclient86_get_snapshot_info(int id, void* buffer, int* length);    /* 108 */
int qzclient86_get_snapshot_schedule(int id, void* buffer, int* length);/* 124 */
int qzclient86_get_nasdisk(int id, void* buffer, int* length);          /* 196 */
int qzclient86_get_nasuser(int id, void* buffer, int* length);          /* 264 */
int qzclient86_nasgroup_getuser(int id, void* buffer, int* length, const char* a4); /* 264 */
int qzclient86_get_nasgroup(int id, void* buffer, int* length);         /* 136 */
int qzclient86_rsync_get_schedule(int id, void* buffer, int* length);   /* 372 */
int qzclient86_get_bond_info(int id, void* buffer, int* length);        /* 280 */
int qzclient86_get_band_reservation(int id, void* buffer, int* length); /* 56 */
/* 40-byte records in an array the library allocates (release with free()). */
int qzclient86_get_disk_status(int id, void** records, int* count);
/* flag is sent to the device as part of the request, while the call above sends no argument of its
   own. */
int qzclient86_get_disk_status_byflag(int id, void** records, int* count, int flag);
int qzclient86_get_adsconf(int id, void* a2);                 /* 228 bytes */
/* Four 4-byte words. The second word received is stored at offset 8 and the third at offset 4. */
int qzclient86_get_system_info(int id, void* a2);             /* 16 bytes */
/* The array bound is not checked by the compiler; pass room for 14 words, 56 bytes. They are
   filled when the exchange succeeds. */
int qzclient86_get_global_info(int id, int32_t counters[14]);
int qzclient86_get_cpufan_status(int id, int32_t words[8]);
/* The record is that of the schedule list without its chain word: 372 - 4 = 368 bytes. */
int qzclient86_getone_rsyncschedule(int id, const char* a2, void* a3); /* 368 bytes */
int qzclient86_get_cifs_readonly(int id, const char* a2);
int qzclient86_get_rsync_readonly(int id, const char* a2);
/* -12 stands for a null name or path and -16 for a file that could not be sent; otherwise the
   device's own result word comes back. */
int qzclient86_upload_bios(int id, const char* name, const char* path);
/* Returns the library's own buffer, so do not free it, and copy the text before the next call
   overwrites it. Null means failure, with the code in the last error. */
char* qzclient86_get_hotspare(int id);

#ifdef __cplusplus
}
#endif

#endif
