// The exchanges of the older protocol that differ from the current build: other argument lists,
// other record layouts, other replies. Every other export of this build is the current build's
// own code under its older name (exports.txt).
#include <cstddef>
#include <cstring>

#include "conversations.h"
#include "engine.h"
#include "export.h"
#include "legacy_rows.h"
#include <quorvex86.h>
#include "net.h"
#include "sessions.h"

using namespace qz;
using namespace qz::engine;

namespace {

// List records of the older protocol: their fields in the order they travel.
#define RAW(T, m) QZ_AT_RAW(qzclient86_##T##_record, m)
#define I32(T, m) QZ_AT_I32(qzclient86_##T##_record, m)
#define TIME(T, m) QZ_AT_TIME(qzclient86_##T##_record, m)
constexpr Field k_raid[] = {RAW(raid, text1), RAW(raid, text4), RAW(raid, text5),  RAW(raid, text3),
                            RAW(raid, text2), RAW(raid, text6), I32(raid, value1), I32(raid, value2)};
constexpr Field k_disk[] = {RAW(disk, text5), RAW(disk, text2),   RAW(disk, text4), RAW(disk, text1),
                            I32(disk, value2), RAW(disk, text3), I32(disk, value1)};
constexpr Field k_pv[] = {RAW(pv, text1), RAW(pv, text2), I32(pv, value2), I32(pv, value1)};
constexpr Field k_lun[] = {RAW(lun, text1),   I32(lun, value3), I32(lun, value4), I32(lun, value1),
                           I32(lun, value5), I32(lun, value2), RAW(lun, text2)};
constexpr Field k_iscsi_disk[] = {RAW(iscsi_disk, text1), I32(iscsi_disk, value2), I32(iscsi_disk, value1)};
constexpr Field k_fc[] = {RAW(fc, text1), I32(fc, value1), I32(fc, value2), I32(fc, value3)};
constexpr Field k_snapshot[] = {TIME(snapshot, time),    RAW(snapshot, text2),   RAW(snapshot, text3), RAW(snapshot, text1),
                                I32(snapshot, value3), I32(snapshot, value1), I32(snapshot, value2)};
constexpr Field k_schedule[] = {TIME(snapshot_schedule, time2),  RAW(snapshot_schedule, text2),  RAW(snapshot_schedule, text1),
                                I32(snapshot_schedule, value3),  TIME(snapshot_schedule, time1), I32(snapshot_schedule, value1),
                                I32(snapshot_schedule, value2), I32(snapshot_schedule, value4)};
constexpr Field k_nasdisk[] = {RAW(nasdisk, text1), RAW(nasdisk, text2), I32(nasdisk, value1), I32(nasdisk, value2),
                               I32(nasdisk, value3)};
constexpr Field k_nasuser[] = {RAW(nasuser, text1), RAW(nasuser, text2), I32(nasuser, value1)};
constexpr Field k_nasgroup[] = {RAW(nasgroup, text1), I32(nasgroup, value1)};
constexpr Field k_rsync_schedule[] = {RAW(rsync_schedule, text1),  RAW(rsync_schedule, text2),  RAW(rsync_schedule, text3),
                                      I32(rsync_schedule, value1), I32(rsync_schedule, value2), TIME(rsync_schedule, time1),
                                      TIME(rsync_schedule, time2)};
constexpr Field k_bond[] = {RAW(bond, text1), RAW(bond, text2)};
constexpr Field k_band[] = {RAW(band_reservation, text1), RAW(band_reservation, text2), I32(band_reservation, value1),
                            I32(band_reservation, value2), I32(band_reservation, value3)};
// The device's name text is kept to its 20-byte field whatever length it announces.
constexpr Field k_disk_status[] = {at_text(offsetof(qzclient86_disk_status_record, name), sizeof(qzclient86_disk_status_record::name)),
                                   I32(disk_status, value1), I32(disk_status, value2), I32(disk_status, value3),
                                   I32(disk_status, value4)};
#undef RAW
#undef I32
#undef TIME

// The interface record of the older protocol; the request sends its first seven fields.
constexpr Field k_nic_fields[] = {at_raw(96, 256), at_raw(65, 20), at_raw(25, 20), at_raw(45, 20), at_i32(92),
                                  at_raw(0, 25),   at_i32(88),     at_i32(352),    at_i32(356),    at_raw(360, 25)};
constexpr Layout k_nic{k_nic_fields, kLegacyNicSize};
constexpr Layout k_nic_request{std::span<const Field>(k_nic_fields, 7), kLegacyNicSize};
// One schedule: the list's record up to its link.
constexpr Layout k_one_rsync{k_rsync_schedule, offsetof(qzclient86_rsync_schedule_record, link)};

constexpr FieldList k_share_users = {capacity(3), i32(4), str(5)};

#define LIST(name, cmd, T, layout) row(name, cmd).list_of<T>(layout)

//                 export                                      cmd   request / reply
constexpr Exchange k_rows[] = {
    row("qzclient86_add_iscsi_disk",                          51).ask({str(2), str(3), i32(4), str(5), str(6)}).plain(),
    row("qzclient86_del_iscsi_disk",                          52).ask({str(2), str(3), i32(4)}).plain(),
    row("qzclient86_reconnect_iscsi_disk",                    53).ask({str(2), str(3), i32(4)}).plain(),
    row("qzclient86_add_chap_user",                           55).ask({str(2), str(3)}).plain(),
    row("qzclient86_modify_chap_user",                        57).ask({str(2), str(3)}).plain(),
    // The caller's texts travel in fixed fields: cut to 25 and 20 bytes, zero-padded.
    row("qzclient86_open_iscsi",                              59).ask({fixed(6, 25), fixed(4, 20), i32(3), i32(5), i32(2)}).plain(),
    row("qzclient86_delete_nasdisk",                         117).ask({str(2)}).plain(),
    row("qzclient86_nasuser_change_passwd",                  127).ask({str(2), str(3)}).plain(),
    row("qzclient86_nasuser_change_quota",                   128).ask({str(2), i32(3)}).plain(),
    row("qzclient86_nasuser_change_group",                   129).ask({str(2), str(3)}).plain(),
    row("qzclient86_nasgroup_adduser",                       132).ask({str(2), str(3)}).plain(),
    row("qzclient86_nasgroup_setquota",                      135).ask({str(2), i32(3)}).plain(),
    row("qzclient86_samba_set_title",                        139).ask({str(2)}).plain(),
    row("qzclient86_create_array",                            82).ask({str(2), str(3), i32(4), str(5), i32(6)}).plain(),
    row("qzclient86_add_spare",                               85).ask({str(2)}).plain(),
    row("qzclient86_create_snapshot",                         95).ask({str(2), i32(3), i32(4)}).plain(),
    row("qzclient86_create_snapshot_schedule",               100).ask({fixed(2, 25), i32(3), i32(4), i32(5), time(6), time(7)}).plain(),
    row("qzclient86_create_dvr",                              10).ask({i32(2), str(3), str(4)}).plain(),
    row("qzclient86_modify_nic",                              79).ask({block(2, k_nic_request)}).plain(),
    row("qzclient86_get_cifsuser",                           168).ask(k_share_users).list(2, 3, sizeof(qzclient86_nasuser_record), offsetof(qzclient86_nasuser_record, link), k_nasuser),
    row("qzclient86_get_nfsipuser",                          169).ask(k_share_users).list(2, 3, sizeof(qzclient86_nasuser_record), offsetof(qzclient86_nasuser_record, link), k_nasuser),
    row("qzclient86_get_ftpuser",                            170).ask(k_share_users).list(2, 3, sizeof(qzclient86_nasuser_record), offsetof(qzclient86_nasuser_record, link), k_nasuser),
    row("qzclient86_get_afpuser",                            171).ask(k_share_users).list(2, 3, sizeof(qzclient86_nasuser_record), offsetof(qzclient86_nasuser_record, link), k_nasuser),
    row("qzclient86_get_httpuser",                           172).ask(k_share_users).list(2, 3, sizeof(qzclient86_nasuser_record), offsetof(qzclient86_nasuser_record, link), k_nasuser),
    row("qzclient86_get_rsyncuser",                          173).ask({capacity(3), str(4)}).list(2, 3, sizeof(qzclient86_nasuser_record), offsetof(qzclient86_nasuser_record, link), k_nasuser),
    row("qzclient86_add_cifsuser",                           156).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient86_add_nfsipuser",                          157).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient86_add_ftpuser",                            158).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient86_add_afpuser",                            159).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient86_add_httpuser",                           160).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient86_add_rsyncuser",                          161).ask({str(2), str(3)}).plain(),
    row("qzclient86_delete_cifsuser",                        162).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient86_delete_nfsipuser",                       163).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient86_delete_ftpuser",                         164).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient86_delete_afpuser",                         165).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient86_delete_httpuser",                        166).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient86_delete_rsyncuser",                       167).ask({str(2), str(3)}).plain(),
    LIST("qzclient86_get_raid",                               89, qzclient86_raid_record, k_raid),
    LIST("qzclient86_get_harddisk",                           88, qzclient86_disk_record, k_disk),
    LIST("qzclient86_get_pv",                                 91, qzclient86_pv_record, k_pv),
    LIST("qzclient86_get_lun",                                46, qzclient86_lun_record, k_lun),
    LIST("qzclient86_get_iscsi_disk",                         62, qzclient86_iscsi_disk_record, k_iscsi_disk),
    LIST("qzclient86_get_fc",                                181, qzclient86_fc_record, k_fc),
    LIST("qzclient86_get_snapshot_info",                      98, qzclient86_snapshot_record, k_snapshot),
    LIST("qzclient86_get_snapshot_schedule",                  99, qzclient86_snapshot_schedule_record, k_schedule),
    LIST("qzclient86_get_nasdisk",                           146, qzclient86_nasdisk_record, k_nasdisk),
    LIST("qzclient86_get_nasuser",                           148, qzclient86_nasuser_record, k_nasuser),
    row("qzclient86_nasgroup_getuser",                       134).ask({capacity(3), str(4)}).list(2, 3, sizeof(qzclient86_nasuser_record), offsetof(qzclient86_nasuser_record, link), k_nasuser),
    LIST("qzclient86_get_nasgroup",                          151, qzclient86_nasgroup_record, k_nasgroup),
    LIST("qzclient86_rsync_get_schedule",                    149, qzclient86_rsync_schedule_record, k_rsync_schedule),
    LIST("qzclient86_get_bond_info",                          68, qzclient86_bond_record, k_bond),
    LIST("qzclient86_get_band_reservation",                   81, qzclient86_band_reservation_record, k_band),
    row("qzclient86_get_disk_status",                        262).owned(2, 3, sizeof(qzclient86_disk_status_record), offsetof(qzclient86_disk_status_record, link), k_disk_status),
    row("qzclient86_get_disk_status_byflag",                 272).ask({i32(4)}).owned(2, 3, sizeof(qzclient86_disk_status_record), offsetof(qzclient86_disk_status_record, link), k_disk_status),
    row("qzclient86_get_nic",                                 80).ask({str(2)}).record({block(3, k_nic, When::ok)}),
    row("qzclient86_get_adsconf",                            125).record({raw(2, 50, 0), raw(2, 50, 50), raw(2, 128, 100)}),
    row("qzclient86_get_system_info",                         48).record({raw4(2, 0), raw4(2, 8), raw4(2, 4), raw4(2, 12)}),
    row("qzclient86_get_global_info",                         44).record({i32s(2, 14, When::ok)}),
    row("qzclient86_get_cpufan_status",                      263).record({i32s(2, 8)}),
    row("qzclient86_getone_rsyncschedule",                   150).ask({str(2)}).record({block(3, k_one_rsync, When::ok)}),
    row("qzclient86_get_cifs_readonly",                      108).ask({str(2)}).plain(),
    row("qzclient86_get_rsync_readonly",                     155).ask({str(2)}).plain(),
};

