// The volume, array and share catalogues against the fake appliance. Request bytes, record
// layouts (offset, width, wire order) and replies are written out here from the catalogue
// lines, not taken from the library's rows.
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "catalogues.h"
#include "fixtures/bound_port.h"
#include "qz_test.h"
#include "sessions.h"

namespace qztest {
namespace {

// Fills output buffers before a call. A byte that still holds it afterwards was not written by the
// library, and because it differs from 0 the tests can tell a zeroed byte from one left alone.
constexpr uint8_t kUntouched = 0xEE;

// Output area handed to one call. The checks look one byte past the end of what a getter should
// write, so buf must stay larger than the biggest reply plus one byte. p has one element more than
// the three capacities, and that fourth one serves as a guard.
struct Out {
  uint8_t buf[16384];
  int32_t p[4];
};

// One export call, the exact bytes it must put on the wire and the reply the device gives. call
// receives the live session id and the prefilled Out; check then inspects the same Out and may be
// left off when the return value is the whole outcome.
struct Case {
  const char* name;
  std::function<int(int id, Out& o)> call;
  int32_t cmd;
  Bytes request;  // after the head
  Bytes reply;    // empty: the device closes at once
  int result;
  // The default lets a table row stop after result; the runner tests for null before calling it.
  std::function<void(const Out& o)> check = nullptr;
};

// Takes the length explicitly, so NUL bytes inside a field are kept and compared instead of ending
// the string.
std::string at(const Out& o, size_t off, size_t n) { return std::string(reinterpret_cast<const char*>(o.buf) + off, n); }
// Copies the bytes out in host order, since a field in buf is not an int32_t object that could be
// read through a cast pointer.
int32_t i32_at(const Out& o, size_t off) {
  int32_t v;
  std::memcpy(&v, o.buf + off, 4);
  return v;
}
std::string fill(size_t n, char c) { return std::string(n, c); }

// ---- Record layouts of the list replies: (offset, width, kind) in the order they travel.
struct F {
  // Position inside the caller's record. The position in the reply follows from the order of the
  // entries in Layout::wire, and the two often differ.
  int off;
  // Bytes taken in the record; 4 for kind 'i' and 24 for kind 't', which is six int32 values.
  int width;
  char kind;  // 'r' raw bytes, 'i' int32, 't' time record
};
// Maps a record as it travels to the record as the caller sees it. Offsets up to part_size that no
// wire entry covers are filler, and expect_record requires them to be zero.
struct Layout {
  const char* what;
  int part_size;  // the record's size without the link, as the catalogue gives it
  std::vector<F> wire;
};

// The texts end at 130 + 500 = 630 and the first number sits at 632, so bytes 630 and 631 are
// filler.
const Layout kLun{"lun", 648, {{0, 80, 'r'}, {80, 50, 'r'}, {130, 500, 'r'}, {632, 4, 'i'}, {636, 4, 'i'}, {640, 4, 'i'}, {644, 4, 'i'}}};
// Wire order and memory order differ widely here: the first field to arrive lands at 60 and the
// one for offset 0 comes third. Bytes 50, 51, 110 and 111 are filler in front of numbers.
const Layout kDvr{"dvr", 1140, {{60, 50, 'r'}, {25, 25, 'r'}, {0, 25, 'r'}, {116, 1024, 'r'}, {56, 4, 'i'}, {52, 4, 'i'}, {112, 4, 'i'}}};
// The texts end at 125, which leaves bytes 125 to 127 as filler before the number at 128.
const Layout kEmail{"email", 132, {{0, 100, 'r'}, {100, 25, 'r'}, {128, 4, 'i'}}};
const Layout kSnmpManager{"snmpmanager", 28, {{0, 20, 'r'}, {20, 4, 'i'}, {24, 4, 'i'}}};
// Shared by get_harddisk and get_hotspare, so a change here affects both commands. The name at
// offset 0 travels second, and bytes 478 and 479 are filler.
const Layout kDisk{"disk", 484, {{30, 32, 'r'}, {0, 30, 'r'}, {222, 256, 'r'}, {62, 10, 'r'}, {72, 50, 'r'}, {122, 100, 'r'}, {480, 4, 'i'}}};
// Both numbers travel after all the texts, although one of them opens the record at offset 0.
const Layout kRaid{"raid", 220, {{4, 80, 'r'}, {84, 32, 'r'}, {136, 80, 'r'}, {116, 20, 'r'}, {0, 4, 'i'}, {216, 4, 'i'}}};
// The last text ends at 74, so the record carries two filler bytes at its tail to reach 76.
const Layout kHardRaid{"hard raid", 76, {{0, 4, 'i'}, {4, 20, 'r'}, {24, 50, 'r'}}};
// The number at 196 travels before the one at 192. Both are four bytes wide, so only their values
// reveal a swap.
const Layout kPv{"pv", 280, {{0, 32, 'r'}, {32, 80, 'r'}, {112, 80, 'r'}, {200, 80, 'r'}, {196, 4, 'i'}, {192, 4, 'i'}}};
// The 80 bytes at 644 arrive before the three numbers that precede them in memory. Bytes 630 and
// 631 are filler.
const Layout kSnapshot{"snapshot", 724,
                       {{0, 80, 'r'}, {80, 50, 'r'}, {130, 500, 'r'}, {644, 80, 'r'}, {632, 4, 'i'}, {636, 4, 'i'}, {640, 4, 'i'}}};
const Layout kSchedule{"snapshot schedule", 740, {{0, 80, 'r'}, {80, 64, 'r'}, {144, 64, 'r'}, {208, 20, 'r'}, {228, 512, 'r'}}};
// The three numbers travel in the order 448, 184, 444, and the three 128-byte texts run from the
// highest offset to the lowest. The fields cover all 452 bytes, so there is no filler.
const Layout kNasdisk{"nasdisk", 452,
                      {{25, 25, 'r'}, {0, 25, 'r'}, {316, 128, 'r'}, {188, 128, 'r'}, {50, 128, 'r'}, {178, 6, 'r'}, {448, 4, 'i'},
                       {184, 4, 'i'}, {444, 4, 'i'}}};
// The number at 184 travels after all four texts, although it lies between the second and the
// third in memory. Each time record fills 24 bytes, 372 to 395 and 396 to 419.
const Layout kRsync{"rsync schedule", 420,
                    {{0, 56, 'r'}, {56, 128, 'r'}, {188, 128, 'r'}, {316, 56, 'r'}, {184, 4, 'i'}, {372, 24, 't'}, {396, 24, 't'}}};

// Record k's field j: raw bytes 'a'+j led by the record's digit; numbers 1000k + j.
void put_record(Bytes& b, const Layout& l, int k) {
  // Each field gets content that depends on both k and j, so swapped fields and swapped records
  // both show up even when the widths are equal. Record 1, field 2 is '1' followed by 'c's if raw,
  // or 1002 if a number.
  for (size_t j = 0; j < l.wire.size(); ++j) {
    const F& f = l.wire[j];
    // In a time record the six values count up from here. For record 1 of the rsync layout the two
    // times are 1005 to 1010 and 1006 to 1011, so exchanging them is still noticed.
    const int v = 1000 * k + static_cast<int>(j);
    if (f.kind == 'i') b.i32(v);
    if (f.kind == 't')
      for (int t = 0; t < 6; ++t) b.i32(v + t);
    // The record number is written as a single digit, so k must stay below 10.
    if (f.kind == 'r') b.raw(std::string(1, char('0' + k)) + fill(static_cast<size_t>(f.width - 1), char('a' + j)));
  }
}
// count is what the reply announces and sent is how many records really follow. Keeping them apart
// lets a test announce INT_MAX while sending two. The leading 0 accepts the token; a refusal puts
// -10 there instead.
Bytes list_reply(const Layout& l, int count, int sent) {
  Bytes b = be(0).i32(count);
  for (int k = 0; k < sent; ++k) put_record(b, l, k);
  return b;
}
// Record k at rec holds what put_record sent; every byte outside the fields is zero.
void expect_record(const Layout& l, const uint8_t* rec, int k, const char* what) {
  // One flag per byte of the record without its link. The link, and any padding in front of it,
  // lies beyond part_size and is left to the callers of this function.
  std::vector<bool> covered(static_cast<size_t>(l.part_size), false);
  for (size_t j = 0; j < l.wire.size(); ++j) {
    const F& f = l.wire[j];
    const int v = 1000 * k + static_cast<int>(j);
    // Marked before the content is compared, so whatever remains unmarked at the end is filler.
    for (int b = 0; b < f.width; ++b) covered[static_cast<size_t>(f.off + b)] = true;
    if (f.kind == 'r') {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec) + f.off, static_cast<size_t>(f.width)),
                std::string(1, char('0' + k)) + fill(static_cast<size_t>(f.width - 1), char('a' + j)))
          << what << " record " << k << " field at " << f.off;
    } else {
      // A time record is compared as six consecutive int32 values and a plain number as one.
      for (int t = 0; t < (f.kind == 't' ? 6 : 1); ++t) {
        int32_t got;
        std::memcpy(&got, rec + f.off + 4 * t, 4);
        EXPECT_EQ(got, v + t) << what << " record " << k << " field at " << f.off;
      }
    }
  }
  // Needs a record whose buffer was prefilled with something other than zero, otherwise filler the
  // library never cleared would pass unnoticed.
  for (int b = 0; b < l.part_size; ++b)
    if (!covered[static_cast<size_t>(b)]) {
      // An example is byte 630 of a lun record, which no field covers: it must have changed from
      // 0xEE to 0.
      EXPECT_EQ(rec[b], 0) << what << " filler byte " << b;
    }
}

