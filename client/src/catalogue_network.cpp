// Network interfaces, bonds, routes, bandwidth control and reservations, DNS and gateway.
#include <cstddef>

#include "catalogues.h"
#include "engine.h"
#include "export.h"

using namespace qz;
using namespace qz::engine;

namespace {

using Nic = qzclient_nic_record;
using Bond = qzclient_bond_record;
using Route = qzclient_route_record;
using Band = qzclient_band_reservation_record;

// One interface's settings travel whole, in record order, both ways; the filler stays home.
constexpr Field k_nic_fields[] = {
    at_raw(offsetof(Nic, item1), 25), at_raw(offsetof(Nic, item2), 20), at_raw(offsetof(Nic, item3), 20),
    at_raw(offsetof(Nic, item4), 20), at_raw(offsetof(Nic, item5), 32), at_i32(offsetof(Nic, item6), 4),
};
// Pairs the field list with the full record size, so one table serves both directions:
// qzclient_modify_nic puts this block in its request and qzclient_get_nic takes it from its reply.
// A change to the list above alters both exchanges at once.
constexpr Layout k_nic = {k_nic_fields, sizeof(Nic)};

// The link member is left out of the list on purpose: its offset goes to list() separately in the
// row, so it is not one of the fields that travel. The two texts take 25 + 256 = 281 bytes per
// bond.
constexpr Field k_bond[] = {at_raw(offsetof(Bond, item1), 25), at_raw(offsetof(Bond, item2), 256)};
// Four fixed-width texts, 25 + 20 + 20 + 20 = 85 bytes for a route. The widths are part of the
// exchange, so they can't be changed on this side alone.
constexpr Field k_route[] = {
    at_raw(offsetof(Route, item1), 25), at_raw(offsetof(Route, item2), 20),
    at_raw(offsetof(Route, item3), 20), at_raw(offsetof(Route, item4), 20),
};
// The four numbers sit between the two texts on the wire: 20 bytes, then 4 * 4, then 25, which
// makes 61 for a reservation.
constexpr Field k_band[] = {
    at_raw(offsetof(Band, item1), 20), at_i32(offsetof(Band, item2)), at_i32(offsetof(Band, item3)),
    at_i32(offsetof(Band, item4)), at_i32(offsetof(Band, item5)), at_raw(offsetof(Band, item6), 25),
};

//                 export                                   cmd   request / reply
constexpr Exchange k_rows[] = {
    row("qzclient_turnoff_nic",                              64).ask({str(2)}).plain(),
    row("qzclient_turnon_nic",                               65).ask({str(2)}).plain(),
    row("qzclient_group_bond",                               66).ask({str(2)}).plain(),
    row("qzclient_group_delete_bond",                        67).ask({str(2)}).plain(),
    row("qzclient_get_bond_info",                            68).ask({capacity(3)}).list(2, 3,
                                                                  sizeof(Bond), offsetof(Bond, link), k_bond),
    row("qzclient_get_route",                                69).ask({capacity(3)}).list(2, 3,
                                                                  sizeof(Route), offsetof(Route, link), k_route),
    row("qzclient_add_bandreservation",                      70).ask({str(2), i32(3), i32(4), str(5)}).plain(),
    row("qzclient_add_route",                                71).ask({str(2), str(3), str(4), str(5)}).plain(),
    row("qzclient_close_bw",                                 72).plain(),
    row("qzclient_delete_bandreservation",                   73).ask({str(2), i32(3), i32(4), str(5)}).plain(),
    row("qzclient_delete_dns",                               74).plain(),
    row("qzclient_modify_dns",                               75).ask({str(2), str(3)}).plain(),
    row("qzclient_open_bw",                                  76).plain(),
    row("qzclient_delete_route",                             77).ask({str(2), str(3), str(4), str(5)}).plain(),
    row("qzclient_get_gateway",                              78).record({raw(2, 20, 0, When::ok), raw(2, 20, 20, When::ok),
                                                                  raw(2, 20, 40, When::ok)}),
    row("qzclient_modify_nic",                               79).ask({block(2, k_nic)}).plain(),
    row("qzclient_get_nic",                                  80).ask({str(2)}).record({block(3, k_nic, When::ok)}),
    row("qzclient_get_band_reservation",                     81).ask({capacity(3)}).list(2, 3,
                                                                  sizeof(Band), offsetof(Band, link), k_band),
    row("qzclient_get_nic_worktype",                        183).plain(),
    row("qzclient_set_nic_worktype",                        184).ask({i32(2)}).plain(),
};

// Turns the export's name into the text that find looks up, so an export and its row must be
// spelled alike. Being a macro, it stays usable after the namespace closes, where the exports need
// it.
#define ROW(name) find(k_rows, #name)

}  // namespace