// Turns the function's name into the string to look up, so the text in the table must match the
// export letter for letter.
#define ROW(name) find(k_rows, #name)

// Each thread reads its own text, as it reads its own last-error word.
thread_local char g_hotspare[512];

}  // namespace

// The table is private to this translation unit; the span gives others a view of it, and stays
// valid because the array has static storage.
std::span<const Exchange> qz::legacy_rows() { return k_rows; }

// The order on the connection is fixed: request with token and name, then the file, then the
// status and the result word. Any change of order leaves the two sides reading different things.
Outcome qz::legacy_upload_talk(const char* token, const char* name, const char* path, ByteSource& in, ByteSink& out) {
  Request().i32(30).str(token).str(name).send_to(out);
  // A file that cannot be sent ends the talk with -16 before any reply is read.
  if (send_file(out, path) != 0) return {-16};
  Outcome o;
  int32_t var = 0;
  if (!read_status(in, var, o)) return o;
  // The variable is used twice: it held the status, and now takes the word that becomes the
  // export's result.
  recv_int32(in, var);
  return {var};
}

Outcome qz::legacy_hotspare_talk(const char* token, char (&text)[512], ByteSource& in, ByteSink& out) {
  // Clearing comes first so that every way out leaves an ended string, not the text of an earlier
  // call. text is a reference to an array, so sizeof gives 512 and not the size of a pointer.
  std::memset(text, 0, sizeof text);
  Request().i32(90).str(token).send_to(out);
  Outcome o;
  int32_t status = 0;
  if (!read_status(in, status, o)) return o;
  int32_t result = status;
  recv_int32(in, result);
  // The length and the text follow a result of 0; with another result there is nothing more to
  // read.
  if (result == 0) {
    int32_t n = 0;
    recv_int32(in, n);
    // Keeps the count within 0 to 511: -5 becomes 0, 600 becomes 511. The last byte thus stays
    // zero from the clearing above and ends the string.
    n = n < 0 ? 0 : (n >= 512 ? 511 : n);
    recv_all(in, text, n);
  }
  // The outcome filled by read_status is kept and just its result replaced.
  o.result = result;
  return o;
}

