// Fibre Channel access, iSCSI disks, port, CHAP users and client access.
#include <cstddef>

#include "catalogues.h"
#include "engine.h"
#include "export.h"

using namespace qz;
using namespace qz::engine;

namespace {

using Fc = qzclient_fc_record;
using Chap = qzclient_chap_user_record;
using Client = qzclient_iscsi_client_record;
using Disk = qzclient_iscsi_disk_record;

// Sizes are written out, while offsets come from offsetof, so padding after the 17-byte item is
// stepped over correctly. The fields cover 17 + 4 * 4 = 33 bytes of the record. The link member is
// not listed, as it is not among the fields that travel; the row gets its offset separately.
constexpr Field k_fc[] = {
    at_raw(offsetof(Fc, item1), 17), at_i32(offsetof(Fc, item2)), at_i32(offsetof(Fc, item3)),
    at_i32(offsetof(Fc, item4)), at_i32(offsetof(Fc, item5)),
};
// Only item1 is filled from the reply, so a listed CHAP user brings one 25-byte field and nothing
// else.
constexpr Field k_chap[] = {at_raw(offsetof(Chap, item1), 25)};
// The 25 and 20 here must agree with the str_upto limits in the qzclient_open_iscsi row, which
// sends the same two texts in the other direction.
constexpr Field k_client[] = {
    at_raw(offsetof(Client, item1), 25), at_raw(offsetof(Client, item2), 20), at_i32(offsetof(Client, item3)),
    at_i32(offsetof(Client, item4)), at_i32(offsetof(Client, item5)),
};
// Wraps the list's field table for a reply that holds one client, so the list and the lookup by id
// can't drift apart. A field added to k_client changes both replies.
constexpr Layout k_one_client = {k_client, sizeof(Client)};
// Eight raw fields and one integer, 377 bytes in all. The two 128-byte fields come just before the
// integer, so a wrong size in any earlier entry shifts everything after it.
constexpr Field k_disk[] = {
    at_raw(offsetof(Disk, item1), 32),  at_raw(offsetof(Disk, item2), 20),  at_raw(offsetof(Disk, item3), 20),
    at_raw(offsetof(Disk, item4), 25),  at_raw(offsetof(Disk, item5), 10),  at_raw(offsetof(Disk, item6), 10),
    at_raw(offsetof(Disk, item7), 128), at_raw(offsetof(Disk, item8), 128), at_i32(offsetof(Disk, item9)),
};

// Shared by the add and reconnect commands, 51 and 53. An edit here changes both requests, so a
// text needed by just one of them calls for a separate list.
constexpr FieldList k_six_texts = {str(2), str(3), str(4), str(5), str(6), str(7)};

//                 export                                   cmd   request / reply
constexpr Exchange k_rows[] = {
    row("qzclient_add_iscsi_disk",                           51).ask(k_six_texts).plain(),
    row("qzclient_del_iscsi_disk",                           52).ask({str(2)}).plain(),
    row("qzclient_reconnect_iscsi_disk",                     53).ask(k_six_texts).plain(),
    row("qzclient_set_iscsi_port",                           54).ask({i32(2)}).plain(),
    row("qzclient_add_chap_user",                            55).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient_delete_chap_user",                         56).ask({str(2)}).plain(),
    row("qzclient_modify_chap_user",                         57).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient_close_iscsi",                              58).ask({i32(2), i32(3)}).plain(),
    // The client's texts travel as its record's 25- and 20-byte fields hold them.
    row("qzclient_open_iscsi",                               59).ask({str_upto(6, 25), str_upto(4, 20), i32(3), i32(5), i32(2)}).plain(),
    row("qzclient_get_chap_user",                            60).ask({capacity(3)}).list(2, 3,
                                                                  sizeof(Chap), offsetof(Chap, link), k_chap),
    row("qzclient_get_iscsi_client",                         61).ask({capacity(3)}).list(2, 3,
                                                                  sizeof(Client), offsetof(Client, link), k_client),
    row("qzclient_get_iscsi_disk",                           62).ask({capacity(3)}).list(2, 3,
                                                                  sizeof(Disk), offsetof(Disk, link), k_disk),
    row("qzclient_get_iscsi_port",                           63).plain(),
    row("qzclient_open_fc",                                 179).ask({i32(3), str(4), i32(2), i32(5), i32(6)}).plain(),
    row("qzclient_close_fc",                                180).ask({i32(2), i32(3), str(4)}).plain(),
    row("qzclient_get_fc",                                  181).ask({capacity(3)}).list(2, 3,
                                                                  sizeof(Fc), offsetof(Fc, link), k_fc),
    row("qzclient_validate_chap_user",                      185).ask({str(2), str(3)}).plain(),
    row("qzclient_get_iscsi_client_byid",                   271).ask({i32(2)}).cleared(3, sizeof(Client))
                                                                  .record({block(3, k_one_client, When::one)}),
    row("qzclient_unconnect_iscsi_disk",                    503).ask({str(2)}).plain(),
};

// k_rows means the table of this source file, since each catalogue has its own in an unnamed
// namespace. An export can therefore only look up rows that stand beside it.
#define ROW(name) find(k_rows, #name)

}  // namespace