// ---- The list getters, with their record type's size from the header.
struct ListGetter {
  const char* name;
  // Arguments are the session id, the buffer and its length in bytes. The length is read as the
  // room available and written back when more is needed.
  int (*get)(int, void*, int*);
  int32_t cmd;
  const Layout* layout;
  // Distance from one record to the next in the caller's buffer. It includes the link and any
  // padding, so it is larger than the layout's part_size.
  size_t size;       // sizeof the record type
  // Where each record holds the pointer to its successor, which the library fills in and which
  // never travels.
  size_t link;       // offsetof its link
};
// Drives the list tests: a getter added here is covered by the two-record case as well as by the
// length test. The record type in a row must match its layout, because size and link come from the
// header while the offsets come from the Layout.
const ListGetter kLists[] = {
    {"get_dvr", qzclient_get_dvr, 42, &kDvr, sizeof(qzclient_dvr_record), offsetof(qzclient_dvr_record, link)},
    {"get_email", qzclient_get_email, 43, &kEmail, sizeof(qzclient_email_record), offsetof(qzclient_email_record, link)},
    {"get_lun", qzclient_get_lun, 46, &kLun, sizeof(qzclient_lun_record), offsetof(qzclient_lun_record, link)},
    {"get_snmpmanager", qzclient_get_snmpmanager, 192, &kSnmpManager, sizeof(qzclient_snmpmanager_record),
     offsetof(qzclient_snmpmanager_record, link)},
    {"get_harddisk", qzclient_get_harddisk, 88, &kDisk, sizeof(qzclient_disk_record), offsetof(qzclient_disk_record, link)},
    {"get_raid", qzclient_get_raid, 89, &kRaid, sizeof(qzclient_raid_record), offsetof(qzclient_raid_record, link)},
    {"get_hotspare", qzclient_get_hotspare, 90, &kDisk, sizeof(qzclient_disk_record), offsetof(qzclient_disk_record, link)},
    {"get_pv", qzclient_get_pv, 91, &kPv, sizeof(qzclient_pv_record), offsetof(qzclient_pv_record, link)},
    {"get_snapshot_info", qzclient_get_snapshot_info, 98, &kSnapshot, sizeof(qzclient_snapshot_record),
     offsetof(qzclient_snapshot_record, link)},
    {"get_snapshot_schedule", qzclient_get_snapshot_schedule, 99, &kSchedule, sizeof(qzclient_snapshot_schedule_record),
     offsetof(qzclient_snapshot_schedule_record, link)},
    {"get_hard_raid", qzclient_get_hard_raid, 222, &kHardRaid, sizeof(qzclient_hard_raid_record),
     offsetof(qzclient_hard_raid_record, link)},
    {"get_nasdisk", qzclient_get_nasdisk, 146, &kNasdisk, sizeof(qzclient_nasdisk_record), offsetof(qzclient_nasdisk_record, link)},
    {"rsync_get_schedule", qzclient_rsync_get_schedule, 149, &kRsync, sizeof(qzclient_rsync_schedule_record),
     offsetof(qzclient_rsync_schedule_record, link)},
};

// The shape of most replies: 0 to accept the token, then the number the export returns.
Bytes plain_reply(int result) { return be(0).i32(result); }