QZ_EXPORT int qzclient86_add_iscsi_disk(int id, const char* a2, const char* a3, int a4, const char* a5, const char* a6) {
  return call(ROW(qzclient86_add_iscsi_disk), id, a2, a3, a4, a5, a6);
}
QZ_EXPORT int qzclient86_del_iscsi_disk(int id, const char* a2, const char* a3, int a4) { return call(ROW(qzclient86_del_iscsi_disk), id, a2, a3, a4); }
QZ_EXPORT int qzclient86_reconnect_iscsi_disk(int id, const char* a2, const char* a3, int a4) {
  return call(ROW(qzclient86_reconnect_iscsi_disk), id, a2, a3, a4);
}
QZ_EXPORT int qzclient86_add_chap_user(int id, const char* a2, const char* a3) { return call(ROW(qzclient86_add_chap_user), id, a2, a3); }
QZ_EXPORT int qzclient86_modify_chap_user(int id, const char* a2, const char* a3) { return call(ROW(qzclient86_modify_chap_user), id, a2, a3); }
QZ_EXPORT int qzclient86_open_iscsi(int id, int a2, int a3, const char* a4, int a5, const char* a6) {
  return call(ROW(qzclient86_open_iscsi), id, a2, a3, a4, a5, a6);
}
QZ_EXPORT int qzclient86_delete_nasdisk(int id, const char* a2) { return call(ROW(qzclient86_delete_nasdisk), id, a2); }
QZ_EXPORT int qzclient86_nasuser_change_passwd(int id, const char* a2, const char* a3) { return call(ROW(qzclient86_nasuser_change_passwd), id, a2, a3); }
QZ_EXPORT int qzclient86_nasuser_change_quota(int id, const char* a2, int a3) { return call(ROW(qzclient86_nasuser_change_quota), id, a2, a3); }
QZ_EXPORT int qzclient86_nasuser_change_group(int id, const char* a2, const char* a3) { return call(ROW(qzclient86_nasuser_change_group), id, a2, a3); }
QZ_EXPORT int qzclient86_nasgroup_adduser(int id, const char* a2, const char* a3) { return call(ROW(qzclient86_nasgroup_adduser), id, a2, a3); }
QZ_EXPORT int qzclient86_nasgroup_setquota(int id, const char* a2, int a3) { return call(ROW(qzclient86_nasgroup_setquota), id, a2, a3); }
QZ_EXPORT int qzclient86_samba_set_title(int id, const char* a2) { return call(ROW(qzclient86_samba_set_title), id, a2); }
QZ_EXPORT int qzclient86_create_array(int id, const char* a2, const char* a3, int a4, const char* a5, int a6) {
  return call(ROW(qzclient86_create_array), id, a2, a3, a4, a5, a6);
}
QZ_EXPORT int qzclient86_add_spare(int id, const char* a2) { return call(ROW(qzclient86_add_spare), id, a2); }
QZ_EXPORT int qzclient86_create_snapshot(int id, const char* a2, int a3, int a4) { return call(ROW(qzclient86_create_snapshot), id, a2, a3, a4); }
QZ_EXPORT int qzclient86_create_snapshot_schedule(int id, const char* a2, int a3, int a4, int a5, const qztime* a6, const qztime* a7) {
  return call(ROW(qzclient86_create_snapshot_schedule), id, a2, a3, a4, a5, a6, a7);
}
QZ_EXPORT int qzclient86_create_dvr(int id, int a2, const char* a3, const char* a4) { return call(ROW(qzclient86_create_dvr), id, a2, a3, a4); }
QZ_EXPORT int qzclient86_modify_nic(int id, const void* rec) { return call(ROW(qzclient86_modify_nic), id, rec); }
QZ_EXPORT int qzclient86_get_nic(int id, const char* a2, void* rec) { return call(ROW(qzclient86_get_nic), id, a2, rec); }

