// The exchanges of the older protocol against the fake appliance. Requests, record layouts and
// replies are written out here from the older interface, not taken from the library's rows.
#include <quorvex86.h>

#include <climits>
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
  int size;  // with the link in its last 4 bytes
  // The order here is that of the wire, while off is the place in memory; the two differ in most
  // records.
  std::vector<F> wire;
};

// The first 20 bytes received belong at offset 4, and the last word received at offset 80. The
// fields end at 390 and the link starts at 392, so bytes 390 and 391 are filler.
const Layout kRaid{"raid", 396, {{4, 20, 'r'}, {59, 20, 'r'}, {84, 256, 'r'}, {49, 10, 'r'}, {24, 25, 'r'}, {340, 50, 'r'}, {0, 4, 'i'}, {80, 4, 'i'}}};
const Layout kDisk{"disk", 152, {{98, 50, 'r'}, {28, 20, 'r'}, {73, 25, 'r'}, {4, 20, 'r'}, {24, 4, 'i'}, {48, 25, 'r'}, {0, 4, 'i'}}};
const Layout kPv{"pv", 60, {{0, 20, 'r'}, {28, 25, 'r'}, {24, 4, 'i'}, {20, 4, 'i'}}};
const Layout kLun{"lun", 1076, {{0, 25, 'r'}, {36, 4, 'i'}, {40, 4, 'i'}, {28, 4, 'i'}, {44, 4, 'i'}, {32, 4, 'i'}, {48, 1024, 'r'}}};
const Layout kIscsiDisk{"iscsi disk", 32, {{0, 20, 'r'}, {24, 4, 'i'}, {20, 4, 'i'}}};
const Layout kFc{"fc", 40, {{8, 17, 'r'}, {0, 4, 'i'}, {28, 4, 'i'}, {32, 4, 'i'}}};
// The time comes first on the wire but sits at offset 68, where its six words take 24 bytes up to
// 92.
const Layout kSnapshot{"snapshot", 108, {{68, 24, 't'}, {32, 25, 'r'}, {92, 10, 'r'}, {0, 25, 'r'}, {64, 4, 'i'}, {28, 4, 'i'}, {60, 4, 'i'}}};
const Layout kSchedule{"schedule", 124,
                       {{92, 24, 't'}, {32, 25, 'r'}, {0, 25, 'r'}, {64, 4, 'i'}, {68, 24, 't'}, {28, 4, 'i'}, {60, 4, 'i'}, {116, 4, 'i'}}};
// No field covers bytes 50 to 179, so expect_record requires 130 zero bytes there.
const Layout kNasdisk{"nasdisk", 196, {{0, 25, 'r'}, {25, 25, 'r'}, {180, 4, 'i'}, {184, 4, 'i'}, {188, 4, 'i'}}};
const Layout kNasuser{"nasuser", 264, {{0, 128, 'r'}, {132, 128, 'r'}, {128, 4, 'i'}}};
const Layout kNasgroup{"nasgroup", 136, {{0, 128, 'r'}, {128, 4, 'i'}}};
const Layout kRsync{"rsync schedule", 372,
                    {{0, 56, 'r'}, {56, 128, 'r'}, {188, 128, 'r'}, {184, 4, 'i'}, {316, 4, 'i'}, {320, 24, 't'}, {344, 24, 't'}}};
const Layout kBond{"bond", 280, {{0, 20, 'r'}, {20, 256, 'r'}}};
const Layout kBand{"band", 56, {{0, 20, 'r'}, {28, 20, 'r'}, {20, 4, 'i'}, {24, 4, 'i'}, {48, 4, 'i'}}};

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