// Every export of the three catalogues once, as the catalogue lines give it.
std::vector<Case> all_cases() {
  // Static because the lambdas below name them without capturing, and because those lambdas run
  // after this function has returned. All twelve values are different, so a misplaced part of a
  // time is visible.
  static const qztime t1{2021, 3, 4, 5, 6, 7}, t2{2022, 8, 9, 10, 11, 12};
  // Marked at both ends, 'K' first and 'Z' last, so a block that is shifted or cut short no longer
  // matches the expected request.
  static const std::string block512 = [] {
    std::string s(512, 'k');
    s[0] = 'K';
    s[511] = 'Z';
    return s;
  }();
  // The six int32 values a time takes on the wire, in the same order as the members that
  // initialise t1.
  const Bytes time1 = Bytes().i32(2021).i32(3).i32(4).i32(5).i32(6).i32(7);
  const Bytes time2 = Bytes().i32(2022).i32(8).i32(9).i32(10).i32(11).i32(12);
  // Appends b to a copy of a, so calls can be nested to put two times in the middle of a request.
  auto with = [](Bytes a, const Bytes& b) {
    a.v.insert(a.v.end(), b.v.begin(), b.v.end());
    return a;
  };
  // Results mostly repeat the command number, so a fixed return value would fail. Requests record
  // the wire order, not the argument order: create_dvr sends its second argument last. The
  // snapshot schedule name is a fixed 80-byte field, so "nightly" is followed by 73 zeros and a
  // name of 100 is cut to 80. An empty text travels as a bare length of 0.
  std::vector<Case> c = {
      // Volumes, e-mail, SNMP.
      {"add_array", [](int id, Out&) { return qzclient_add_array(id, "md1", "sdb sdc"); }, 4, Bytes().str("md1").str("sdb sdc"), plain_reply(-4), -4},
      {"add_email", [](int id, Out&) { return qzclient_add_email(id, "a@b.c", "ops", 3); }, 5, Bytes().str("a@b.c").str("ops").i32(3), plain_reply(0), 0},
      {"clear_email", [](int id, Out&) { return qzclient_clear_email(id); }, 7, Bytes(), plain_reply(7), 7},
      {"clone_lun", [](int id, Out&) { return qzclient_clone_lun(id, 2, -9); }, 9, Bytes().i32(2).i32(-9), plain_reply(-9), -9},
      {"create_dvr a2 last", [](int id, Out&) { return qzclient_create_dvr(id, "v2", 3, 4, "v5", "v6"); }, 10,
       Bytes().i32(3).i32(4).str("v5").str("v6").str("v2"), plain_reply(10), 10},
      {"modify_dvr", [](int id, Out&) { return qzclient_modify_dvr(id, "a", "bb", "ccc"); }, 11, Bytes().str("a").str("bb").str("ccc"), plain_reply(11), 11},
      {"create_lun", [](int id, Out&) { return qzclient_create_lun(id, "lun0", 100, 2, "vg0"); }, 13,
       Bytes().str("lun0").i32(100).i32(2).str("vg0"), plain_reply(13), 13},
      {"create_nas", [](int id, Out&) { return qzclient_create_nas(id, 500); }, 14, Bytes().i32(500), plain_reply(14), 14},
      {"create_worm", [](int id, Out&) { return qzclient_create_worm(id, 600); }, 15, Bytes().i32(600), plain_reply(15), 15},
      {"delete_dvr", [](int id, Out&) { return qzclient_delete_dvr(id, "v1"); }, 16, Bytes().str("v1"), plain_reply(16), 16},
      {"delete_email", [](int id, Out&) { return qzclient_delete_email(id, "a@b.c", "ops", 1); }, 17, Bytes().str("a@b.c").str("ops").i32(1), plain_reply(17), 17},
      {"delete_lun", [](int id, Out&) { return qzclient_delete_lun(id, "lun0"); }, 18, Bytes().str("lun0"), plain_reply(18), 18},
      {"delete_nas", [](int id, Out&) { return qzclient_delete_nas(id, 1); }, 19, Bytes().i32(1), plain_reply(19), 19},
      {"delete_vg", [](int id, Out&) { return qzclient_delete_vg(id); }, 20, Bytes(), plain_reply(20), 20},
      {"delete_worm", [](int id, Out&) { return qzclient_delete_worm(id, 2); }, 21, Bytes().i32(2), plain_reply(21), 21},
      {"expand_lun", [](int id, Out&) { return qzclient_expand_lun(id, 5, 6, "lun0"); }, 22, Bytes().i32(5).i32(6).str("lun0"), plain_reply(22), 22},
      {"rename_lun", [](int id, Out&) { return qzclient_rename_lun(id, "old", "new"); }, 27, Bytes().str("old").str("new"), plain_reply(27), 27},
      {"test_email empty text", [](int id, Out&) { return qzclient_test_email(id, ""); }, 37, Bytes().i32(0), plain_reply(37), 37},
      {"rebuild_dvr", [](int id, Out&) { return qzclient_rebuild_dvr(id, "v1"); }, 103, Bytes().str("v1"), plain_reply(103), 103},
      {"set_snmp", [](int id, Out&) { return qzclient_set_snmp(id, "1", "22", "333", "4", "5"); }, 174,
       Bytes().str("1").str("22").str("333").str("4").str("5"), plain_reply(0), 0},
      {"get_snmp", [](int id, Out& o) { return qzclient_get_snmp(id, o.buf); }, 175, Bytes(),
       be(0).i32(0).raw(fill(256, 'b')).raw(fill(256, 'e')).raw(fill(256, 'd')).raw(fill(256, 'c')).raw(fill(256, 'a')), 0,
       [](const Out& o) {
         // The reply carries the blocks as b, e, d, c, a while the buffer must read a to e, so
         // these five checks pin down where each arriving block goes.
         EXPECT_EQ(at(o, 0, 256), fill(256, 'a'));
         EXPECT_EQ(at(o, 256, 256), fill(256, 'b'));
         EXPECT_EQ(at(o, 512, 256), fill(256, 'c'));
         EXPECT_EQ(at(o, 768, 256), fill(256, 'd'));
         EXPECT_EQ(at(o, 1024, 256), fill(256, 'e'));
         // Five blocks of 256 bytes end at 1280, so this is the first byte past the output.
         EXPECT_EQ(o.buf[1280], kUntouched);
       }},
      {"get_snmp failed reads nothing", [](int id, Out& o) { return qzclient_get_snmp(id, o.buf); }, 175, Bytes(),
       be(0).i32(-5).raw(fill(256, 'b')), -5, [](const Out& o) { EXPECT_EQ(o.buf[0], kUntouched); }},
      {"check_pvname", [](int id, Out&) { return qzclient_check_pvname(id, "pv0"); }, 182, Bytes().str("pv0"), plain_reply(1), 1},
      {"delete_pv", [](int id, Out&) { return qzclient_delete_pv(id, "pv0"); }, 186, Bytes().str("pv0"), plain_reply(186), 186},
      {"add_snmpmanager", [](int id, Out&) { return qzclient_add_snmpmanager(id, "10.0.0.9", 162, 2); }, 189,
       Bytes().str("10.0.0.9").i32(162).i32(2), plain_reply(189), 189},
      {"clear_snmpmanager", [](int id, Out&) { return qzclient_clear_snmpmanager(id); }, 190, Bytes(), plain_reply(190), 190},
      {"delete_snmpmanager", [](int id, Out&) { return qzclient_delete_snmpmanager(id, "10.0.0.9", 162, 2); }, 191,
       Bytes().str("10.0.0.9").i32(162).i32(2), plain_reply(191), 191},
      {"test_snmptrap", [](int id, Out&) { return qzclient_test_snmptrap(id, "10.0.0.9", 162); }, 193, Bytes().str("10.0.0.9").i32(162), plain_reply(193), 193},
      // Arrays, disks, snapshots.
      {"create_array", [](int id, Out&) { return qzclient_create_array(id, "md0", "5", "sda sdb sdc", 64, 1); }, 82,
       Bytes().str("md0").str("5").str("sda sdb sdc").i32(64).i32(1), plain_reply(82), 82},
      {"rebuild_array", [](int id, Out&) { return qzclient_rebuild_array(id, "md0", "sdd"); }, 83, Bytes().str("md0").str("sdd"), plain_reply(83), 83},
      {"delete_array", [](int id, Out&) { return qzclient_delete_array(id, "md0"); }, 84, Bytes().str("md0"), plain_reply(-84), -84},
      {"add_spare", [](int id, Out&) { return qzclient_add_spare(id, "md0", "sde"); }, 85, Bytes().str("md0").str("sde"), plain_reply(85), 85},
      {"delete_hotspare", [](int id, Out&) { return qzclient_delete_hotspare(id, "sde"); }, 86, Bytes().str("sde"), plain_reply(86), 86},
      {"verify_array", [](int id, Out&) { return qzclient_verify_array(id, "md0", 1); }, 87, Bytes().str("md0").i32(1), plain_reply(87), 87},
      {"open_iscsi_snapshot", [](int id, Out&) { return qzclient_open_iscsi_snapshot(id, 7, "snap", "lun0", 8, "iqn"); }, 92,
       Bytes().i32(7).str("snap").str("lun0").i32(8).str("iqn"), plain_reply(92), 92},
      {"open_nas_snapshot", [](int id, Out&) { return qzclient_open_nas_snapshot(id, "snap"); }, 93, Bytes().str("snap"), plain_reply(93), 93},
      {"delete_snapshot", [](int id, Out&) { return qzclient_delete_snapshot(id, "snap"); }, 94, Bytes().str("snap"), plain_reply(94), 94},
      {"create_snapshot", [](int id, Out&) { return qzclient_create_snapshot(id, "s", "lun0", "vg0", 10, 20); }, 95,
       Bytes().str("s").str("lun0").str("vg0").i32(10).i32(20), plain_reply(95), 95},
      {"close_nas_snapshot", [](int id, Out&) { return qzclient_close_nas_snapshot(id, "snap"); }, 96, Bytes().str("snap"), plain_reply(96), 96},
      {"close_iscsi_snapshot", [](int id, Out&) { return qzclient_close_iscsi_snapshot(id, 7); }, 97, Bytes().i32(7), plain_reply(97), 97},
      {"create_snapshot_schedule", [](int id, Out&) { return qzclient_create_snapshot_schedule(id, "nightly", "lun0", &t1, &t2, block512.data()); },
       100, with(with(Bytes().raw("nightly").zeros(73).str("lun0"), time1), time2).raw(block512), plain_reply(100), 100},
      {"create_snapshot_schedule long name cut to 80 bytes",
       [](int id, Out&) { return qzclient_create_snapshot_schedule(id, std::string(100, 'n').c_str(), "", &t1, &t2, block512.data()); },
       100, with(with(Bytes().raw(fill(80, 'n')).i32(0), time1), time2).raw(block512), plain_reply(0), 0},
      {"delete_snapshot_schedule", [](int id, Out&) { return qzclient_delete_snapshot_schedule(id, "nightly"); }, 101, Bytes().str("nightly"), plain_reply(101), 101},
      {"initdisk", [](int id, Out&) { return qzclient_initdisk(id, "sdf"); }, 104, Bytes().str("sdf"), plain_reply(104), 104},
      {"change_schedule_status", [](int id, Out&) { return qzclient_change_schedule_status(id, "nightly", 0); }, 187,
       Bytes().str("nightly").i32(0), plain_reply(187), 187},
      // NAS disks, shares, file services.
      {"set_cifs_security", [](int id, Out&) { return qzclient_set_cifs_security(id, 2); }, 105, Bytes().i32(2), plain_reply(105), 105},
      {"get_cifs_security", [](int id, Out&) { return qzclient_get_cifs_security(id); }, 106, Bytes(), plain_reply(3), 3},
      {"set_cifs_readonly", [](int id, Out&) { return qzclient_set_cifs_readonly(id, 1, "share"); }, 107, Bytes().i32(1).str("share"), plain_reply(107), 107},
      {"get_cifs_readonly fills even on failure", [](int id, Out& o) { return qzclient_get_cifs_readonly(id, "share", o.buf); }, 108,
       Bytes().str("share"), be(0).i32(-2).raw(fill(30, 'r')), -2,
       [](const Out& o) { EXPECT_EQ(at(o, 0, 30), fill(30, 'r')); EXPECT_EQ(o.buf[30], kUntouched); }},
      {"rename_nasdisk", [](int id, Out&) { return qzclient_rename_nasdisk(id, "vg", "old", "new"); }, 109, Bytes().str("vg").str("old").str("new"), plain_reply(109), 109},
      {"add_nasdisk", [](int id, Out&) { return qzclient_add_nasdisk(id, "vg", "d1"); }, 110, Bytes().str("vg").str("d1"), plain_reply(110), 110},
      {"delete_cifs", [](int id, Out&) { return qzclient_delete_cifs(id, "s1"); }, 111, Bytes().str("s1"), plain_reply(111), 111},
      {"delete_nfs", [](int id, Out&) { return qzclient_delete_nfs(id, "s1"); }, 112, Bytes().str("s1"), plain_reply(112), 112},
      {"delete_ftp", [](int id, Out&) { return qzclient_delete_ftp(id, "s1"); }, 113, Bytes().str("s1"), plain_reply(113), 113},
      {"delete_afp", [](int id, Out&) { return qzclient_delete_afp(id, "s1"); }, 114, Bytes().str("s1"), plain_reply(114), 114},
      {"delete_http", [](int id, Out&) { return qzclient_delete_http(id, "s1"); }, 115, Bytes().str("s1"), plain_reply(115), 115},
      {"delete_rsync", [](int id, Out&) { return qzclient_delete_rsync(id, "s1"); }, 116, Bytes().str("s1"), plain_reply(116), 116},
      {"delete_nasdisk", [](int id, Out&) { return qzclient_delete_nasdisk(id, "vg", "d1"); }, 117, Bytes().str("vg").str("d1"), plain_reply(117), 117},
      {"add_cifs", [](int id, Out&) { return qzclient_add_cifs(id, "s1", 1); }, 118, Bytes().str("s1").i32(1), plain_reply(118), 118},
      {"add_nfs", [](int id, Out&) { return qzclient_add_nfs(id, "s1"); }, 119, Bytes().str("s1"), plain_reply(119), 119},
      {"add_afp", [](int id, Out&) { return qzclient_add_afp(id, "s1"); }, 121, Bytes().str("s1"), plain_reply(121), 121},
      {"add_rsync", [](int id, Out&) { return qzclient_add_rsync(id, "s1"); }, 123, Bytes().str("s1"), plain_reply(123), 123},
      {"connect_ads", [](int id, Out&) { return qzclient_connect_ads(id, "dom", "adm", "pw"); }, 124, Bytes().str("dom").str("adm").str("pw"), plain_reply(124), 124},
      {"get_adsconf", [](int id, Out& o) { return qzclient_get_adsconf(id, o.buf); }, 125, Bytes(),
       be(0).i32(2).raw(fill(256, 'x')).raw(fill(256, 'y')), 2,
       [](const Out& o) { EXPECT_EQ(at(o, 256, 256), fill(256, 'y')); EXPECT_EQ(o.buf[512], kUntouched); }},
      {"get_adsconf none", [](int id, Out& o) { return qzclient_get_adsconf(id, o.buf); }, 125, Bytes(), be(0).i32(0), 0,
       [](const Out& o) { EXPECT_EQ(o.buf[0], kUntouched); }},
      {"get_adsconf beyond its maximum", [](int id, Out& o) { return qzclient_get_adsconf(id, o.buf); }, 125, Bytes(),
       [] { Bytes b = be(0).i32(QZ_ADSCONF_MAX + 3); for (int i = 0; i < QZ_ADSCONF_MAX + 3; ++i) b.raw(fill(256, char('A' + i % 26))); return b; }(),
       QZ_ADSCONF_MAX, [](const Out& o) {
         // The device announces and sends three entries more than the maximum. Entry i is filled
         // with the letter 'A' + i % 26, so the first byte of the last slot proves that entry
         // QZ_ADSCONF_MAX - 1 is there and not one of the surplus entries.
         EXPECT_EQ(o.buf[(QZ_ADSCONF_MAX - 1) * 256], 'A' + (QZ_ADSCONF_MAX - 1) % 26);
         // The surplus entries must not reach the buffer; a caller provides room for the maximum
         // only.
         EXPECT_EQ(o.buf[QZ_ADSCONF_MAX * 256], kUntouched);
       }},
      {"samba_set_title", [](int id, Out&) { return qzclient_samba_set_title(id, "t", "n", "w"); }, 139, Bytes().str("t").str("n").str("w"), plain_reply(139), 139},
      {"samba_set_netbios", [](int id, Out&) { return qzclient_samba_set_netbios(id, "NB"); }, 140, Bytes().str("NB"), plain_reply(140), 140},
      {"samba_set_workgroup", [](int id, Out&) { return qzclient_samba_set_workgroup(id, "WG"); }, 141, Bytes().str("WG"), plain_reply(141), 141},
      {"rsync_addschedule", [](int id, Out&) { return qzclient_rsync_addschedule(id, "job", "/src", 3, "host", "/dst", &t1, &t2, 9); }, 142,
       with(with(Bytes().str("job").str("/src").i32(3).str("host").str("/dst"), time1), time2).i32(9), plain_reply(142), 142},
      {"rsync_deleteschedule", [](int id, Out&) { return qzclient_rsync_deleteschedule(id, "job"); }, 143, Bytes().str("job"), plain_reply(143), 143},
      {"set_nfsmap", [](int id, Out&) { return qzclient_set_nfsmap(id, "s1", "root", "nobody", 4); }, 144,
       Bytes().str("s1").str("root").str("nobody").i32(4), plain_reply(144), 144},
      {"get_nfsmap", [](int id, Out& o) { return qzclient_get_nfsmap(id, o.buf, "s1"); }, 145, Bytes().str("s1"),
       be(0).i32(0).raw(fill(128, 'u')).raw(fill(128, 'v')).i32(65534), 0, [](const Out& o) {
         // On success the output is two 128-byte texts and a number at 256, 260 bytes in all. With
         // a result of -1 the next case expects none of it to be written.
         EXPECT_EQ(at(o, 0, 128), fill(128, 'u'));
         EXPECT_EQ(at(o, 128, 128), fill(128, 'v'));
         EXPECT_EQ(i32_at(o, 256), 65534);
         EXPECT_EQ(o.buf[260], kUntouched);
       }},
      {"get_nfsmap failed", [](int id, Out& o) { return qzclient_get_nfsmap(id, o.buf, "s1"); }, 145, Bytes().str("s1"),
       be(0).i32(-1).raw(fill(128, 'u')), -1, [](const Out& o) { EXPECT_EQ(o.buf[0], kUntouched); }},
      {"getone_nasdisk", [](int id, Out& o) { return qzclient_getone_nasdisk(id, "d1", o.buf); }, 147, Bytes().str("d1"),
       be(0).i32(0).raw(fill(25, 'd')).i32(1).i32(2).i32(3), 0, [](const Out& o) {
         EXPECT_EQ(at(o, 0, 25), fill(25, 'd'));
         // Unlike the list getters, this one writes just its fields: the name takes bytes 0 to 24
         // and the gap up to 180 keeps the caller's content.
         EXPECT_EQ(o.buf[25], kUntouched) << "not zeroed first";
         EXPECT_EQ(i32_at(o, 180), 1);
         EXPECT_EQ(i32_at(o, 184), 2);
         EXPECT_EQ(i32_at(o, 188), 3);
         // The last number occupies 188 to 191, so the output ends here.
         EXPECT_EQ(o.buf[192], kUntouched);
       }},
      {"getone_rsyncschedule", [](int id, Out& o) { return qzclient_getone_rsyncschedule(id, "job", o.buf); }, 150, Bytes().str("job"),
       with(with(be(0).i32(0).raw(fill(56, 'j')).raw(fill(128, 's')).raw(fill(128, 'h')).i32(77).i32(42), time1), time2), 0,
       [](const Out& o) {
         // The buffer follows the rsync schedule layout, but the reply has both 128-byte texts in
         // front of the number 77, which then belongs between them at 184.
         EXPECT_EQ(at(o, 0, 56), fill(56, 'j'));
         EXPECT_EQ(at(o, 56, 128), fill(128, 's'));
         EXPECT_EQ(i32_at(o, 184), 77);
         EXPECT_EQ(at(o, 188, 128), fill(128, 'h'));
         // The reply holds the number 42, which is stored as decimal text with a terminator. The
         // fourth byte shows that the rest of the 56-byte field is not cleared. The explicit
         // length of 3 keeps the NUL in the expected string.
         EXPECT_EQ(at(o, 316, 4), std::string("42\0", 3) + char(kUntouched));
         // Only the first and last value of each time are checked: 372 + 20 = 392 for the first
         // and 396 + 20 = 416 for the second.
         EXPECT_EQ(i32_at(o, 372), 2021);
         EXPECT_EQ(i32_at(o, 392), 7);
         EXPECT_EQ(i32_at(o, 396), 2022);
         EXPECT_EQ(i32_at(o, 416), 12);
         EXPECT_EQ(o.buf[420], kUntouched);
       }},
      {"getone_rsyncschedule negative number", [](int id, Out& o) { return qzclient_getone_rsyncschedule(id, "job", o.buf); }, 150,
       Bytes().str("job"), with(with(be(0).i32(0).raw(fill(312, 'j')).i32(77).i32(-7), time1), time2), 0,
       [](const Out& o) { EXPECT_EQ(at(o, 316, 3), std::string("-7\0", 3)); }},
      {"get_samba", [](int id, Out& o) { return qzclient_get_samba(id, o.buf); }, 152, Bytes(),
       be(0).i32(0).raw(fill(256, '1')).raw(fill(256, '2')).raw(fill(256, '3')), 0,
       [](const Out& o) { EXPECT_EQ(at(o, 512, 256), fill(256, '3')); EXPECT_EQ(o.buf[768], kUntouched); }},
      {"get_nascapacity second value into the third element", [](int id, Out& o) { return qzclient_get_nascapacity(id, o.p); }, 153, Bytes(),
       be(0).i32(0).i32(10).i32(20).i32(30), 0, [](const Out& o) {
         // The reply carries 10, 20, 30. The second value goes to p[2] and the third to p[1], so
         // the caller sees 10, 30, 20.
         EXPECT_EQ(o.p[0], 10);
         EXPECT_EQ(o.p[1], 30);
         EXPECT_EQ(o.p[2], 20);
         // The runner fills p with 0xFF bytes, which reads as -1; the fourth element must keep it.
         EXPECT_EQ(o.p[3], -1);
       }},
      {"set_rsync_readonly", [](int id, Out&) { return qzclient_set_rsync_readonly(id, 1, "r1"); }, 154, Bytes().i32(1).str("r1"), plain_reply(154), 154},
      {"get_rsync_readonly", [](int id, Out&) { return qzclient_get_rsync_readonly(id, "r1"); }, 155, Bytes().str("r1"), plain_reply(0), 0},
      {"get_rsync_readonly device closes at once", [](int id, Out&) { return qzclient_get_rsync_readonly(id, "r1"); }, 155, Bytes().str("r1"), Bytes(), 2},
      {"get_nascapacity_ex", [](int id, Out&) { return qzclient_get_nascapacity_ex(id, "s1"); }, 274, Bytes().str("s1"), be(0).i32(0).i32(500), 500},
      {"get_nascapacity_ex failed", [](int id, Out&) { return qzclient_get_nascapacity_ex(id, "s1"); }, 274, Bytes().str("s1"), be(0).i32(-3).i32(500), -3},
      {"get_sharecifs_readonly", [](int id, Out&) { return qzclient_get_sharecifs_readonly(id, "s1"); }, 513, Bytes().str("s1"), plain_reply(1), 1},
  };
  // Each list getter with room for two records and two sent.
  for (const ListGetter& g : kLists) {
    // The expected request body is the number 2: the getter sends how many whole records fit into
    // the buffer, not its length in bytes.
    c.push_back({g.name, [g](int id, Out& o) {
                   int len = static_cast<int>(2 * g.size);
                   const int r = g.get(id, o.buf, &len);
                   // When everything fits, the length is left as the caller gave it.
                   EXPECT_EQ(len, static_cast<int>(2 * g.size)) << g.name;
                   return r;
                 },
                 g.cmd, Bytes().i32(2), list_reply(*g.layout, 2, 2), 2, [g](const Out& o) {
                   // Record 1 is looked for at g.size, not at part_size, which catches a library
                   // that packs records without room for the link.
                   expect_record(*g.layout, o.buf, 0, g.name);
                   expect_record(*g.layout, o.buf + g.size, 1, g.name);
                   const void* link0;
                   // Copied out because Out gives buf no alignment suitable for a pointer.
                   std::memcpy(&link0, o.buf + g.link, sizeof link0);
                   // Links point into the caller's own buffer, from each record to the one right
                   // behind it.
                   EXPECT_EQ(link0, o.buf + g.size) << g.name;
                   const void* link1;
                   std::memcpy(&link1, o.buf + g.size + g.link, sizeof link1);
                   // The last record ends the chain with a null link.
                   EXPECT_EQ(link1, nullptr) << g.name;
                   EXPECT_EQ(o.buf[2 * g.size], kUntouched) << g.name;
                 }});
  }
  return c;
}

