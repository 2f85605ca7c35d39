// The exchanges of the older protocol against the fake appliance. Requests, record layouts and
// replies are written out here from the older interface, not taken from the library's rows.
#include <quorvex86.h>

#include <climits>
#include <cstddef>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/push_sender.h"
#include "client/qz_test.h"

namespace qztest {
namespace {

// Runs calls of the older interface against a fake appliance and checks the request bytes, the
// returned result and the memory filled in. A Case holds one call with its expected request, its
// scripted reply and an optional check; LegacyRows::run plays it on a fresh device and session.
// List getters share one path: a Layout describes a record, put_record writes it in wire order and
// expect_record looks for the same values at their memory offsets. Out is the memory a call may
// fill: a buffer, a count, and a pointer to a block that run frees. Uploads, pushed files and the
// hot-spare text have tests of their own.
struct Out {
  uint8_t buf[8192];
  int32_t n = 0;
  void* owned = nullptr;
};

struct Case {
  const char* name;
  std::function<int(int id, Out& o)> call;
  int32_t cmd;
  Bytes request;  // after the head
  Bytes reply;    // empty: the device closes at once
  int result;
  // Left null when the result alone matters; run then skips it.
  std::function<void(const Out& o)> check = nullptr;
};

// Takes exactly n bytes, zeros included, so padding and embedded terminators are compared too.
std::string at(const uint8_t* p, size_t off, size_t n) { return std::string(reinterpret_cast<const char*>(p) + off, n); }
int32_t i32_at(const uint8_t* p, size_t off) {
  int32_t v;
  // Copied rather than read through a cast pointer, since the buffer is a plain byte array with no
  // promised alignment for int32.
  std::memcpy(&v, p + off, 4);
  return v;
}
std::string fill(size_t n, char c) { return std::string(n, c); }
// The common short reply: status 0, then the result word the call is expected to return.
Bytes plain(int r) { return be(0).i32(r); }

// A record's fields in wire order: (offset, width, 'r' raw / 'i' int32 / 't' time).
struct F {
  int off;
  int width;
  char kind;
};
struct Layout {
  const char* what;
  int size;  // sizeof the header's struct
  int link;  // offset of its host-width link
  // The order here is that of the wire, while off is the place in memory; the two differ in most
  // records.
  std::vector<F> wire;
};

// The older layouts with the link widened to a host pointer, checked against the header.
#define QZ86_RECORD(T, size, link_at)      \
  static_assert(sizeof(T) == (size), #T); \
  static_assert(offsetof(T, link) == (link_at), #T)
QZ86_RECORD(qzclient86_raid_record, 400, 392);
QZ86_RECORD(qzclient86_disk_record, 160, 152);
QZ86_RECORD(qzclient86_pv_record, 64, 56);
QZ86_RECORD(qzclient86_lun_record, 1080, 1072);
QZ86_RECORD(qzclient86_iscsi_disk_record, 40, 32);
QZ86_RECORD(qzclient86_fc_record, 48, 40);
QZ86_RECORD(qzclient86_snapshot_record, 112, 104);
QZ86_RECORD(qzclient86_snapshot_schedule_record, 128, 120);
QZ86_RECORD(qzclient86_nasdisk_record, 200, 192);
QZ86_RECORD(qzclient86_nasuser_record, 272, 264);
QZ86_RECORD(qzclient86_nasgroup_record, 144, 136);
QZ86_RECORD(qzclient86_rsync_schedule_record, 376, 368);
QZ86_RECORD(qzclient86_bond_record, 288, 280);
QZ86_RECORD(qzclient86_band_reservation_record, 64, 56);
QZ86_RECORD(qzclient86_disk_status_record, 48, 40);
#undef QZ86_RECORD
#define AT(T, m, off) static_assert(offsetof(T, m) == (off), #T "." #m)
AT(qzclient86_raid_record, value1, 0); AT(qzclient86_raid_record, text1, 4); AT(qzclient86_raid_record, text2, 24);
AT(qzclient86_raid_record, text3, 49); AT(qzclient86_raid_record, text4, 59); AT(qzclient86_raid_record, value2, 80);
AT(qzclient86_raid_record, text5, 84); AT(qzclient86_raid_record, text6, 340);
AT(qzclient86_disk_record, value1, 0); AT(qzclient86_disk_record, text1, 4); AT(qzclient86_disk_record, value2, 24);
AT(qzclient86_disk_record, text2, 28); AT(qzclient86_disk_record, text3, 48); AT(qzclient86_disk_record, text4, 73);
AT(qzclient86_disk_record, text5, 98);
AT(qzclient86_pv_record, text1, 0); AT(qzclient86_pv_record, value1, 20); AT(qzclient86_pv_record, value2, 24);
AT(qzclient86_pv_record, text2, 28);
AT(qzclient86_lun_record, text1, 0); AT(qzclient86_lun_record, value1, 28); AT(qzclient86_lun_record, value5, 44);
AT(qzclient86_lun_record, text2, 48);
AT(qzclient86_iscsi_disk_record, value1, 20); AT(qzclient86_iscsi_disk_record, value2, 24);
AT(qzclient86_fc_record, text1, 8); AT(qzclient86_fc_record, value2, 28); AT(qzclient86_fc_record, value3, 32);
AT(qzclient86_snapshot_record, value1, 28); AT(qzclient86_snapshot_record, text2, 32); AT(qzclient86_snapshot_record, value2, 60);
AT(qzclient86_snapshot_record, value3, 64); AT(qzclient86_snapshot_record, time, 68); AT(qzclient86_snapshot_record, text3, 92);
AT(qzclient86_snapshot_schedule_record, time1, 68); AT(qzclient86_snapshot_schedule_record, time2, 92);
AT(qzclient86_snapshot_schedule_record, value4, 116);
AT(qzclient86_nasdisk_record, text2, 25); AT(qzclient86_nasdisk_record, value1, 180); AT(qzclient86_nasdisk_record, value3, 188);
AT(qzclient86_nasuser_record, value1, 128); AT(qzclient86_nasuser_record, text2, 132);
AT(qzclient86_nasgroup_record, value1, 128);
AT(qzclient86_rsync_schedule_record, value1, 184); AT(qzclient86_rsync_schedule_record, text3, 188);
AT(qzclient86_rsync_schedule_record, value2, 316); AT(qzclient86_rsync_schedule_record, time1, 320);
AT(qzclient86_rsync_schedule_record, time2, 344);
AT(qzclient86_bond_record, text2, 20);
AT(qzclient86_band_reservation_record, value1, 20); AT(qzclient86_band_reservation_record, value2, 24);
AT(qzclient86_band_reservation_record, text2, 28); AT(qzclient86_band_reservation_record, value3, 48);
AT(qzclient86_disk_status_record, value1, 20); AT(qzclient86_disk_status_record, value4, 32);
#undef AT

const Layout kRaid{"raid", 400, 392, {{4, 20, 'r'}, {59, 20, 'r'}, {84, 256, 'r'}, {49, 10, 'r'}, {24, 25, 'r'}, {340, 50, 'r'}, {0, 4, 'i'}, {80, 4, 'i'}}};
const Layout kDisk{"disk", 160, 152, {{98, 50, 'r'}, {28, 20, 'r'}, {73, 25, 'r'}, {4, 20, 'r'}, {24, 4, 'i'}, {48, 25, 'r'}, {0, 4, 'i'}}};
const Layout kPv{"pv", 64, 56, {{0, 20, 'r'}, {28, 25, 'r'}, {24, 4, 'i'}, {20, 4, 'i'}}};
const Layout kLun{"lun", 1080, 1072, {{0, 25, 'r'}, {36, 4, 'i'}, {40, 4, 'i'}, {28, 4, 'i'}, {44, 4, 'i'}, {32, 4, 'i'}, {48, 1024, 'r'}}};
const Layout kIscsiDisk{"iscsi disk", 40, 32, {{0, 20, 'r'}, {24, 4, 'i'}, {20, 4, 'i'}}};
const Layout kFc{"fc", 48, 40, {{8, 17, 'r'}, {0, 4, 'i'}, {28, 4, 'i'}, {32, 4, 'i'}}};
const Layout kSnapshot{"snapshot", 112, 104, {{68, 24, 't'}, {32, 25, 'r'}, {92, 10, 'r'}, {0, 25, 'r'}, {64, 4, 'i'}, {28, 4, 'i'}, {60, 4, 'i'}}};
const Layout kSchedule{"schedule", 128, 120,
                       {{92, 24, 't'}, {32, 25, 'r'}, {0, 25, 'r'}, {64, 4, 'i'}, {68, 24, 't'}, {28, 4, 'i'}, {60, 4, 'i'}, {116, 4, 'i'}}};
const Layout kNasdisk{"nasdisk", 200, 192, {{0, 25, 'r'}, {25, 25, 'r'}, {180, 4, 'i'}, {184, 4, 'i'}, {188, 4, 'i'}}};
const Layout kNasuser{"nasuser", 272, 264, {{0, 128, 'r'}, {132, 128, 'r'}, {128, 4, 'i'}}};
const Layout kNasgroup{"nasgroup", 144, 136, {{0, 128, 'r'}, {128, 4, 'i'}}};
const Layout kRsync{"rsync schedule", 376, 368,
                    {{0, 56, 'r'}, {56, 128, 'r'}, {188, 128, 'r'}, {184, 4, 'i'}, {316, 4, 'i'}, {320, 24, 't'}, {344, 24, 't'}}};
const Layout kBond{"bond", 288, 280, {{0, 20, 'r'}, {20, 256, 'r'}}};
const Layout kBand{"band", 64, 56, {{0, 20, 'r'}, {28, 20, 'r'}, {20, 4, 'i'}, {24, 4, 'i'}, {48, 4, 'i'}}};

// Derives each value from record number k and field position j, so a field put in the wrong place
// or record shows up. For k = 1, a raw field at j = 2 with width 25 is "1" followed by 24 times
// 'c', and an int at j = 6 is 1006. k must stay a single digit, as it is written as one character.
void put_record(Bytes& b, const Layout& l, int k) {
  for (size_t j = 0; j < l.wire.size(); ++j) {
    const F& f = l.wire[j];
    const int v = 1000 * k + static_cast<int>(j);
    if (f.kind == 'i') b.i32(v);
    if (f.kind == 't')
      for (int t = 0; t < 6; ++t) b.i32(v + t);
    if (f.kind == 'r') b.raw(std::string(1, char('0' + k)) + fill(static_cast<size_t>(f.width - 1), char('a' + j)));
  }
}

const void* link_of(const Layout& l, const uint8_t* rec) {
  const void* next;
  std::memcpy(&next, rec + l.link, sizeof next);
  return next;
}

// Every byte of the record: its fields, zero filler, and a link that is `next`.
void expect_record(const Layout& l, const uint8_t* rec, int k, const void* next = nullptr) {
  std::vector<bool> covered(static_cast<size_t>(l.size), false);
  for (size_t j = 0; j < l.wire.size(); ++j) {
    const F& f = l.wire[j];
    const int v = 1000 * k + static_cast<int>(j);
    for (int b = 0; b < f.width; ++b) covered[static_cast<size_t>(f.off + b)] = true;
    if (f.kind == 'r') {
      EXPECT_EQ(at(rec, f.off, f.width), std::string(1, char('0' + k)) + fill(static_cast<size_t>(f.width - 1), char('a' + j)))
          << l.what << " record " << k << " field at " << f.off;
    } else {
      for (int t = 0; t < (f.kind == 't' ? 6 : 1); ++t)
        EXPECT_EQ(i32_at(rec, f.off + 4 * t), v + t) << l.what << " record " << k << " field at " << f.off;
    }
  }
  for (size_t b = 0; b < sizeof(void*); ++b) covered[static_cast<size_t>(l.link) + b] = true;
  EXPECT_EQ(link_of(l, rec), next) << l.what << " record " << k << " link";
  for (int b = 0; b < l.size; ++b)
    if (!covered[static_cast<size_t>(b)]) {
      EXPECT_EQ(rec[b], 0) << l.what << " record " << k << " filler byte " << b;
    }
}

struct ListGetter {
  // The int pointer carries the buffer's size in bytes into the call.
  int (*get)(int, void*, int*);
  int32_t cmd;
  const Layout* layout;
};
// Each getter is tied to its command number and record layout; a new list getter needs only a row
// here and a Layout above.
const ListGetter kLists[] = {
    {qzclient86_get_raid, 89, &kRaid},           {qzclient86_get_harddisk, 88, &kDisk},
    {qzclient86_get_pv, 91, &kPv},               {qzclient86_get_lun, 46, &kLun},
    {qzclient86_get_iscsi_disk, 62, &kIscsiDisk}, {qzclient86_get_fc, 181, &kFc},
    {qzclient86_get_snapshot_info, 98, &kSnapshot}, {qzclient86_get_snapshot_schedule, 99, &kSchedule},
    {qzclient86_get_nasdisk, 146, &kNasdisk},    {qzclient86_get_nasuser, 148, &kNasuser},
    {qzclient86_get_nasgroup, 151, &kNasgroup},  {qzclient86_rsync_get_schedule, 149, &kRsync},
    {qzclient86_get_bond_info, 68, &kBond},      {qzclient86_get_band_reservation, 81, &kBand},
};

class LegacyRows : public Library {
 protected:
  // Plays one case from login to the last check. The device compares the request with its script,
  // and differences surface through mismatches() after the call has returned.
  void run(const Case& c) {
    fake::FakeAppliance dev;
    // The token differs by command, for example "tk-89", and the expected head is built from the
    // same string.
    const std::string token = "tk-" + std::to_string(c.cmd);
    const int id = login(dev, token);
    ASSERT_GE(id, 0);
    qzclient_EnableKeepSession(id, 0);
    Bytes req = head(c.cmd, token);
    req.v.insert(req.v.end(), c.request.v.begin(), c.request.v.end());
    // An empty reply stands for a device that reads the request and hangs up without answering.
    if (c.reply.v.empty()) dev.on(c.cmd, {Expect(req), Close()});
    else dev.on(c.cmd, {Expect(req), Send(c.reply), Drain()});
    Out o;
    // A non-zero pattern makes stray writes visible: checks that expect 0xEE prove that a call
    // stopped where its result ends.
    std::memset(o.buf, 0xEE, sizeof o.buf);
    EXPECT_EQ(c.call(id, o), c.result) << c.name;
    if (c.check) c.check(o);
    // Most cases leave this null, which free accepts.
    std::free(o.owned);
    const auto m = dev.mismatches();
    EXPECT_TRUE(m.empty()) << c.name << ": " << (m.empty() ? "" : m[0]);
    // Exactly one request per call, so a call that repeated its command would fail here, even
    // after the device closed early.
    EXPECT_EQ(dev.count(c.cmd), 1) << c.name;
  }
};

TEST_F(LegacyRows, ListRecordsTravelInTheOlderLayoutsAndChainFromA64BitCaller) {
  for (const ListGetter& g : kLists) {
    const Layout& l = *g.layout;
    Bytes reply = be(0).i32(2);
    put_record(reply, l, 0);
    put_record(reply, l, 1);
    run({l.what,
         [&](int id, Out& o) {
           std::memset(o.buf, 0, sizeof o.buf);
           o.n = 2 * l.size;
           return g.get(id, o.buf, &o.n);
         },
         g.cmd, Bytes().i32(2), reply, 2, [&](const Out& o) {
           // The chain is walked as a caller walks it: through the links.
           const uint8_t* first = o.buf;
           const auto* second = static_cast<const uint8_t*>(link_of(l, first));
           ASSERT_EQ(second, o.buf + l.size) << l.what;
           expect_record(l, first, 0, second);
           expect_record(l, second, 1, nullptr);
         }});
  }
}

TEST_F(LegacyRows, ACutListLeavesNoLinkBytesInTheRecordAfterIt) {
  // Two groups announced, one sent: the second record's room holds nothing of the first's link.
  Bytes reply = be(0).i32(2);
  put_record(reply, kNasgroup, 0);
  run({"cut group list",
       [&](int id, Out& o) {
         std::memset(o.buf, 0, sizeof o.buf);
         o.n = 2 * kNasgroup.size;
         qzclient86_get_nasgroup(id, o.buf, &o.n);
         return 0;
       },
       151, Bytes().i32(2), reply, 0, [&](const Out& o) {
         const void* link = link_of(kNasgroup, o.buf);
         EXPECT_TRUE(link == nullptr || link == o.buf + kNasgroup.size);
         expect_record(kNasgroup, o.buf, 0, link);
         for (int b = 0; b < kNasgroup.size; ++b) EXPECT_EQ(o.buf[kNasgroup.size + b], 0) << "byte " << b;
       }});
}

TEST_F(LegacyRows, DiskStatusRecordsChainThroughTheLibrarysArray) {
  // The second disk's name is empty: nothing but zeros may stand in it.
  run({"disk status", [](int id, Out& o) {
         return qzclient86_get_disk_status(id, reinterpret_cast<qzclient86_disk_status_record**>(&o.owned), &o.n);
       },
       262, Bytes(), be(0).i32(2).str("sda").i32(1).i32(2).i32(3).i32(4).str("").i32(5).i32(6).i32(7).i32(8), 0,
       [](const Out& o) {
         ASSERT_EQ(o.n, 2);
         ASSERT_NE(o.owned, nullptr);
         const auto* first = static_cast<const qzclient86_disk_status_record*>(o.owned);
         const auto* second = static_cast<const qzclient86_disk_status_record*>(first->link);
         ASSERT_EQ(second, first + 1);
         EXPECT_EQ(second->link, nullptr);
         const auto* bytes = static_cast<const uint8_t*>(o.owned);
         EXPECT_EQ(at(bytes, 0, 20), std::string("sda") + std::string(17, '\0'));
         EXPECT_EQ(at(bytes, 48, 20), std::string(20, '\0'));
         for (int k = 0; k < 2; ++k) {
           const uint8_t* rec = bytes + 48 * k;
           for (int w = 0; w < 4; ++w) EXPECT_EQ(i32_at(rec, 20 + 4 * w), 4 * k + w + 1) << "disk " << k;
           for (int b = 36; b < 40; ++b) EXPECT_EQ(rec[b], 0) << "disk " << k << " filler " << b;
         }
       }});
}

TEST_F(LegacyRows, RequestsAndRepliesThatDiffer) {
  const qztime t1{2021, 3, 4, 5, 6, 7}, t2{2022, 8, 9, 10, 11, 12};
  const Bytes time1 = Bytes().i32(2021).i32(3).i32(4).i32(5).i32(6).i32(7);
  const Bytes time2 = Bytes().i32(2022).i32(8).i32(9).i32(10).i32(11).i32(12);
  auto cat = [](Bytes a, const Bytes& b) {
    a.v.insert(a.v.end(), b.v.begin(), b.v.end());
    return a;
  };
  const std::string long_text = fill(40, 'x');
  const std::vector<Case> cases = {
      {"add_iscsi_disk", [](int id, Out&) { return qzclient86_add_iscsi_disk(id, "t", "ip", 3260, "u", "p"); }, 51,
       Bytes().str("t").str("ip").i32(3260).str("u").str("p"), plain(-3), -3},
      {"del_iscsi_disk", [](int id, Out&) { return qzclient86_del_iscsi_disk(id, "t", "ip", 7); }, 52, Bytes().str("t").str("ip").i32(7), plain(0), 0},
      {"reconnect_iscsi_disk", [](int id, Out&) { return qzclient86_reconnect_iscsi_disk(id, "t", "ip", 8); }, 53, Bytes().str("t").str("ip").i32(8), plain(1), 1},
      {"add_chap_user", [](int id, Out&) { return qzclient86_add_chap_user(id, "u", "p"); }, 55, Bytes().str("u").str("p"), plain(0), 0},
      {"modify_chap_user", [](int id, Out&) { return qzclient86_modify_chap_user(id, "u", "q"); }, 57, Bytes().str("u").str("q"), plain(0), 0},
      {"open_iscsi cuts long texts to their fields",
       [&](int id, Out&) { return qzclient86_open_iscsi(id, 2, 3, long_text.c_str(), 5, long_text.c_str()); }, 59,
       Bytes().raw(fill(25, 'x')).raw(fill(20, 'x')).i32(3).i32(5).i32(2), plain(0), 0},
      {"open_iscsi pads short texts", [](int id, Out&) { return qzclient86_open_iscsi(id, 2, 3, "ab", 5, "cd"); }, 59,
       Bytes().raw("cd").zeros(23).raw("ab").zeros(18).i32(3).i32(5).i32(2), plain(0), 0},
      {"delete_nasdisk", [](int id, Out&) { return qzclient86_delete_nasdisk(id, "d"); }, 117, Bytes().str("d"), plain(0), 0},
      {"nasuser_change_passwd", [](int id, Out&) { return qzclient86_nasuser_change_passwd(id, "u", "p"); }, 127, Bytes().str("u").str("p"), plain(0), 0},
      {"nasuser_change_quota", [](int id, Out&) { return qzclient86_nasuser_change_quota(id, "u", 99); }, 128, Bytes().str("u").i32(99), plain(0), 0},
      {"nasuser_change_group", [](int id, Out&) { return qzclient86_nasuser_change_group(id, "u", "g"); }, 129, Bytes().str("u").str("g"), plain(0), 0},
      {"nasgroup_adduser", [](int id, Out&) { return qzclient86_nasgroup_adduser(id, "g", "u"); }, 132, Bytes().str("g").str("u"), plain(0), 0},
      {"nasgroup_setquota", [](int id, Out&) { return qzclient86_nasgroup_setquota(id, "g", 12); }, 135, Bytes().str("g").i32(12), plain(0), 0},
      {"samba_set_title", [](int id, Out&) { return qzclient86_samba_set_title(id, "T"); }, 139, Bytes().str("T"), plain(0), 0},
      {"create_array", [](int id, Out&) { return qzclient86_create_array(id, "md0", "sda", 5, "x", 6); }, 82,
       Bytes().str("md0").str("sda").i32(5).str("x").i32(6), plain(0), 0},
      {"add_spare", [](int id, Out&) { return qzclient86_add_spare(id, "sdc"); }, 85, Bytes().str("sdc"), plain(0), 0},
      {"create_snapshot", [](int id, Out&) { return qzclient86_create_snapshot(id, "s", 1, 2); }, 95, Bytes().str("s").i32(1).i32(2), plain(0), 0},
      {"create_snapshot_schedule cuts the name",
       [&](int id, Out&) { return qzclient86_create_snapshot_schedule(id, long_text.c_str(), 3, 4, 5, &t1, &t2); }, 100,
       cat(cat(Bytes().raw(fill(25, 'x')).i32(3).i32(4).i32(5), time1), time2), plain(0), 0},
      {"create_dvr", [](int id, Out&) { return qzclient86_create_dvr(id, 4, "a", "b"); }, 10, Bytes().i32(4).str("a").str("b"), plain(0), 0},
      {"add_cifsuser writes nothing back",
       [](int id, Out& o) {
         std::memcpy(o.buf, "share\0user", 11);
         return qzclient86_add_cifsuser(id, reinterpret_cast<char*>(o.buf), reinterpret_cast<char*>(o.buf + 6), "rw");
       },
       156, Bytes().str("share").str("user").str("rw"), plain(0), 0, [](const Out& o) { EXPECT_EQ(at(o.buf, 0, 11), std::string("share\0user\0", 11)); }},
      {"delete_rsyncuser", [](int id, Out&) { return qzclient86_delete_rsyncuser(id, "s", "u"); }, 167, Bytes().str("s").str("u"), plain(4), 4},
      {"get_cifsuser lists users of the older record",
       [](int id, Out& o) {
         std::memset(o.buf, 0, sizeof o.buf);
         o.n = kNasuser.size;
         return qzclient86_get_cifsuser(id, o.buf, &o.n, 7, "share");
       },
       168, Bytes().i32(1).i32(7).str("share"), [] { Bytes b = be(0).i32(1); put_record(b, kNasuser, 0); return b; }(), 1,
       [](const Out& o) { expect_record(kNasuser, o.buf, 0); }},
      {"get_rsyncuser",
       [](int id, Out& o) {
         std::memset(o.buf, 0, sizeof o.buf);
         o.n = kNasuser.size;
         return qzclient86_get_rsyncuser(id, o.buf, &o.n, "share");
       },
       173, Bytes().i32(1).str("share"), [] { Bytes b = be(0).i32(1); put_record(b, kNasuser, 0); return b; }(), 1,
       [](const Out& o) { expect_record(kNasuser, o.buf, 0); }},
      {"get_global_info reads fourteen words", [](int id, Out& o) { return qzclient86_get_global_info(id, reinterpret_cast<int32_t*>(o.buf)); }, 44, Bytes(),
       [] { Bytes b = be(0).i32(0); for (int i = 0; i < 15; ++i) b.i32(100 + i); return b; }(), 0,
       [](const Out& o) {
         EXPECT_EQ(i32_at(o.buf, 13 * 4), 113);
         EXPECT_EQ(o.buf[14 * 4], 0xEE);
       }},
      {"get_cpufan_status eight words", [](int id, Out& o) { return qzclient86_get_cpufan_status(id, reinterpret_cast<int32_t*>(o.buf)); }, 263, Bytes(),
       [] { Bytes b = be(0).i32(0); for (int i = 0; i < 8; ++i) b.i32(i + 1); return b; }(), 0,
       [](const Out& o) { EXPECT_EQ(i32_at(o.buf, 28), 8); EXPECT_EQ(o.buf[32], 0xEE); }},
      {"get_system_info four words out of order", [](int id, Out& o) { return qzclient86_get_system_info(id, o.buf); }, 48, Bytes(),
       be(0).i32(0).raw("AAAA").raw("CCCC").raw("BBBB").raw("DDDD"), 0,
       [](const Out& o) { EXPECT_EQ(at(o.buf, 0, 16), "AAAABBBBCCCCDDDD"); }},
      {"get_adsconf", [](int id, Out& o) { return qzclient86_get_adsconf(id, o.buf); }, 125, Bytes(),
       be(0).i32(0).raw(fill(50, 'a')).raw(fill(50, 'b')).raw(fill(128, 'c')), 0,
       [](const Out& o) { EXPECT_EQ(at(o.buf, 0, 228), fill(50, 'a') + fill(50, 'b') + fill(128, 'c')); }},
      {"get_cifs_readonly result only", [](int id, Out&) { return qzclient86_get_cifs_readonly(id, "s"); }, 108, Bytes().str("s"), plain(1), 1},
      {"get_rsync_readonly closed early is 0", [](int id, Out&) { return qzclient86_get_rsync_readonly(id, "s"); }, 155, Bytes().str("s"), Bytes(), 0},
      {"getone_rsyncschedule keeps the number",
       [](int id, Out& o) { return qzclient86_getone_rsyncschedule(id, "n", reinterpret_cast<qzclient86_rsync_schedule_record*>(o.buf)); }, 150, Bytes().str("n"),
       [] { Bytes b = be(0).i32(0); put_record(b, kRsync, 0); return b; }(), 0,
       [](const Out& o) {
         EXPECT_EQ(i32_at(o.buf, 316), 4);
         EXPECT_EQ(o.buf[368], 0xEE);  // no link
       }},
      {"get_disk_status name bounded to its field",
       [](int id, Out& o) { return qzclient86_get_disk_status(id, reinterpret_cast<qzclient86_disk_status_record**>(&o.owned), &o.n); }, 262, Bytes(),
       be(0).i32(1).str(fill(60, 'n')).i32(1).i32(2).i32(3).i32(4), 0,
       [](const Out& o) {
         ASSERT_EQ(o.n, 1);
         ASSERT_NE(o.owned, nullptr);
         const auto* r = static_cast<const uint8_t*>(o.owned);
         EXPECT_EQ(at(r, 0, 20), fill(20, 'n'));
         EXPECT_EQ(i32_at(r, 20), 1);
         EXPECT_EQ(i32_at(r, 32), 4);
         EXPECT_EQ(static_cast<const qzclient86_disk_status_record*>(o.owned)->link, nullptr);
       }},
  };
  for (const Case& c : cases) run(c);
}

TEST_F(LegacyRows, UploadReturnsTheDevicesResult) {
  const std::string path = "upload86.bin";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("PKG", f);
    std::fclose(f);
  }
  // The request carries the remote name, then the file's length 3, then its bytes. The device's -5
  // is returned as it is.
  run({"upload_bios", [&](int id, Out&) { return qzclient86_upload_bios(id, "p.bin", path.c_str()); }, 30,
       Bytes().str("p.bin").i32(3).raw("PKG"), plain(-5), -5});
}

TEST_F(LegacyRows, HotSpareTextIsKeptWholeAndAlone) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  ASSERT_GE(id, 0);
  qzclient_EnableKeepSession(id, 0);
  // The four scripted replies are used in order, one for each call below.
  dev.on(90, {Expect(head(90)), Send(be(0).i32(0).str(fill(40, 'h'))), Drain()});
  dev.on(90, {Expect(head(90)), Send(be(0).i32(0).str(fill(10, 'k'))), Drain()});
  // A length past the text's room keeps 511 bytes and the terminator.
  dev.on(90, {Expect(head(90)), Send(be(0).i32(0).i32(9000).raw(fill(600, 'z'))), Drain()});
  // A negative result with no text after it: the call returns null and leaves -4 as the last
  // error.
  dev.on(90, {Expect(head(90)), Send(be(0).i32(-4)), Drain()});
  const char* first = qzclient86_get_hotspare(id);
  ASSERT_NE(first, nullptr);
  // Compared before the next call, so the test does not rely on the pointer outliving it.
  EXPECT_EQ(std::string(first), fill(40, 'h'));
  const char* second = qzclient86_get_hotspare(id);
  ASSERT_NE(second, nullptr);
  // Shorter than the text before it, so any left-over 'h' would show.
  EXPECT_EQ(std::string(second), fill(10, 'k'));
  const char* third = qzclient86_get_hotspare(id);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(std::strlen(third), 511u);
  EXPECT_EQ(qzclient86_get_hotspare(id), nullptr);
  EXPECT_EQ(qzclient_getLastError(), -4);
}

TEST_F(LegacyRows, EachThreadReadsItsOwnHotSpareText) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  ASSERT_GE(id, 0);
  qzclient_EnableKeepSession(id, 0);
  dev.on(90, {Expect(head(90)), Send(be(0).i32(0).str(fill(30, 'a'))), Drain()});
  dev.on(90, {Expect(head(90)), Send(be(0).i32(0).str(fill(8, 'b'))), Drain()});
  const char* mine = qzclient86_get_hotspare(id);
  ASSERT_NE(mine, nullptr);
  std::string theirs;
  std::thread other([&] {
    const char* t = qzclient86_get_hotspare(id);
    if (t) theirs = t;
  });
  other.join();
  EXPECT_EQ(theirs, fill(8, 'b'));
  // Another thread's call leaves this thread's text as it was.
  EXPECT_EQ(std::string(mine), fill(30, 'a'));
}

TEST_F(LegacyRows, APushedFileReturnsItsTransfersResult) {
  struct Row {
    const char* what;
    Bytes pushed;
    int result;
  };
  const Row rows[] = {
      {"the announced size", Bytes().le32(0).i32(2000).raw(fill(2000, 'A')), 2000},
      {"an empty file", Bytes().le32(0).i32(0), 0},
      {"cut short of its size", Bytes().le32(0).i32(2000).raw(fill(600, 'A')), -101},
  };
  for (const Row& r : rows) {
    fake::FakeAppliance dev("127.0.0.2");
    const int id = login(dev);
    qzclient_EnableKeepSession(id, 0);
    dev.on(224, {Expect(head(224)), Send(be(0))});
    const std::string path = ::testing::TempDir() + "maintain86.tar.gz";
    std::thread device([&] {
      ASSERT_TRUE(dev.wait_for(224, 1, std::chrono::seconds(5)));  // the receiver listened first
      EXPECT_TRUE(push("127.0.0.2", r.pushed)) << r.what;
    });
    EXPECT_EQ(qzclient_download_complete_maintainlog(id, path.c_str()), r.result) << r.what;
    device.join();
  }
}

}  // namespace
}  // namespace qztest