// The counterpart of put_record: it computes the same values again and looks for them at the
// memory offsets. Bytes that no field covers must be zero, so a caller whose layout has filler has
// to clear the buffer before the call.
void expect_record(const Layout& l, const uint8_t* rec, int k) {
  // Stops short of the last four bytes, the link, which the list test checks separately.
  std::vector<bool> covered(static_cast<size_t>(l.size - 4), false);
  for (size_t j = 0; j < l.wire.size(); ++j) {
    const F& f = l.wire[j];
    const int v = 1000 * k + static_cast<int>(j);
    for (int b = 0; b < f.width; ++b) covered[static_cast<size_t>(f.off + b)] = true;
    if (f.kind == 'r') {
      EXPECT_EQ(at(rec, f.off, f.width), std::string(1, char('0' + k)) + fill(static_cast<size_t>(f.width - 1), char('a' + j)))
          << l.what << " record " << k << " field at " << f.off;
    } else {
      // A time is six consecutive words counting up from v; an int is the same loop run once.
      for (int t = 0; t < (f.kind == 't' ? 6 : 1); ++t)
        EXPECT_EQ(i32_at(rec, f.off + 4 * t), v + t) << l.what << " record " << k << " field at " << f.off;
    }
  }
  for (int b = 0; b < l.size - 4; ++b)
    if (!covered[static_cast<size_t>(b)]) {
      EXPECT_EQ(rec[b], 0) << l.what << " filler byte " << b;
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

TEST_F(LegacyRows, ListRecordsTravelInTheOlderLayouts) {
  for (const ListGetter& g : kLists) {
    const Layout& l = *g.layout;
    Bytes reply = be(0).i32(2);
    put_record(reply, l, 0);
    put_record(reply, l, 1);
    run({l.what,
         [&](int id, Out& o) {
           // Replaces the 0xEE pattern, because expect_record wants zeros in the filler bytes.
           std::memset(o.buf, 0, sizeof o.buf);
           // The size is given in bytes but travels as a number of records: 2 * 396 for raid
           // becomes the 2 in the expected request.
           o.n = 2 * l.size;
           return g.get(id, o.buf, &o.n);
         },
         g.cmd, Bytes().i32(2), reply, 2, [&](const Out& o) {
           expect_record(l, o.buf, 0);
           expect_record(l, o.buf + l.size, 1);
           // The first record links to the second; the last has no link.
           EXPECT_NE(i32_at(o.buf, l.size - 4), 0) << l.what;
           EXPECT_EQ(i32_at(o.buf, 2 * l.size - 4), 0) << l.what;
         }});
  }
}

TEST_F(LegacyRows, RequestsAndRepliesThatDiffer) {
  const qztime t1{2021, 3, 4, 5, 6, 7}, t2{2022, 8, 9, 10, 11, 12};
  const Bytes time1 = Bytes().i32(2021).i32(3).i32(4).i32(5).i32(6).i32(7);
  const Bytes time2 = Bytes().i32(2022).i32(8).i32(9).i32(10).i32(11).i32(12);
  // Takes its first argument by value and returns the extended copy, so time1 and time2 stay
  // usable.
  auto cat = [](Bytes a, const Bytes& b) {
    a.v.insert(a.v.end(), b.v.begin(), b.v.end());
    return a;
  };
  // Forty characters exceed both the 25-byte and the 20-byte text fields, so the requests below
  // must carry cut texts without a terminator.
  const std::string long_text = fill(40, 'x');
  // Each row gives the call, its command, the request after the head, the reply and the expected
  // result. The result word is handed through unchanged, as plain(-3) giving -3 and plain(4)
  // giving 4 show.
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
         // Two texts in one buffer: "share" with its terminator fills bytes 0 to 5 and "user"
         // starts at 6. The eleven bytes include the last terminator and must be unchanged after
         // the call.
         std::memcpy(o.buf, "share\0user", 11);
         return qzclient86_add_cifsuser(id, reinterpret_cast<char*>(o.buf), reinterpret_cast<char*>(o.buf + 6), "rw");
       },
       156, Bytes().str("share").str("user").str("rw"), plain(0), 0, [](const Out& o) { EXPECT_EQ(at(o.buf, 0, 11), std::string("share\0user\0", 11)); }},
      {"delete_rsyncuser", [](int id, Out&) { return qzclient86_delete_rsyncuser(id, "s", "u"); }, 167, Bytes().str("s").str("u"), plain(4), 4},
      {"get_cifsuser lists 264-byte users",
       [](int id, Out& o) {
         std::memset(o.buf, 0, sizeof o.buf);
         // Room for one 264-byte record, which is the 1 at the start of the expected request.
         o.n = 264;
         return qzclient86_get_cifsuser(id, o.buf, &o.n, 7, "share");
       },
       168, Bytes().i32(1).i32(7).str("share"), [] { Bytes b = be(0).i32(1); put_record(b, kNasuser, 0); return b; }(), 1,
       [](const Out& o) { expect_record(kNasuser, o.buf, 0); }},
      {"get_rsyncuser",
       [](int id, Out& o) {
         std::memset(o.buf, 0, sizeof o.buf);
         o.n = 264;
         return qzclient86_get_rsyncuser(id, o.buf, &o.n, "share");
       },
       173, Bytes().i32(1).str("share"), [] { Bytes b = be(0).i32(1); put_record(b, kNasuser, 0); return b; }(), 1,
       [](const Out& o) { expect_record(kNasuser, o.buf, 0); }},
      {"get_global_info reads fourteen words", [](int id, Out& o) { return qzclient86_get_global_info(id, reinterpret_cast<int32_t*>(o.buf)); }, 44, Bytes(),
       [] { Bytes b = be(0).i32(0); for (int i = 0; i < 15; ++i) b.i32(100 + i); return b; }(), 0,
       [](const Out& o) {
         // The device sends fifteen words, 100 to 114. The fourteenth is the last one stored, and
         // byte 56, where the next would begin, still holds the fill pattern.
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
      {"getone_rsyncschedule keeps the number", [](int id, Out& o) { return qzclient86_getone_rsyncschedule(id, "n", o.buf); }, 150, Bytes().str("n"),
       [] { Bytes b = be(0).i32(0); put_record(b, kRsync, 0); return b; }(), 0,
       [](const Out& o) {
         // Offset 316 is field 4 of the rsync layout, and record 0 gives it the value 0 * 1000 +
         // 4.
         EXPECT_EQ(i32_at(o.buf, 316), 4);
         EXPECT_EQ(o.buf[368], 0xEE);  // no link
       }},
      {"get_disk_status name bounded to its field",
       [](int id, Out& o) { return qzclient86_get_disk_status(id, &o.owned, &o.n); }, 262, Bytes(),
       be(0).i32(1).str(fill(60, 'n')).i32(1).i32(2).i32(3).i32(4), 0,
       [](const Out& o) {
         // These two must stop the check on failure, since the lines after them read the block.
         ASSERT_EQ(o.n, 1);
         ASSERT_NE(o.owned, nullptr);
         const auto* r = static_cast<const uint8_t*>(o.owned);
         // The device sends a 60-byte name, of which 20 bytes are kept. The words after it are
         // still right, so the rest of the name was consumed and not taken for numbers.
         EXPECT_EQ(at(r, 0, 20), fill(20, 'n'));
         EXPECT_EQ(i32_at(r, 20), 1);
         EXPECT_EQ(i32_at(r, 32), 4);
         // With a single record there is nothing to link to.
         EXPECT_EQ(i32_at(r, 36), 0);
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

TEST_F(LegacyRows, APushedFileReturnsItsTransfersResult) {
  struct Row {
    const char* what;
    Bytes pushed;
    int result;
  };
  const Row rows[] = {
      {"the announced size", Bytes().le32(0).i32(2000).raw(fill(2000, 'A')), 2000},
      {"an empty file", Bytes().le32(0).i32(0), 0},
  };
  for (const Row& r : rows) {
    // The push below comes from this same address.
    fake::FakeAppliance dev("127.0.0.2");
    const int id = login(dev);
    qzclient_EnableKeepSession(id, 0);
    dev.on(224, {Expect(head(224)), Send(be(0))});
    const std::string path = ::testing::TempDir() + "maintain86.tar.gz";
    // The push needs its own thread, because the download call on this one returns only with the
    // transfer's result.
    std::thread device([&] {
      // A failed ASSERT leaves only this lambda, so the thread still ends and can be joined.
      ASSERT_TRUE(dev.wait_for(224, 1, std::chrono::seconds(5)));  // the receiver listened first
      EXPECT_TRUE(push("127.0.0.2", r.pushed)) << r.what;
    });
    EXPECT_EQ(qzclient_download_complete_maintainlog(id, path.c_str()), r.result) << r.what;
    // Joined inside the loop body, since the lambda refers to dev and r, which end with the
    // iteration.
    device.join();
  }
}

}  // namespace
}  // namespace qztest