class StorageCatalogue : public Library {
 protected:
  // Sets up the device for one call: it checks the complete request, then either replies or
  // closes. Must run after login, since the expected head contains the session's token.
  static void script(fake::FakeAppliance& dev, const Case& c, const std::string& token) {
    Bytes req = head(c.cmd, token);
    req.v.insert(req.v.end(), c.request.v.begin(), c.request.v.end());
    // An empty reply stands for a device that closes without answering; get_rsync_readonly, for
    // one, turns that into the result 2.
    if (c.reply.v.empty())
      dev.on(c.cmd, {Expect(req), Close()});
    else
      dev.on(c.cmd, {Expect(req), Send(c.reply), Drain()});
  }
};

// Uses a new device and session for each case, so no script or session state carries over from one
// row to the next.
TEST_F(StorageCatalogue, EveryExportSendsItsFieldsAndReturnsTheResult) {
  for (const Case& c : all_cases()) {
    fake::FakeAppliance dev;
    // The token contains the command number, so the expected head changes with each command and a
    // token kept from an earlier session would not match.
    const std::string token = std::string("tk-") + std::to_string(c.cmd);
    const int id = login(dev, token);
    ASSERT_GE(id, 0);
    qzclient_EnableKeepSession(id, 0);
    script(dev, c, token);
    Out o;
    // Both fills are needed: the first marks the buffer, the second then gives p the -1 that its
    // guard element is compared with.
    std::memset(&o, kUntouched, sizeof o);
    std::memset(o.p, 0xFF, sizeof o.p);
    EXPECT_EQ(c.call(id, o), c.result) << c.name;
    if (c.check) c.check(o);
    // The device records differing request bytes on its side, so a wrong request can go unnoticed
    // in the return value and has to be asked for here.
    const auto m = dev.mismatches();
    EXPECT_TRUE(m.empty()) << c.name << ": " << m[0];
    // Exactly one connection per call: neither a silent retry nor a result produced without asking
    // the device.
    EXPECT_EQ(dev.count(c.cmd), 1) << c.name;
  }
}

