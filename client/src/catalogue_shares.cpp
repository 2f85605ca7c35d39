// NAS disks, the shares of each file service, CIFS and rsync settings, directory service,
// SMB names, NFS user mapping and rsync schedules.
#include <cstddef>

#include "catalogues.h"
#include "engine.h"
#include "export.h"

using namespace qz;
using namespace qz::engine;

namespace {

// One record of each list, its fields in the order they travel.
constexpr Field k_nasdisk[] = {
    QZ_AT_RAW(qzclient_nasdisk_record, text2),  QZ_AT_RAW(qzclient_nasdisk_record, text1),  QZ_AT_RAW(qzclient_nasdisk_record, text6),
    QZ_AT_RAW(qzclient_nasdisk_record, text5),  QZ_AT_RAW(qzclient_nasdisk_record, text3),  QZ_AT_RAW(qzclient_nasdisk_record, text4),
    QZ_AT_I32(qzclient_nasdisk_record, value3), QZ_AT_I32(qzclient_nasdisk_record, value1), QZ_AT_I32(qzclient_nasdisk_record, value2),
};
// Here text4 travels as text and comes before value1. The single-schedule list below has value1
// first and a number for text4, so the two lists can't replace each other although they fill the
// same record type.
constexpr Field k_rsync_schedule[] = {
    QZ_AT_RAW(qzclient_rsync_schedule_record, text1),  QZ_AT_RAW(qzclient_rsync_schedule_record, text2),
    QZ_AT_RAW(qzclient_rsync_schedule_record, text3),  QZ_AT_RAW(qzclient_rsync_schedule_record, text4),
    QZ_AT_I32(qzclient_rsync_schedule_record, value1), QZ_AT_TIME(qzclient_rsync_schedule_record, time1),
    QZ_AT_TIME(qzclient_rsync_schedule_record, time2),
};
// The single schedule sends its fifth item as a number, kept as decimal text in text4.
constexpr FieldList k_one_rsync_schedule = {
    QZ_RAW(3, qzclient_rsync_schedule_record, text1, When::ok),  QZ_RAW(3, qzclient_rsync_schedule_record, text2, When::ok),
    QZ_RAW(3, qzclient_rsync_schedule_record, text3, When::ok),  QZ_I32(3, qzclient_rsync_schedule_record, value1, When::ok),
    decimal(3, offsetof(qzclient_rsync_schedule_record, text4), 12, When::ok),
    QZ_TIME(3, qzclient_rsync_schedule_record, time1, When::ok), QZ_TIME(3, qzclient_rsync_schedule_record, time2, When::ok),
};
// The single-record areas, read when the result is 0.
constexpr FieldList k_nfsmap = {QZ_RAW(2, qzclient_nfsmap, text1, When::ok), QZ_RAW(2, qzclient_nfsmap, text2, When::ok),
                                QZ_I32(2, qzclient_nfsmap, value1, When::ok)};
// The 3 in these entries is the output parameter of qzclient_getone_nasdisk, whose second
// parameter is the text it asks with. The lists for samba and nfsmap use 2 because their output
// comes directly after id.
constexpr FieldList k_nasdisk_info = {
    QZ_RAW(3, qzclient_nasdisk_info, text1, When::ok), QZ_I32(3, qzclient_nasdisk_info, value1, When::ok),
    QZ_I32(3, qzclient_nasdisk_info, value2, When::ok), QZ_I32(3, qzclient_nasdisk_info, value3, When::ok)};
// Three texts with no number among them. The widths come from the members of qzclient_samba
// through the macro, so resizing a member would also change what is read from the wire.
constexpr FieldList k_samba = {QZ_RAW(2, qzclient_samba, text1, When::ok), QZ_RAW(2, qzclient_samba, text2, When::ok),
                               QZ_RAW(2, qzclient_samba, text3, When::ok)};
// The second value on the wire lands in the third element.
constexpr FieldList k_nascapacity = {i32(2, 0, When::ok), i32(2, 8, When::ok), i32(2, 4, When::ok)};

//                 export                                       cmd   request / reply
constexpr Exchange k_rows[] = {
    row("qzclient_set_cifs_security",                         105).ask({i32(2)}).plain(),
    row("qzclient_get_cifs_security",                         106).plain(),
    row("qzclient_set_cifs_readonly",                         107).ask({i32(2), str(3)}).plain(),
    // The field follows the result word whatever its value.
    row("qzclient_get_cifs_readonly",                         108).ask({str(2)}).record({raw(3, QZ_CIFS_READONLY_SIZE)}),
    row("qzclient_rename_nasdisk",                            109).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient_add_nasdisk",                               110).ask({str(2), str(3)}).plain(),
    row("qzclient_delete_cifs",                               111).ask({str(2)}).plain(),
    row("qzclient_delete_nfs",                                112).ask({str(2)}).plain(),
    row("qzclient_delete_ftp",                                113).ask({str(2)}).plain(),
    row("qzclient_delete_afp",                                114).ask({str(2)}).plain(),
    row("qzclient_delete_http",                               115).ask({str(2)}).plain(),
    row("qzclient_delete_rsync",                              116).ask({str(2)}).plain(),
    row("qzclient_delete_nasdisk",                            117).ask({str(2), str(3)}).plain(),
    row("qzclient_add_cifs",                                  118).ask({str(2), i32(3)}).plain(),
    row("qzclient_add_nfs",                                   119).ask({str(2)}).plain(),
    row("qzclient_add_afp",                                   121).ask({str(2)}).plain(),
    row("qzclient_add_rsync",                                 123).ask({str(2)}).plain(),
    row("qzclient_connect_ads",                               124).ask({str(2), str(3), str(4)}).plain(),
    // The interface gives no length: a documented maximum of entries is kept, the rest dropped.
    row("qzclient_get_adsconf",                               125).array(2, QZ_ADSCONF_ENTRY_SIZE, QZ_ADSCONF_MAX),
    row("qzclient_samba_set_title",                           139).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient_samba_set_netbios",                         140).ask({str(2)}).plain(),
    row("qzclient_samba_set_workgroup",                       141).ask({str(2)}).plain(),
    row("qzclient_rsync_addschedule",                         142).ask({str(2), str(3), i32(4), str(5), str(6), time(7), time(8), i32(9)}).plain(),
    row("qzclient_rsync_deleteschedule",                      143).ask({str(2)}).plain(),
    row("qzclient_set_nfsmap",                                144).ask({str(2), str(3), str(4), i32(5)}).plain(),
    // Callers read the last-error word after it: cleared once the connection was tried.
    row("qzclient_get_nfsmap",                                145).ask({str(3)}).record(k_nfsmap).clearing_last_error(),
    row("qzclient_get_nasdisk",                               146).list_of<qzclient_nasdisk_record>(k_nasdisk),
    row("qzclient_getone_nasdisk",                            147).ask({str(2)}).record(k_nasdisk_info),
    row("qzclient_rsync_get_schedule",                        149).list_of<qzclient_rsync_schedule_record>(k_rsync_schedule),
    row("qzclient_getone_rsyncschedule",                      150).ask({str(2)}).record(k_one_rsync_schedule),
    row("qzclient_get_samba",                                 152).record(k_samba),
    row("qzclient_get_nascapacity",                           153).record(k_nascapacity),
    row("qzclient_set_rsync_readonly",                        154).ask({i32(2), str(3)}).plain(),
    // 2 stands when the device closes before it answers.
    row("qzclient_get_rsync_readonly",                        155).ask({str(2)}).starting(2).plain(),
    // On success the value that follows replaces the result.
    row("qzclient_get_nascapacity_ex",                        274).ask({str(2)}).record({result_word(When::ok)}),
    row("qzclient_get_sharecifs_readonly",                    513).ask({str(2)}).plain(),
};

// Builds the lookup text from the export's own name. An export copied from a neighbour needs the
// name changed in two places, the signature and the ROW, or it would send the neighbour's command.
#define ROW(name) find(k_rows, #name)

}  // namespace

