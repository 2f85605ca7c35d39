// Storage arrays, spare disks, disk lists, physical volumes, snapshots and snapshot schedules.
#include <cstddef>

#include "catalogues.h"
#include "engine.h"
#include "export.h"

using namespace qz;
using namespace qz::engine;

namespace {

// One record of each list, its fields in the order they travel.
constexpr Field k_disk[] = {
    QZ_AT_RAW(qzclient_disk_record, text2), QZ_AT_RAW(qzclient_disk_record, text1), QZ_AT_RAW(qzclient_disk_record, text6),
    QZ_AT_RAW(qzclient_disk_record, text3), QZ_AT_RAW(qzclient_disk_record, text4), QZ_AT_RAW(qzclient_disk_record, text5),
    QZ_AT_I32(qzclient_disk_record, value1),
};
// The entries stand in wire order, which is not the order of the member names: text4 is read
// before text3. Swapping two raw entries still compiles and quietly puts one value in the other's
// member. The disk table above follows the same rule with text2, text1, text6 first, and it serves
// both command 88 and command 90, so a change to it affects both lists.
constexpr Field k_raid[] = {
    QZ_AT_RAW(qzclient_raid_record, text1), QZ_AT_RAW(qzclient_raid_record, text2),  QZ_AT_RAW(qzclient_raid_record, text4),
    QZ_AT_RAW(qzclient_raid_record, text3), QZ_AT_I32(qzclient_raid_record, value1), QZ_AT_I32(qzclient_raid_record, value2),
};
// Unlike the other record tables here, this one starts with its integer; the two texts follow it.
constexpr Field k_hard_raid[] = {
    QZ_AT_I32(qzclient_hard_raid_record, value1), QZ_AT_RAW(qzclient_hard_raid_record, text1),
    QZ_AT_RAW(qzclient_hard_raid_record, text2),
};
// The integers arrive as value2, then value1, the reverse of their order in the RAID table, so
// neither table can be made by copying the other.
constexpr Field k_pv[] = {
    QZ_AT_RAW(qzclient_pv_record, text1), QZ_AT_RAW(qzclient_pv_record, text2),  QZ_AT_RAW(qzclient_pv_record, text3),
    QZ_AT_RAW(qzclient_pv_record, text4), QZ_AT_I32(qzclient_pv_record, value2), QZ_AT_I32(qzclient_pv_record, value1),
};
constexpr Field k_snapshot[] = {
    QZ_AT_RAW(qzclient_snapshot_record, text1),  QZ_AT_RAW(qzclient_snapshot_record, text2),  QZ_AT_RAW(qzclient_snapshot_record, text3),
    QZ_AT_RAW(qzclient_snapshot_record, text4),  QZ_AT_I32(qzclient_snapshot_record, value1), QZ_AT_I32(qzclient_snapshot_record, value2),
    QZ_AT_I32(qzclient_snapshot_record, value3),
};
// A schedule record has no integer field: it arrives as five raw fields, name first.
constexpr Field k_schedule[] = {
    QZ_AT_RAW(qzclient_snapshot_schedule_record, name),  QZ_AT_RAW(qzclient_snapshot_schedule_record, text1),
    QZ_AT_RAW(qzclient_snapshot_schedule_record, text2), QZ_AT_RAW(qzclient_snapshot_schedule_record, text3),
    QZ_AT_RAW(qzclient_snapshot_schedule_record, text4),
};

//                 export                                       cmd   request / reply
constexpr Exchange k_rows[] = {
    row("qzclient_create_array",                               82).ask({str(2), str(3), str(4), i32(5), i32(6)}).plain(),
    row("qzclient_rebuild_array",                              83).ask({str(2), str(3)}).plain(),
    row("qzclient_delete_array",                               84).ask({str(2)}).plain(),
    row("qzclient_add_spare",                                  85).ask({str(2), str(3)}).plain(),
    row("qzclient_delete_hotspare",                            86).ask({str(2)}).plain(),
    row("qzclient_verify_array",                               87).ask({str(2), i32(3)}).plain(),
    row("qzclient_get_harddisk",                               88).list_of<qzclient_disk_record>(k_disk),
    row("qzclient_get_raid",                                   89).list_of<qzclient_raid_record>(k_raid),
    row("qzclient_get_hotspare",                               90).list_of<qzclient_disk_record>(k_disk),
    row("qzclient_get_pv",                                     91).list_of<qzclient_pv_record>(k_pv),
    row("qzclient_open_iscsi_snapshot",                        92).ask({i32(2), str(3), str(4), i32(5), str(6)}).plain(),
    row("qzclient_open_nas_snapshot",                          93).ask({str(2)}).plain(),
    row("qzclient_delete_snapshot",                            94).ask({str(2)}).plain(),
    row("qzclient_create_snapshot",                            95).ask({str(2), str(3), str(4), i32(5), i32(6)}).plain(),
    row("qzclient_close_nas_snapshot",                         96).ask({str(2)}).plain(),
    row("qzclient_close_iscsi_snapshot",                       97).ask({i32(2)}).plain(),
    row("qzclient_get_snapshot_info",                          98).list_of<qzclient_snapshot_record>(k_snapshot),
    row("qzclient_get_snapshot_schedule",                      99).list_of<qzclient_snapshot_schedule_record>(k_schedule),
    // The name travels in its 80-byte record field: cut, or zero-padded, never terminated when full.
    row("qzclient_create_snapshot_schedule",                  100).ask({fixed(2, 80), str(3), time(4), time(5), raw(6, 512)}).plain(),
    row("qzclient_delete_snapshot_schedule",                  101).ask({str(2)}).plain(),
    row("qzclient_initdisk",                                  104).ask({str(2)}).plain(),
    row("qzclient_change_schedule_status",                    187).ask({str(2), i32(3)}).plain(),
    row("qzclient_get_hard_raid",                             222).list_of<qzclient_hard_raid_record>(k_hard_raid),
};

// The argument becomes a string, so ROW(qzclient_get_pv) turns into find(k_rows,
// "qzclient_get_pv"). The export's name is thus the key, and the string in the row must match it
// letter for letter. Because nothing is looked up by command number, the numbers may have gaps,
// such as the one from 101 to 104.
#define ROW(name) find(k_rows, #name)

}  // namespace