// Gives 1 for a valid session and 0 for one marked invalid. For an id that no longer exists the
// lambda does not run and with_session's own -10 comes back.
int session_valid(int id) {
  return qz::with_session(id, [](qz::Session& s) { return (s.flags & qz::kValid) ? 1 : 0; });
}

// Runs three failures in a fixed order on one session. The rejected token comes last because it
// invalidates the session, after which the refused port could not be tested with the same id.
TEST_F(StorageCatalogue, EveryRowResolvesItsSessionAndHandlesARejectedToken) {
  // Held for the whole test, as only its port number is passed on below.
  const fixtures::BoundPort refusing = fixtures::BoundPort::Refusing();
  const int refused_port = refusing.port();

  // Keyed by command number. It skips further cases of the same command, such as the three for
  // 125, and at the end shows which catalogue rows have no case.
  std::map<int32_t, bool> seen;
  for (const Case& c : all_cases()) {
    if (seen[c.cmd]) continue;  // one run per row
    seen[c.cmd] = true;
    fake::FakeAppliance dev;
    const int id = login(dev, "tok-r");
    ASSERT_GE(id, 0);
    qzclient_EnableKeepSession(id, 0);
    Out o;
    std::memset(&o, kUntouched, sizeof o);

    // An id that was never handed out must give -10 before any connection is made, which the count
    // on the next line confirms.
    EXPECT_EQ(c.call(id + 1000, o), -10) << c.name << ": unknown id";
    EXPECT_EQ(dev.count(c.cmd), 0) << c.name << ": unknown id connects";

    // The login is already done, so only the connection for this call meets the refused port. The
    // device's port has to be restored before the next step.
    qzclient_setServerPort("127.0.0.1", refused_port);
    EXPECT_EQ(c.call(id, o), -101) << c.name << ": refused port";
    qzclient_setServerPort("127.0.0.1", dev.port());

    // The reply is the refusal alone, with no result behind it. The getter must stop there and
    // return -10.
    dev.on(c.cmd, {Expect(head(c.cmd, "tok-r")), Send(be(-10)), Drain()});
    EXPECT_EQ(c.call(id, o), -10) << c.name << ": rejected token";
    // Marked invalid (0), or already freed by a poll round (-10), which frees only invalid ones.
    EXPECT_NE(session_valid(id), 1) << c.name << ": session still valid after -10";
    // One connection in total, from the rejected token; the two earlier calls never reached this
    // device.
    EXPECT_EQ(dev.count(c.cmd), 1) << c.name;
    const auto m = dev.mismatches();
    EXPECT_TRUE(m.empty()) << c.name << ": " << m[0];
  }
  // Every row of the three catalogues has its case above.
  for (auto rows : {qz::volume_rows(), qz::array_rows(), qz::share_rows()})
    for (const auto& x : rows) EXPECT_TRUE(seen.count(x.cmd)) << x.name << " has no case";
}