#define SHARE_USERS(name) \
  QZ_EXPORT int name(int id, void* buffer, int* length, int a4, const char* a5) { return call(ROW(name), id, buffer, length, a4, a5); }
SHARE_USERS(qzclient86_get_cifsuser)
SHARE_USERS(qzclient86_get_nfsipuser)
SHARE_USERS(qzclient86_get_ftpuser)
SHARE_USERS(qzclient86_get_afpuser)
SHARE_USERS(qzclient86_get_httpuser)
QZ_EXPORT int qzclient86_get_rsyncuser(int id, void* buffer, int* length, const char* a4) {
  return call(ROW(qzclient86_get_rsyncuser), id, buffer, length, a4);
}

#define GRANT(name) \
  QZ_EXPORT int name(int id, const char* a2, const char* a3, const char* a4) { return call(ROW(name), id, a2, a3, a4); }
GRANT(qzclient86_add_cifsuser)
GRANT(qzclient86_add_nfsipuser)
GRANT(qzclient86_add_ftpuser)
GRANT(qzclient86_add_afpuser)
GRANT(qzclient86_add_httpuser)
GRANT(qzclient86_delete_cifsuser)
GRANT(qzclient86_delete_nfsipuser)
GRANT(qzclient86_delete_ftpuser)
GRANT(qzclient86_delete_afpuser)
GRANT(qzclient86_delete_httpuser)
QZ_EXPORT int qzclient86_add_rsyncuser(int id, const char* a2, const char* a3) { return call(ROW(qzclient86_add_rsyncuser), id, a2, a3); }
QZ_EXPORT int qzclient86_delete_rsyncuser(int id, const char* a2, const char* a3) { return call(ROW(qzclient86_delete_rsyncuser), id, a2, a3); }