// The view points into a constexpr table with static lifetime, so it stays valid for the whole run
// and the receiver owns nothing.
std::span<const Exchange> qz::network_rows() { return k_rows; }

// Numbers in a row count the export's own parameters from 1, with id as the first, so str(2) is
// a2. Inserting a parameter here means renumbering the row too.
QZ_EXPORT int qzclient_turnoff_nic(int id, const char* a2) { return call(ROW(qzclient_turnoff_nic), id, a2); }
QZ_EXPORT int qzclient_turnon_nic(int id, const char* a2) { return call(ROW(qzclient_turnon_nic), id, a2); }
QZ_EXPORT int qzclient_group_bond(int id, const char* a2) { return call(ROW(qzclient_group_bond), id, a2); }
QZ_EXPORT int qzclient_group_delete_bond(int id, const char* a2) { return call(ROW(qzclient_group_delete_bond), id, a2); }
// length has two roles: the row sends it as the capacity and uses it again for the list in the
// reply. It must therefore hold a value before the call.
QZ_EXPORT int qzclient_get_bond_info(int id, void* buffer, int* length) { return call(ROW(qzclient_get_bond_info), id, buffer, length); }
QZ_EXPORT int qzclient_get_route(int id, void* buffer, int* length) { return call(ROW(qzclient_get_route), id, buffer, length); }
QZ_EXPORT int qzclient_add_bandreservation(int id, const char* a2, int a3, int a4, const char* a5) {
  return call(ROW(qzclient_add_bandreservation), id, a2, a3, a4, a5);
}
// The four texts share one type, so the compiler can't notice two of them swapped. They travel in
// parameter order, the same order that qzclient_delete_route uses.
QZ_EXPORT int qzclient_add_route(int id, const char* a2, const char* a3, const char* a4, const char* a5) {
  return call(ROW(qzclient_add_route), id, a2, a3, a4, a5);
}
QZ_EXPORT int qzclient_close_bw(int id) { return call(ROW(qzclient_close_bw), id); }
// Takes the same four values in the same order as the export that adds a reservation; the command
// number is what differs.
QZ_EXPORT int qzclient_delete_bandreservation(int id, const char* a2, int a3, int a4, const char* a5) {
  return call(ROW(qzclient_delete_bandreservation), id, a2, a3, a4, a5);
}
QZ_EXPORT int qzclient_delete_dns(int id) { return call(ROW(qzclient_delete_dns), id); }
QZ_EXPORT int qzclient_modify_dns(int id, const char* a2, const char* a3) { return call(ROW(qzclient_modify_dns), id, a2, a3); }
QZ_EXPORT int qzclient_open_bw(int id) { return call(ROW(qzclient_open_bw), id); }
QZ_EXPORT int qzclient_delete_route(int id, const char* a2, const char* a3, const char* a4, const char* a5) {
  return call(ROW(qzclient_delete_route), id, a2, a3, a4, a5);
}
// Three 20-byte pieces land at offsets 0, 20 and 40, so buffer needs at least 60 bytes. They are
// read when the result is ok, so test the return value before using them.
QZ_EXPORT int qzclient_get_gateway(int id, void* buffer) { return call(ROW(qzclient_get_gateway), id, buffer); }
QZ_EXPORT int qzclient_modify_nic(int id, const qzclient_nic_record* rec) { return call(ROW(qzclient_modify_nic), id, rec); }
// a2 goes out as the request and rec is filled from the reply when the result is ok.
QZ_EXPORT int qzclient_get_nic(int id, const char* a2, qzclient_nic_record* rec) { return call(ROW(qzclient_get_nic), id, a2, rec); }
// buffer is untyped, but the row works in steps of sizeof(Band), so it must be made of whole
// qzclient_band_reservation_record entries.
QZ_EXPORT int qzclient_get_band_reservation(int id, void* buffer, int* length) {
  return call(ROW(qzclient_get_band_reservation), id, buffer, length);
}
// With no output parameter, the answer can come back only as the return value.
QZ_EXPORT int qzclient_get_nic_worktype(int id) { return call(ROW(qzclient_get_nic_worktype), id); }
QZ_EXPORT int qzclient_set_nic_worktype(int id, int a2) { return call(ROW(qzclient_set_nic_worktype), id, a2); }