// Checks the length contract of the list getters. The records that fit are delivered even if the
// list is longer, in which case the result is -11 and the length becomes what the whole list
// needs.
TEST_F(StorageCatalogue, ListGettersDeliverWhatFitsAndReportTheNeededLength) {
  struct Row {
    const char* what;
    int room_bytes;  // the caller's length, in bytes over whole records plus `extra`
    int room;        // whole records the length holds
    int count;       // announced by the device
    int sent;        // records the device sends
    int result;
    long long len_after;  // in records; -1: INT_MAX
  };
  // With room for two of three, the call delivers two records, returns -11 and sets the length to
  // three records. A negative count is returned as it stands and the length stays. For INT_MAX
  // records the needed bytes exceed an int, so the length is held at INT_MAX.
  const Row rows[] = {
      {"no room for three", 0, 0, 3, 3, -11, 3},
      {"room for two of three", 0, 2, 3, 3, -11, 3},
      {"room for exactly three", 0, 3, 3, 3, 3, 3},
      {"length not a multiple of the record size", 17, 2, 2, 2, 2, 2},
      {"count 0 leaves the buffer zeroed", 0, 3, 0, 0, 0, 3},
      {"negative count is the device's error", 0, 1, -6, 0, -6, 1},
      {"hostile count", 0, 1, INT_MAX, 2, -11, -1},
  };
  for (const ListGetter& g : kLists) {
    fake::FakeAppliance dev;
    const int id = login(dev);
    ASSERT_GE(id, 0);
    qzclient_EnableKeepSession(id, 0);
    for (const Row& r : rows)  // queued up front: a command's last script serves every later call
      dev.on(g.cmd, {Expect(head(g.cmd).i32(r.room)), Send(list_reply(*g.layout, r.count, r.sent)), Drain()});
    // Must walk the rows in the same order as the loop that queued the scripts, since the device
    // answers with them one after another.
    for (const Row& r : rows) {
      // room_bytes is slack on top of whole records. For the row with 17, the length is two
      // records plus 17 bytes, and the request must still say 2.
      const int len0 = r.room * static_cast<int>(g.size) + r.room_bytes;
      // One record longer than the length given to the getter, so a write past that length lands
      // in marked memory where the last check finds it.
      std::vector<uint8_t> buf(static_cast<size_t>(len0) + g.size, kUntouched);
      int len = len0;
      EXPECT_EQ(g.get(id, buf.data(), &len), r.result) << g.name << ": " << r.what;
      // The needed length reported with -11 is a whole number of records, while in the other rows
      // the caller's length comes back with its slack: 2 records + 17 for that row. Computed in
      // long long, so the expectation itself cannot overflow.
      const long long want = r.len_after < 0 ? INT_MAX : r.len_after * static_cast<long long>(g.size) + (r.result == -11 ? 0 : r.room_bytes);
      EXPECT_EQ(len, want) << g.name << ": " << r.what;
      // Number of records that should be in the buffer. With -11 it is the smaller of room and
      // sent: 2 for room for two of three, 1 for the INT_MAX count. Otherwise it is the result,
      // with a negative one counted as none.
      const int read = r.result == -11 ? std::min(r.room, r.sent) : std::max(r.result, 0);
      for (int k = 0; k < read; ++k) {
        expect_record(*g.layout, buf.data() + k * g.size, k, g.name);
        const void* link;
        std::memcpy(&link, buf.data() + k * g.size + g.link, sizeof link);
        // The chain ends at the last record delivered, even when the device announced more, so a
        // caller can walk it after -11 too.
        EXPECT_EQ(link, k + 1 < read ? buf.data() + (k + 1) * g.size : nullptr) << g.name << ": " << r.what << " link " << k;
      }
      // All of the given length behind the delivered records must be zero, including slack that is
      // too short for a record.
      for (size_t b = read * g.size; b < static_cast<size_t>(len0); ++b) {
        if (buf[b] != 0) {
          ADD_FAILURE() << g.name << ": " << r.what << ": byte " << b << " not zeroed";
          // One report per buffer is enough; without this a buffer that was not cleared would
          // report every byte.
          break;
        }
      }
      EXPECT_EQ(buf[static_cast<size_t>(len0)], kUntouched) << g.name << ": " << r.what << ": written past the length";
    }
    const auto m = dev.mismatches();
    EXPECT_TRUE(m.empty()) << g.name << ": " << m[0];
  }
}