#define LIST_GETTER(name) \
  QZ_EXPORT int name(int id, void* buffer, int* length) { return call(ROW(name), id, buffer, length); }
LIST_GETTER(qzclient86_get_raid)
LIST_GETTER(qzclient86_get_harddisk)
LIST_GETTER(qzclient86_get_pv)
LIST_GETTER(qzclient86_get_lun)
LIST_GETTER(qzclient86_get_iscsi_disk)
LIST_GETTER(qzclient86_get_fc)
LIST_GETTER(qzclient86_get_snapshot_info)
LIST_GETTER(qzclient86_get_snapshot_schedule)
LIST_GETTER(qzclient86_get_nasdisk)
LIST_GETTER(qzclient86_get_nasuser)
LIST_GETTER(qzclient86_get_nasgroup)
LIST_GETTER(qzclient86_rsync_get_schedule)
LIST_GETTER(qzclient86_get_bond_info)
LIST_GETTER(qzclient86_get_band_reservation)
QZ_EXPORT int qzclient86_nasgroup_getuser(int id, void* buffer, int* length, const char* a4) {
  return call(ROW(qzclient86_nasgroup_getuser), id, buffer, length, a4);
}
QZ_EXPORT int qzclient86_get_disk_status(int id, qzclient86_disk_status_record** records, int* count) { return call(ROW(qzclient86_get_disk_status), id, records, count); }
QZ_EXPORT int qzclient86_get_disk_status_byflag(int id, qzclient86_disk_status_record** records, int* count, int flag) {
  return call(ROW(qzclient86_get_disk_status_byflag), id, records, count, flag);
}
QZ_EXPORT int qzclient86_get_adsconf(int id, void* a2) { return call(ROW(qzclient86_get_adsconf), id, a2); }
QZ_EXPORT int qzclient86_get_system_info(int id, void* a2) { return call(ROW(qzclient86_get_system_info), id, a2); }
QZ_EXPORT int qzclient86_get_global_info(int id, int32_t counters[14]) { return call(ROW(qzclient86_get_global_info), id, counters); }
QZ_EXPORT int qzclient86_get_cpufan_status(int id, int32_t words[8]) { return call(ROW(qzclient86_get_cpufan_status), id, words); }
QZ_EXPORT int qzclient86_getone_rsyncschedule(int id, const char* a2, qzclient86_rsync_schedule_record* a3) { return call(ROW(qzclient86_getone_rsyncschedule), id, a2, a3); }
QZ_EXPORT int qzclient86_get_cifs_readonly(int id, const char* a2) { return call(ROW(qzclient86_get_cifs_readonly), id, a2); }
QZ_EXPORT int qzclient86_get_rsync_readonly(int id, const char* a2) { return call(ROW(qzclient86_get_rsync_readonly), id, a2); }

// Null arguments are turned into -12 before run_talk is called. The lambda holds name and path by
// reference, so the talk must finish before this function returns.
QZ_EXPORT int qzclient86_upload_bios(int id, const char* name, const char* path) {
  return run_talk(
      id, [&](const char* token, ByteSource& in, ByteSink& out) { return legacy_upload_talk(token, name, path, in, out); },
      (!name || !path) ? -12 : 0);
}

QZ_EXPORT char* qzclient86_get_hotspare(int id) {
  // The return value is a pointer and cannot carry a code, so the code of the talk is stored as
  // the last error and then decides between the buffer and null.
  set_last_error(run_talk(id, [](const char* token, ByteSource& in, ByteSink& out) { return legacy_hotspare_talk(token, g_hotspare, in, out); }));
  return last_error() == 0 ? g_hotspare : nullptr;
}