// The table is constexpr, so it is ready before any code runs and this can be called during
// start-up of other sources.
std::span<const Exchange> qz::share_rows() { return k_rows; }

// a2 is sent as it is; no range is applied on this side.
QZ_EXPORT int qzclient_set_cifs_security(int id, int a2) { return call(ROW(qzclient_set_cifs_security), id, a2); }
// The setting is the result word itself. There is no separate output, so a caller has to tell a
// setting from an error by its value.
QZ_EXPORT int qzclient_get_cifs_security(int id) { return call(ROW(qzclient_get_cifs_security), id); }
// The number goes first and the text second, the reverse of qzclient_add_cifs. The row and the
// parameters agree on this, and both must change together.
QZ_EXPORT int qzclient_set_cifs_readonly(int id, int a2, const char* a3) {
  return call(ROW(qzclient_set_cifs_readonly), id, a2, a3);
}
// The field is read without a condition on the result, so a3 must have room for
// QZ_CIFS_READONLY_SIZE bytes on every call and may be overwritten even when the return value is
// not 0.
QZ_EXPORT int qzclient_get_cifs_readonly(int id, const char* a2, void* a3) {
  return call(ROW(qzclient_get_cifs_readonly), id, a2, a3);
}
// Three texts of one type, sent in parameter order as one request. Swapping two compiles without a
// warning and changes what the device is asked to do.
QZ_EXPORT int qzclient_rename_nasdisk(int id, const char* a2, const char* a3, const char* a4) {
  return call(ROW(qzclient_rename_nasdisk), id, a2, a3, a4);
}
// The pair a2, a3 has the same shape as in qzclient_delete_nasdisk; the commands are 110 and 117.
QZ_EXPORT int qzclient_add_nasdisk(int id, const char* a2, const char* a3) {
  return call(ROW(qzclient_add_nasdisk), id, a2, a3);
}
// This and the five deletes after it have the same form, one text and a plain result. They differ
// in the command alone, 111 to 116, so the row decides which service is affected.
QZ_EXPORT int qzclient_delete_cifs(int id, const char* a2) { return call(ROW(qzclient_delete_cifs), id, a2); }
QZ_EXPORT int qzclient_delete_nfs(int id, const char* a2) { return call(ROW(qzclient_delete_nfs), id, a2); }
QZ_EXPORT int qzclient_delete_ftp(int id, const char* a2) { return call(ROW(qzclient_delete_ftp), id, a2); }
QZ_EXPORT int qzclient_delete_afp(int id, const char* a2) { return call(ROW(qzclient_delete_afp), id, a2); }
QZ_EXPORT int qzclient_delete_http(int id, const char* a2) { return call(ROW(qzclient_delete_http), id, a2); }
QZ_EXPORT int qzclient_delete_rsync(int id, const char* a2) { return call(ROW(qzclient_delete_rsync), id, a2); }
// Unlike the deletes of the file services above, this one needs two texts.
QZ_EXPORT int qzclient_delete_nasdisk(int id, const char* a2, const char* a3) {
  return call(ROW(qzclient_delete_nasdisk), id, a2, a3);
}
// The one add among the file services here that carries a number besides the text.
QZ_EXPORT int qzclient_add_cifs(int id, const char* a2, int a3) { return call(ROW(qzclient_add_cifs), id, a2, a3); }
// The adds use 118, 119, 121 and 123, which is not an unbroken run. Take a command from its row
// and don't work it out from a neighbour's.
QZ_EXPORT int qzclient_add_nfs(int id, const char* a2) { return call(ROW(qzclient_add_nfs), id, a2); }
QZ_EXPORT int qzclient_add_afp(int id, const char* a2) { return call(ROW(qzclient_add_afp), id, a2); }
QZ_EXPORT int qzclient_add_rsync(int id, const char* a2) { return call(ROW(qzclient_add_rsync), id, a2); }
// Sends three texts and gets back a plain result, so nothing is written to the caller's memory.
QZ_EXPORT int qzclient_connect_ads(int id, const char* a2, const char* a3, const char* a4) {
  return call(ROW(qzclient_connect_ads), id, a2, a3, a4);
}
// Because the interface takes no length, a2 has to be big enough for the maximum: QZ_ADSCONF_MAX
// entries of QZ_ADSCONF_ENTRY_SIZE bytes each.
QZ_EXPORT int qzclient_get_adsconf(int id, void* a2) { return call(ROW(qzclient_get_adsconf), id, a2); }
// Sends three texts in one command, while the netbios and workgroup exports below send one text
// each under their own commands.
QZ_EXPORT int qzclient_samba_set_title(int id, const char* a2, const char* a3, const char* a4) {
  return call(ROW(qzclient_samba_set_title), id, a2, a3, a4);
}
QZ_EXPORT int qzclient_samba_set_netbios(int id, const char* a2) {
  return call(ROW(qzclient_samba_set_netbios), id, a2);
}
QZ_EXPORT int qzclient_samba_set_workgroup(int id, const char* a2) {
  return call(ROW(qzclient_samba_set_workgroup), id, a2);
}
// Eight values follow the session, and the row lists them as 2 to 9 in the same order. The number
// a4 stands between the texts, and the two times are passed by const pointer. A value inserted in
// the middle would shift the positions after it, in the row as well as here.
QZ_EXPORT int qzclient_rsync_addschedule(int id, const char* a2, const char* a3, int a4, const char* a5,
                         const char* a6, const qztime* a7, const qztime* a8, int a9) {
  return call(ROW(qzclient_rsync_addschedule), id, a2, a3, a4, a5, a6, a7, a8, a9);
}
// One text is enough to pick the schedule; the rest of what was given when adding it is not
// repeated.
QZ_EXPORT int qzclient_rsync_deleteschedule(int id, const char* a2) {
  return call(ROW(qzclient_rsync_deleteschedule), id, a2);
}
// Sends three texts and a number, whereas the getter receives two texts and a number. A
// qzclient_nfsmap that was read can't simply be sent back: the third text has to come from the
// caller.
QZ_EXPORT int qzclient_set_nfsmap(int id, const char* a2, const char* a3, const char* a4, int a5) {
  return call(ROW(qzclient_set_nfsmap), id, a2, a3, a4, a5);
}
// The output comes before the text here, unlike the other single-record getters that take a text.
// That is why the row asks with str(3) and k_nfsmap writes to parameter 2.
QZ_EXPORT int qzclient_get_nfsmap(int id, void* a2, const char* a3) {
  return call(ROW(qzclient_get_nfsmap), id, a2, a3);
}
// list_of takes the record type as its template argument, and a2 and a3 have the usual buffer and
// length places. The fields travel as text2, text1, text6, text5, text3, text4 and then value3,
// value1, value2, so sorting k_nasdisk by name would put values in the wrong members.
QZ_EXPORT int qzclient_get_nasdisk(int id, void* a2, int* a3) { return call(ROW(qzclient_get_nasdisk), id, a2, a3); }
// a3 is untyped but is filled as a qzclient_nasdisk_info, which is not the record type of the list
// above. It is written when the result is 0.
QZ_EXPORT int qzclient_getone_nasdisk(int id, const char* a2, void* a3) {
  return call(ROW(qzclient_getone_nasdisk), id, a2, a3);
}
// Entries are qzclient_rsync_schedule_record, the same type that qzclient_getone_rsyncschedule
// fills, so code that uses the record can serve both.
QZ_EXPORT int qzclient_rsync_get_schedule(int id, void* a2, int* a3) {
  return call(ROW(qzclient_rsync_get_schedule), id, a2, a3);
}
// The number that arrives for text4 is written as decimal digits. The 12 bytes given for it hold
// the longest case, -2147483648, which is 11 characters and a terminator.
QZ_EXPORT int qzclient_getone_rsyncschedule(int id, const char* a2, void* a3) {
  return call(ROW(qzclient_getone_rsyncschedule), id, a2, a3);
}
// Needs no text to ask with. a2 must point to a whole qzclient_samba, and its three texts are
// filled when the result is 0.
QZ_EXPORT int qzclient_get_samba(int id, void* a2) { return call(ROW(qzclient_get_samba), id, a2); }
// a2 needs room for three elements. The offsets are 0, 8 and 4 bytes, so wire values 10, 20, 30
// end up as a2[0] = 10, a2[2] = 20 and a2[1] = 30.
QZ_EXPORT int qzclient_get_nascapacity(int id, int32_t* a2) { return call(ROW(qzclient_get_nascapacity), id, a2); }
// Same order as the CIFS setter, number first and then text, but under command 154.
QZ_EXPORT int qzclient_set_rsync_readonly(int id, int a2, const char* a3) {
  return call(ROW(qzclient_set_rsync_readonly), id, a2, a3);
}
// The result starts at 2, so a returned 2 may mean that no answer came. Callers should not take it
// as proof of a setting on the device.
QZ_EXPORT int qzclient_get_rsync_readonly(int id, const char* a2) {
  return call(ROW(qzclient_get_rsync_readonly), id, a2);
}
// The return value carries either a failure or the figure itself: a result of 0 followed by 500
// returns 500, while a result of -3 is returned as it is and no second value is read. A returned 0
// therefore means that the figure was 0.
QZ_EXPORT int qzclient_get_nascapacity_ex(int id, const char* a2) {
  return call(ROW(qzclient_get_nascapacity_ex), id, a2);
}
// Returns its answer as the result word, with no output field, unlike qzclient_get_cifs_readonly,
// which fills a buffer. The two commands, 513 and 108, are not interchangeable.
QZ_EXPORT int qzclient_get_sharecifs_readonly(int id, const char* a2) {
  return call(ROW(qzclient_get_sharecifs_readonly), id, a2);
}