// Two rules at once: a null pointer or a negative length gives -12, and an unknown session takes
// precedence over it with -10.
TEST_F(StorageCatalogue, MissingArgumentsAreRefusedBeforeConnecting) {
  static const qztime t{2021, 1, 1, 0, 0, 0};
  static const char block[512] = {};
  uint8_t buf[2048];
  int32_t p[3];
  // 100 is an acceptable length, so in the first call the null buffer is the only fault. The
  // negative one is tried both with a buffer and without.
  int len = 100, negative = -1;
  // Each call has a fault in its arguments. The lambdas refer to the locals above, so they can
  // only be used inside this test.
  const std::function<int(int)> calls[] = {
      [&](int id) { return qzclient_get_lun(id, nullptr, &len); },
      [&](int id) { return qzclient_get_raid(id, buf, nullptr); },
      [&](int id) { return qzclient_get_nasdisk(id, buf, &negative); },
      [&](int id) { return qzclient_rsync_get_schedule(id, nullptr, &negative); },
      [&](int id) { return qzclient_set_snmp(id, "a", "b", nullptr, "d", "e"); },
      [&](int id) { return qzclient_get_snmp(id, nullptr); },
      [&](int id) { return qzclient_add_array(id, nullptr, "x"); },
      [&](int id) { return qzclient_create_snapshot_schedule(id, nullptr, "l", &t, &t, block); },
      [&](int id) { return qzclient_create_snapshot_schedule(id, "n", "l", &t, nullptr, block); },
      [&](int id) { return qzclient_create_snapshot_schedule(id, "n", "l", &t, &t, nullptr); },
      [&](int id) { return qzclient_getone_nasdisk(id, nullptr, buf); },
      [&](int id) { return qzclient_getone_rsyncschedule(id, "j", nullptr); },
      [&](int id) { return qzclient_get_samba(id, nullptr); },
      [&](int id) { return qzclient_get_nascapacity(id, nullptr); },
      [&](int id) { return qzclient_get_cifs_readonly(id, "s", nullptr); },
      [&](int id) { return qzclient_get_adsconf(id, nullptr); },
      [&](int id) { return qzclient_get_nfsmap(id, nullptr, "s"); },
      [&](int id) { return qzclient_get_nfsmap(id, buf, nullptr); },
      [&](int id) { return qzclient_rsync_addschedule(id, "a", "b", 1, "c", "d", &t, nullptr, 2); },
  };
  fake::FakeAppliance dev;
  const int id = login(dev);
  ASSERT_GE(id, 0);
  qzclient_EnableKeepSession(id, 0);
  int i = 0;
  for (const auto& f : calls) {
    // The same faulty arguments with an unknown id, which shows the order of the two checks.
    EXPECT_EQ(f(id + 1000), -10) << "call " << i << ": the session is checked first";
    EXPECT_EQ(f(id), -12) << "call " << i;
    ++i;
  }
  (void)p;
  // Neither round of calls may open a connection, so the login is all the device has served.
  EXPECT_EQ(dev.served().size(), 1u) << "only the login connected";
}

