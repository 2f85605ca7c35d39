// LUNs, recorder volumes, NAS and WORM volumes, e-mail recipients and SNMP.
#include <cstddef>

#include "catalogues.h"
#include "engine.h"
#include "export.h"

using namespace qz;
using namespace qz::engine;

namespace {

// One record of each list, its fields in the order they travel.
constexpr Field k_lun[] = {
    QZ_AT_RAW(qzclient_lun_record, text1),  QZ_AT_RAW(qzclient_lun_record, text2),  QZ_AT_RAW(qzclient_lun_record, text3),
    QZ_AT_I32(qzclient_lun_record, value1), QZ_AT_I32(qzclient_lun_record, value2), QZ_AT_I32(qzclient_lun_record, value3),
    QZ_AT_I32(qzclient_lun_record, value4),
};
// The order is that of the wire, not of the members: text3 comes first and value2 travels before
// value1. Sorting the entries would compile and still put the device's bytes into the wrong
// members.
constexpr Field k_dvr[] = {
    QZ_AT_RAW(qzclient_dvr_record, text3),  QZ_AT_RAW(qzclient_dvr_record, text2),  QZ_AT_RAW(qzclient_dvr_record, text1),
    QZ_AT_RAW(qzclient_dvr_record, text4),  QZ_AT_I32(qzclient_dvr_record, value2), QZ_AT_I32(qzclient_dvr_record, value1),
    QZ_AT_I32(qzclient_dvr_record, value3),
};
// Nothing here tells the device which fields are wanted. The list only says how to cut up the
// incoming bytes, so one entry too many or too few shifts every record after the first.
constexpr Field k_email[] = {
    QZ_AT_RAW(qzclient_email_record, address), QZ_AT_RAW(qzclient_email_record, text1), QZ_AT_I32(qzclient_email_record, value1),
};
// The link to the next record is not part of the list, since read_records writes it after the
// fields of a record have arrived.
constexpr Field k_snmpmanager[] = {
    QZ_AT_RAW(qzclient_snmpmanager_record, address), QZ_AT_I32(qzclient_snmpmanager_record, value1),
    QZ_AT_I32(qzclient_snmpmanager_record, value2),
};
// The settings block travels in the order of its offsets 256, 1024, 768, 512, 0.
constexpr FieldList k_snmp_settings = {raw(2, 256, 256, When::ok), raw(2, 256, 1024, When::ok), raw(2, 256, 768, When::ok),
                                       raw(2, 256, 512, When::ok), raw(2, 256, 0, When::ok)};
// The last block starts at 1024 and is 256 long, so the settings reach byte 1280. The export takes
// the buffer as void*, where the compiler cannot check its size; this ties the structure to the
// public size constant.
static_assert(sizeof(qzclient_snmp_settings) == QZ_SNMP_SETTINGS_SIZE);

//                 export                                       cmd   request / reply
constexpr Exchange k_rows[] = {
    row("qzclient_add_array",                                   4).ask({str(2), str(3)}).plain(),
    row("qzclient_add_email",                                   5).ask({str(2), str(3), i32(4)}).plain(),
    row("qzclient_clear_email",                                 7).plain(),
    row("qzclient_clone_lun",                                   9).ask({i32(2), i32(3)}).plain(),
    // a2 travels last.
    row("qzclient_create_dvr",                                 10).ask({i32(3), i32(4), str(5), str(6), str(2)}).plain(),
    row("qzclient_modify_dvr",                                 11).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient_create_lun",                                 13).ask({str(2), i32(3), i32(4), str(5)}).plain(),
    row("qzclient_create_nas",                                 14).ask({i32(2)}).plain(),
    row("qzclient_create_worm",                                15).ask({i32(2)}).plain(),
    row("qzclient_delete_dvr",                                 16).ask({str(2)}).plain(),
    row("qzclient_delete_email",                               17).ask({str(2), str(3), i32(4)}).plain(),
    row("qzclient_delete_lun",                                 18).ask({str(2)}).plain(),
    row("qzclient_delete_nas",                                 19).ask({i32(2)}).plain(),
    row("qzclient_delete_vg",                                  20).plain(),
    row("qzclient_delete_worm",                                21).ask({i32(2)}).plain(),
    row("qzclient_expand_lun",                                 22).ask({i32(2), i32(3), str(4)}).plain(),
    row("qzclient_rename_lun",                                 27).ask({str(2), str(3)}).plain(),
    row("qzclient_test_email",                                 37).ask({str(2)}).plain(),
    row("qzclient_get_dvr",                                    42).list_of<qzclient_dvr_record>(k_dvr),
    row("qzclient_get_email",                                  43).list_of<qzclient_email_record>(k_email),
    row("qzclient_get_lun",                                    46).list_of<qzclient_lun_record>(k_lun),
    row("qzclient_rebuild_dvr",                               103).ask({str(2)}).plain(),
    row("qzclient_set_snmp",                                  174).ask({str(2), str(3), str(4), str(5), str(6)}).plain(),
    row("qzclient_get_snmp",                                  175).record(k_snmp_settings),
    row("qzclient_check_pvname",                              182).ask({str(2)}).plain(),
    row("qzclient_delete_pv",                                 186).ask({str(2)}).plain(),
    row("qzclient_add_snmpmanager",                           189).ask({str(2), i32(3), i32(4)}).plain(),
    row("qzclient_clear_snmpmanager",                         190).plain(),
    row("qzclient_delete_snmpmanager",                        191).ask({str(2), i32(3), i32(4)}).plain(),
    row("qzclient_get_snmpmanager",                           192).list_of<qzclient_snmpmanager_record>(k_snmpmanager),
    row("qzclient_test_snmptrap",                             193).ask({str(2), i32(3)}).plain(),
};

// Each source file defines this for its own k_rows, so an export can only name a row of the table
// above it. The name is matched as text.
#define ROW(name) find(k_rows, #name)

}  // namespace