// k_rows is in the unnamed namespace, so code elsewhere reaches the table through this view. The
// span copies nothing, and it stays valid because the table has static storage.
std::span<const Exchange> qz::array_rows() { return k_rows; }

// The numbers in a row are argument positions with id counted as 1, so str(2) is a2 and i32(6) is
// a6. This call therefore sends the texts a2 to a4 and then the integers a5 and a6. Adding or
// moving a parameter means renumbering the row too, since only the position ties them together.
QZ_EXPORT int qzclient_create_array(int id, const char* a2, const char* a3, const char* a4, int a5, int a6) {
  return call(ROW(qzclient_create_array), id, a2, a3, a4, a5, a6);
}
QZ_EXPORT int qzclient_rebuild_array(int id, const char* a2, const char* a3) {
  return call(ROW(qzclient_rebuild_array), id, a2, a3);
}
QZ_EXPORT int qzclient_delete_array(int id, const char* a2) { return call(ROW(qzclient_delete_array), id, a2); }
// Both texts have the same type, so the compiler would not notice if they were swapped here or in
// the row. The device gets a2 first.
QZ_EXPORT int qzclient_add_spare(int id, const char* a2, const char* a3) {
  return call(ROW(qzclient_add_spare), id, a2, a3);
}
QZ_EXPORT int qzclient_delete_hotspare(int id, const char* a2) { return call(ROW(qzclient_delete_hotspare), id, a2); }
QZ_EXPORT int qzclient_verify_array(int id, const char* a2, int a3) {
  return call(ROW(qzclient_verify_array), id, a2, a3);
}
// A list_of row names the record type and the field table but no argument positions. The exports
// that use one must therefore all keep this shape: id, then the buffer, then the int pointer.
QZ_EXPORT int qzclient_get_harddisk(int id, void* a2, int* a3) { return call(ROW(qzclient_get_harddisk), id, a2, a3); }
QZ_EXPORT int qzclient_get_raid(int id, void* a2, int* a3) { return call(ROW(qzclient_get_raid), id, a2, a3); }
QZ_EXPORT int qzclient_get_hotspare(int id, void* a2, int* a3) { return call(ROW(qzclient_get_hotspare), id, a2, a3); }
QZ_EXPORT int qzclient_get_pv(int id, void* a2, int* a3) { return call(ROW(qzclient_get_pv), id, a2, a3); }
// Here the wire order equals the parameter order: number, two texts, number, text. The matching
// close sends only the number a2, while the NAS open and close each send one text.
QZ_EXPORT int qzclient_open_iscsi_snapshot(int id, int a2, const char* a3, const char* a4, int a5, const char* a6) {
  return call(ROW(qzclient_open_iscsi_snapshot), id, a2, a3, a4, a5, a6);
}
QZ_EXPORT int qzclient_open_nas_snapshot(int id, const char* a2) {
  return call(ROW(qzclient_open_nas_snapshot), id, a2);
}
QZ_EXPORT int qzclient_delete_snapshot(int id, const char* a2) { return call(ROW(qzclient_delete_snapshot), id, a2); }
// The request has the same shape as that of qzclient_create_array, three texts and two integers.
// Only the command, 95 against 82, tells the device which one is meant, so a wrong name in ROW
// would still compile.
QZ_EXPORT int qzclient_create_snapshot(int id, const char* a2, const char* a3, const char* a4, int a5, int a6) {
  return call(ROW(qzclient_create_snapshot), id, a2, a3, a4, a5, a6);
}
QZ_EXPORT int qzclient_close_nas_snapshot(int id, const char* a2) {
  return call(ROW(qzclient_close_nas_snapshot), id, a2);
}
QZ_EXPORT int qzclient_close_iscsi_snapshot(int id, int a2) { return call(ROW(qzclient_close_iscsi_snapshot), id, a2); }
QZ_EXPORT int qzclient_get_snapshot_info(int id, void* a2, int* a3) {
  return call(ROW(qzclient_get_snapshot_info), id, a2, a3);
}
QZ_EXPORT int qzclient_get_snapshot_schedule(int id, void* a2, int* a3) {
  return call(ROW(qzclient_get_snapshot_schedule), id, a2, a3);
}
// a6 comes without a length: the row fixes it at 512 bytes, so the caller's block must be at least
// that long. The two times are passed by pointer and sent in the order a4, a5, between the text a3
// and that block.
QZ_EXPORT int qzclient_create_snapshot_schedule(int id, const char* a2, const char* a3, const qztime* a4,
                         const qztime* a5, const void* a6) {
  return call(ROW(qzclient_create_snapshot_schedule), id, a2, a3, a4, a5, a6);
}
QZ_EXPORT int qzclient_delete_snapshot_schedule(int id, const char* a2) {
  return call(ROW(qzclient_delete_snapshot_schedule), id, a2);
}
QZ_EXPORT int qzclient_initdisk(int id, const char* a2) { return call(ROW(qzclient_initdisk), id, a2); }
QZ_EXPORT int qzclient_change_schedule_status(int id, const char* a2, int a3) {
  return call(ROW(qzclient_change_schedule_status), id, a2, a3);
}
// This needs its own record type and table; the layout used by qzclient_get_raid starts with a
// text where this one has an integer.
QZ_EXPORT int qzclient_get_hard_raid(int id, void* a2, int* a3) {
  return call(ROW(qzclient_get_hard_raid), id, a2, a3);
}