// Shows when get_nfsmap resets the last-error word: not when the id is unknown, but once the
// session is found and the device has been contacted, even if the device reports a failure.
TEST_F(StorageCatalogue, NfsMapClearsTheLastErrorAfterItsConnectAttempt) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  ASSERT_GE(id, 0);
  qzclient_EnableKeepSession(id, 0);
  // Exactly the size of a successful answer: two texts of 128 bytes and one number.
  uint8_t buf[260];
  // A failing result is chosen on purpose, so the cleared word cannot be explained by the call
  // having succeeded.
  dev.on(145, {Expect(head(145).str("s")), Send(be(0).i32(-4)), Drain()});
  qzclient_alllogin(nullptr, "admin", "pw");  // leaves -12 in the last-error word
  // Without an error already in the word, the final check for 0 would prove nothing.
  ASSERT_NE(qzclient_getLastError(), 0);
  EXPECT_EQ(qzclient_get_nfsmap(id + 1000, buf, "s"), -10);
  // The -10 came back before any connect attempt, so the error left by the failed login call must
  // still be there.
  EXPECT_NE(qzclient_getLastError(), 0) << "an unknown id leaves the word";
  EXPECT_EQ(qzclient_get_nfsmap(id, buf, "s"), -4);
  // The device's -4 is handed over as the return value only and does not go into the word.
  EXPECT_EQ(qzclient_getLastError(), 0);
}

}  // namespace
}  // namespace qztest