// Hands out a view of the table, not a copy; the rows are constants that live as long as the
// program.
std::span<const Exchange> qz::volume_rows() { return k_rows; }

// Both arguments are texts, so a null one is refused with -12 by check_args before a connection is
// opened.
QZ_EXPORT int qzclient_add_array(int id, const char* a2, const char* a3) {
  return call(ROW(qzclient_add_array), id, a2, a3);
}
// A4 is a plain number: 0 is a legal value and is sent as it is, whereas a null a2 or a3 is
// refused.
QZ_EXPORT int qzclient_add_email(int id, const char* a2, const char* a3, int a4) {
  return call(ROW(qzclient_add_email), id, a2, a3, a4);
}
QZ_EXPORT int qzclient_clear_email(int id) { return call(ROW(qzclient_clear_email), id); }
// Numbers only, so there is nothing for check_args to refuse; whatever the caller passes reaches
// the device, which judges it.
QZ_EXPORT int qzclient_clone_lun(int id, int a2, int a3) { return call(ROW(qzclient_clone_lun), id, a2, a3); }
QZ_EXPORT int qzclient_create_dvr(int id, const char* a2, int a3, int a4, const char* a5, const char* a6) {
  // Passed in the order of the parameters, although the row sends a3, a4, a5, a6 and then a2. The
  // reordering is done by the positions in the row alone; reordering here as well would send the
  // wrong values.
  return call(ROW(qzclient_create_dvr), id, a2, a3, a4, a5, a6);
}
QZ_EXPORT int qzclient_modify_dvr(int id, const char* a2, const char* a3, const char* a4) {
  return call(ROW(qzclient_modify_dvr), id, a2, a3, a4);
}
// Text and numbers are mixed, and each position in the row has a kind: 2 and 5 are read as
// pointers, 3 and 4 as integers. A change to this signature needs the same change in the row.
QZ_EXPORT int qzclient_create_lun(int id, const char* a2, int a3, int a4, const char* a5) {
  return call(ROW(qzclient_create_lun), id, a2, a3, a4, a5);
}
QZ_EXPORT int qzclient_create_nas(int id, int a2) { return call(ROW(qzclient_create_nas), id, a2); }
QZ_EXPORT int qzclient_create_worm(int id, int a2) { return call(ROW(qzclient_create_worm), id, a2); }
QZ_EXPORT int qzclient_delete_dvr(int id, const char* a2) { return call(ROW(qzclient_delete_dvr), id, a2); }
// Sends the same three values in the same order as qzclient_add_email, under another command
// number.
QZ_EXPORT int qzclient_delete_email(int id, const char* a2, const char* a3, int a4) {
  return call(ROW(qzclient_delete_email), id, a2, a3, a4);
}
QZ_EXPORT int qzclient_delete_lun(int id, const char* a2) { return call(ROW(qzclient_delete_lun), id, a2); }
QZ_EXPORT int qzclient_delete_nas(int id, int a2) { return call(ROW(qzclient_delete_nas), id, a2); }
// Carries no argument besides id, so the request is just the command and the session's token.
QZ_EXPORT int qzclient_delete_vg(int id) { return call(ROW(qzclient_delete_vg), id); }
QZ_EXPORT int qzclient_delete_worm(int id, int a2) { return call(ROW(qzclient_delete_worm), id, a2); }
QZ_EXPORT int qzclient_expand_lun(int id, int a2, int a3, const char* a4) {
  return call(ROW(qzclient_expand_lun), id, a2, a3, a4);
}
QZ_EXPORT int qzclient_rename_lun(int id, const char* a2, const char* a3) {
  return call(ROW(qzclient_rename_lun), id, a2, a3);
}
QZ_EXPORT int qzclient_test_email(int id, const char* a2) { return call(ROW(qzclient_test_email), id, a2); }
// A2 receives the records and a3 points to the size of a2 in bytes. That many bytes are zeroed
// before the connection is opened, so earlier content is lost even when the call then fails with
// -101. Each record's link holds the address of the next one inside a2; the last link stays zero.
QZ_EXPORT int qzclient_get_dvr(int id, void* a2, int* a3) { return call(ROW(qzclient_get_dvr), id, a2, a3); }
QZ_EXPORT int qzclient_get_email(int id, void* a2, int* a3) { return call(ROW(qzclient_get_email), id, a2, a3); }
// Returns the number of records when all fit. When they do not, the whole records that fit are
// stored, a3 is raised to the bytes needed and the result is -11, so a caller can enlarge the
// buffer and ask again. With a3 at 0 the first call serves to learn the size.
QZ_EXPORT int qzclient_get_lun(int id, void* a2, int* a3) { return call(ROW(qzclient_get_lun), id, a2, a3); }
QZ_EXPORT int qzclient_rebuild_dvr(int id, const char* a2) { return call(ROW(qzclient_rebuild_dvr), id, a2); }
// All five texts are required: an unused one has to be an empty string, since a null pointer in
// any position refuses the whole call.
QZ_EXPORT int qzclient_set_snmp(int id, const char* a2, const char* a3, const char* a4, const char* a5, const char* a6) {
  return call(ROW(qzclient_set_snmp), id, a2, a3, a4, a5, a6);
}
// A2 must have room for the whole settings structure, as its length is not passed. The blocks are
// read only after a result of 0. Their order on the wire differs from their order in memory, so
// each one is placed by its own offset.
QZ_EXPORT int qzclient_get_snmp(int id, void* a2) { return call(ROW(qzclient_get_snmp), id, a2); }
QZ_EXPORT int qzclient_check_pvname(int id, const char* a2) { return call(ROW(qzclient_check_pvname), id, a2); }
QZ_EXPORT int qzclient_delete_pv(int id, const char* a2) { return call(ROW(qzclient_delete_pv), id, a2); }
// The same three values, in the same order, are what qzclient_delete_snmpmanager sends to remove
// an entry.
QZ_EXPORT int qzclient_add_snmpmanager(int id, const char* a2, int a3, int a4) {
  return call(ROW(qzclient_add_snmpmanager), id, a2, a3, a4);
}
QZ_EXPORT int qzclient_clear_snmpmanager(int id) { return call(ROW(qzclient_clear_snmpmanager), id); }
QZ_EXPORT int qzclient_delete_snmpmanager(int id, const char* a2, int a3, int a4) {
  return call(ROW(qzclient_delete_snmpmanager), id, a2, a3, a4);
}
// Follows the same buffer and length rules as the other list getters. The records can be walked
// through their links only while a2 stays where it is, because the links are absolute addresses
// and a copy would still point into the old buffer.
QZ_EXPORT int qzclient_get_snmpmanager(int id, void* a2, int* a3) {
  return call(ROW(qzclient_get_snmpmanager), id, a2, a3);
}
QZ_EXPORT int qzclient_test_snmptrap(int id, const char* a2, int a3) {
  return call(ROW(qzclient_test_snmptrap), id, a2, a3);
}