std::span<const Exchange> qz::fc_iscsi_rows() { return k_rows; }

QZ_EXPORT int qzclient_add_iscsi_disk(int id, const char* a2, const char* a3, const char* a4, const char* a5, const char* a6,
                                      const char* a7) {
  return call(ROW(qzclient_add_iscsi_disk), id, a2, a3, a4, a5, a6, a7);
}
QZ_EXPORT int qzclient_del_iscsi_disk(int id, const char* a2) { return call(ROW(qzclient_del_iscsi_disk), id, a2); }
// Takes the same six texts as the add, in the same order; just the command differs. Removing or
// disconnecting a disk needs only the text a2.
QZ_EXPORT int qzclient_reconnect_iscsi_disk(int id, const char* a2, const char* a3, const char* a4, const char* a5,
                                            const char* a6, const char* a7) {
  return call(ROW(qzclient_reconnect_iscsi_disk), id, a2, a3, a4, a5, a6, a7);
}
QZ_EXPORT int qzclient_set_iscsi_port(int id, int a2) { return call(ROW(qzclient_set_iscsi_port), id, a2); }
QZ_EXPORT int qzclient_add_chap_user(int id, const char* a2, const char* a3, const char* a4) {
  return call(ROW(qzclient_add_chap_user), id, a2, a3, a4);
}
QZ_EXPORT int qzclient_delete_chap_user(int id, const char* a2) { return call(ROW(qzclient_delete_chap_user), id, a2); }
// Adding and modifying a CHAP user have identical signatures and requests, so only the row name
// separates command 55 from 57. Take care when copying one of these bodies.
QZ_EXPORT int qzclient_modify_chap_user(int id, const char* a2, const char* a3, const char* a4) {
  return call(ROW(qzclient_modify_chap_user), id, a2, a3, a4);
}
QZ_EXPORT int qzclient_close_iscsi(int id, int a2, int a3) { return call(ROW(qzclient_close_iscsi), id, a2, a3); }
// The wire order is not the parameter order: a6, a4, a3, a5, a2. A call with a2 = 7, a3 = 1, a4 =
// "y", a5 = 0, a6 = "x" sends "x", "y", 1, 0, 7. Reordering the row to match the signature would
// break the request.
QZ_EXPORT int qzclient_open_iscsi(int id, int a2, int a3, const char* a4, int a5, const char* a6) {
  return call(ROW(qzclient_open_iscsi), id, a2, a3, a4, a5, a6);
}
// Argument 3 works in both directions: capacity(3) puts it into the request and the list reply
// names it again. The caller must therefore set *length before the call and not leave it for the
// reply to fill.
QZ_EXPORT int qzclient_get_chap_user(int id, void* buffer, int* length) { return call(ROW(qzclient_get_chap_user), id, buffer, length); }
QZ_EXPORT int qzclient_get_iscsi_client(int id, void* buffer, int* length) {
  return call(ROW(qzclient_get_iscsi_client), id, buffer, length);
}
QZ_EXPORT int qzclient_get_iscsi_disk(int id, void* buffer, int* length) { return call(ROW(qzclient_get_iscsi_disk), id, buffer, length); }
// There is no output parameter and nothing extra to send, so the return value is the caller's only
// answer.
QZ_EXPORT int qzclient_get_iscsi_port(int id) { return call(ROW(qzclient_get_iscsi_port), id); }
// The row sends a3, a4, a2, a5, a6, so a2 = 7, a3 = 1, a4 = "x" travel as 1, "x", 7. The close
// below sends its arguments in plain order, so the two rows can't be modelled on each other.
QZ_EXPORT int qzclient_open_fc(int id, int a2, int a3, const char* a4, int a5, int a6) {
  return call(ROW(qzclient_open_fc), id, a2, a3, a4, a5, a6);
}
QZ_EXPORT int qzclient_close_fc(int id, int a2, int a3, const char* a4) { return call(ROW(qzclient_close_fc), id, a2, a3, a4); }
QZ_EXPORT int qzclient_get_fc(int id, void* buffer, int* length) { return call(ROW(qzclient_get_fc), id, buffer, length); }
QZ_EXPORT int qzclient_validate_chap_user(int id, const char* a2, const char* a3) {
  return call(ROW(qzclient_validate_chap_user), id, a2, a3);
}
// The row clears the record over sizeof(Client) before filling it, which includes members the
// field table does not name, such as link. The block itself is read under When::one.
QZ_EXPORT int qzclient_get_iscsi_client_byid(int id, int a2, qzclient_iscsi_client_record* rec) {
  return call(ROW(qzclient_get_iscsi_client_byid), id, a2, rec);
}
QZ_EXPORT int qzclient_unconnect_iscsi_disk(int id, const char* a2) { return call(ROW(qzclient_unconnect_iscsi_disk), id, a2); }
