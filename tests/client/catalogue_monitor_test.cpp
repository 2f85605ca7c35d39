// The health exports against the fake appliance: request bytes written out by hand, canned
// replies, expected results and what lands in the caller's buffers (and nowhere past them).
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "qz_test.h"

namespace qztest {
namespace {

// Areas are filled with this byte before a call, and the canned replies carry letters and small
// integers, so a byte that still reads 0xEE afterwards was not written by the export.
constexpr uint8_t kUntouched = 0xEE;
constexpr size_t kGuard = 16;  // bytes past each area that must stay untouched

// One Out serves one case. Most single-area readers write into a, so QZ_ENVIRO_ALLINFO_A4_SIZE
// plus the guard must stay larger than each of those areas; otherwise the checks just past an
// area's end would read outside the vector.
struct Out {
  std::vector<uint8_t> a, b, c;  // caller areas, each with a guard after its stated size
  int32_t ints[8];
  uint32_t words[6];
  Out() : a(QZ_ENVIRO_ALLINFO_A4_SIZE + kGuard, kUntouched), b(QZ_ENVIRO_ALLINFO_A3_SIZE + kGuard, kUntouched),
          c(QZ_ENVIRO_ALLINFO_A2_SIZE + kGuard, kUntouched) {
    // All bits set makes each integer read -1. The byflag_ex case relies on this: three outputs
    // arrive and ints[3] must still be -1.
    std::memset(ints, 0xFF, sizeof ints);
    std::memset(words, kUntouched, sizeof words);
  }
};

// An empty reply is a special case: the appliance then closes the connection right after the
// request, which is how the "closed at once" rows are made.
struct Case {
  const char* name;
  std::function<int(int id, Out& o)> call;
  int32_t cmd;
  Bytes request;  // after the head
  Bytes reply;    // the status included
  int result;
  std::function<void(const Out& o)> check = nullptr;
};

std::string fill(size_t n, char c) { return std::string(n, c); }

// The letter tells entries apart and wraps after 26: entry 1 is all 'B', and entry 255 is 'A' +
// 255 % 26 = 'A' + 21, which is 'V'. A check can therefore compute the letter it expects from the
// index.
Bytes entries(int count, size_t size) {
  Bytes b;
  for (int i = 0; i < count; ++i) b.raw(fill(size, static_cast<char>('A' + i % 26)));
  return b;
}

class Monitor : public Library {
 protected:
  // The session is bound to the appliance passed in, so a test has to script its commands on that
  // same object.
  int open(fake::FakeAppliance& dev) {
    const int id = login(dev);
    qzclient_EnableKeepSession(id, 0);
    return id;
  }
};

// Each row runs against an appliance, a session and an Out of its own, so a failed row leaves
// nothing behind that could change the next one.
TEST_F(Monitor, EveryReaderSendsItsRequestAndFillsOnlyItsArea) {
  Bytes perf = be(0).i32(0);
  // The length 3 is given because a string built from the bare literal would end at its first zero
  // byte. The five groups end in 5, 6, 7, 8 and 9, and with the zeros in front the check can tell
  // whether the bytes were swapped.
  for (int i = 0; i < 5; ++i) perf.raw(std::string("\0\0\0", 3) + static_cast<char>(5 + i));
  // The count says 300 but 256 entries follow. The matching case expects the 300 to be stored
  // unchanged while the entries stop at index 255, so the count in the area can be larger than the
  // number of entries in it.
  Bytes enclosure = be(0).i32(0).i32(6).i32(300);
  enclosure.raw(entries(256, 1008).v.data(), 256 * 1008);
  // Each of the three sections has a result of its own in front. The third one lands in a as the
  // integer 4 at offset 0, 64 letters from offset 4, the count at 4 + 64 = 68 and the entries from
  // 72.
  Bytes allinfo = be(0).i32(0).raw(fill(QZ_ENVIRO_ALLINFO_A2_SIZE, 'a')).i32(0).raw(fill(QZ_ENVIRO_ALLINFO_A3_SIZE, 'b'));
  allinfo.i32(0).i32(4).raw(fill(64, 'c')).i32(2).raw(entries(2, 7320).v.data(), 2 * 7320);
  const Case cases[] = {
      {"cpufan_status", [](int id, Out& o) { return qzclient_get_cpufan_status(id, o.a.data()); }, 263, {},
       be(0).i32(-2).raw(fill(100, 'x')).raw(fill(100, 'y')).raw(fill(100, 'z')), -2,
       [](const Out& o) {
         // The blocks are not stored in wire order: the first goes to offset 200, the second to 0
         // and the third to 100. The result in this row is -2, and the area is filled all the
         // same.
         EXPECT_EQ(o.a[200], 'x');
         EXPECT_EQ(o.a[0], 'y');
         EXPECT_EQ(o.a[199], 'z');
         EXPECT_EQ(o.a[QZ_CPUFAN_STATUS_SIZE], kUntouched);
       }},
      {"nvr_status", [](int id, Out& o) { return qzclient_get_nvr_status(id, &o.ints[0]); }, 264, {}, be(-4).i32(9), 0,
       [](const Out& o) { EXPECT_EQ(o.ints[0], 9); }},
      {"nvr_status cut", [](int id, Out& o) { return qzclient_get_nvr_status(id, &o.ints[0]); }, 264, {}, be(0).raw("\0\1", 2), -1,
       [](const Out& o) { EXPECT_EQ(o.ints[0], -1); }},
      {"curbios", [](int id, Out& o) { return qzclient_get_curbios(id, reinterpret_cast<char*>(o.a.data())); }, 265, {},
       be(0).i32(0).str("K-2.1"), 0, [](const Out& o) { EXPECT_EQ(std::string(o.a.begin(), o.a.begin() + 6), std::string("K-2.1") + '\xEE'); }},
      {"curbios cut at its bound", [](int id, Out& o) { return qzclient_get_curbios(id, reinterpret_cast<char*>(o.a.data())); }, 265, {},
       be(0).i32(0).str(fill(300, 'v')), 0,
       [](const Out& o) { EXPECT_EQ(o.a[QZ_CURBIOS_MAX - 1], 'v'); EXPECT_EQ(o.a[QZ_CURBIOS_MAX], kUntouched); }},
      {"curbios refused", [](int id, Out& o) { return qzclient_get_curbios(id, reinterpret_cast<char*>(o.a.data())); }, 265, {},
       be(0).i32(-5).str("K"), -5, [](const Out& o) { EXPECT_EQ(o.a[0], kUntouched); }},
      {"byflag_ex", [](int id, Out& o) { return qzclient_get_disk_status_byflag_ex(id, "md1", &o.ints[0], &o.ints[1], &o.ints[2]); }, 273,
       Bytes().str("md1"), be(0).i32(0).i32(7).i32(8).i32(9), 0,
       [](const Out& o) { EXPECT_EQ(o.ints[0], 7); EXPECT_EQ(o.ints[2], 9); EXPECT_EQ(o.ints[3], -1); }},
      {"system_performance keeps the device's bytes", [](int id, Out& o) { return qzclient_get_system_performance(id, o.words); }, 300,
       {}, perf, 0,
       [](const Out& o) {
         // Read as bytes, because the export must not convert them: the first group stays 00 00 00
         // 05, so the 5 is at b[3]. Five words make 20 bytes, which leaves b[20] in the sixth word
         // as the guard.
         const auto* b = reinterpret_cast<const uint8_t*>(o.words);
         EXPECT_EQ(b[3], 5);
         EXPECT_EQ(b[0], 0);
         EXPECT_EQ(b[19], 9);
         EXPECT_EQ(b[20], kUntouched);
       }},
      {"average_io", [](int id, Out& o) { return qzclient_get_average_io(id, o.words); }, 302, {}, be(0).i32(0).raw("\1\2\3\4", 4), 0,
       [](const Out& o) { EXPECT_EQ(std::memcmp(o.words, "\1\2\3\4", 4), 0); EXPECT_EQ(o.words[1], 0xEEEEEEEEu); }},
      {"free_lun", [](int id, Out&) { return qzclient_get_free_lun(id); }, 303, {}, be(0).i32(7), 7},
      {"free_lun closed at once", [](int id, Out&) { return qzclient_get_free_lun(id); }, 303, {}, Bytes(), 2},
      {"headexpand", [](int id, Out& o) {
         // The eight outputs take up the whole of ints. This reply has no result after the status,
         // so the status 3 is itself what the call returns.
         int32_t* v = o.ints;
         return qzclient_get_headexpand(id, v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7);
       }, 501, {}, be(3).i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(7).i32(8), 3,
       [](const Out& o) { EXPECT_EQ(o.ints[0], 1); EXPECT_EQ(o.ints[7], 8); }},
      {"enviro_criticalval", [](int id, Out& o) { return qzclient_get_enviro_criticalval(id, o.a.data()); }, 611, {},
       be(0).i32(0).raw(fill(QZ_ENVIRO_CRITICALVAL_SIZE, 'k')), 0,
       [](const Out& o) { EXPECT_EQ(o.a[QZ_ENVIRO_CRITICALVAL_SIZE - 1], 'k'); EXPECT_EQ(o.a[QZ_ENVIRO_CRITICALVAL_SIZE], kUntouched); }},
      {"enviro_headinfo", [](int id, Out& o) { return qzclient_get_enviro_headinfo(id, o.a.data()); }, 613, {},
       be(0).i32(0).raw(fill(QZ_ENVIRO_HEADINFO_SIZE, 'h')), 0,
       [](const Out& o) { EXPECT_EQ(o.a[QZ_ENVIRO_HEADINFO_SIZE - 1], 'h'); EXPECT_EQ(o.a[QZ_ENVIRO_HEADINFO_SIZE], kUntouched); }},
      {"enviro_headinfo closed at once", [](int id, Out& o) { return qzclient_get_enviro_headinfo(id, o.a.data()); }, 613, {}, Bytes(), -1},
      {"enviro_chassisinfo", [](int id, Out& o) { return qzclient_get_enviro_chassisinfo(id, o.a.data()); }, 614, {},
       be(0).i32(0).raw(fill(QZ_ENVIRO_CHASSISINFO_SIZE, 's')), 0,
       [](const Out& o) { EXPECT_EQ(o.a[QZ_ENVIRO_CHASSISINFO_SIZE - 1], 's'); EXPECT_EQ(o.a[QZ_ENVIRO_CHASSISINFO_SIZE], kUntouched); }},
      {"enviro_enclosure count 300", [](int id, Out& o) { return qzclient_get_enviro_enclosure(id, o.a.data()); }, 615, {}, enclosure, 0,
       [](const Out& o) {
         // The count is copied out because the area is plain bytes. Entries start at offset 8, so
         // the last one starts at 8 + 255 * 1008 = 257048 and holds 'V'.
         int32_t count;
         std::memcpy(&count, o.a.data() + 4, 4);
         EXPECT_EQ(count, 300) << "stored as sent";
         EXPECT_EQ(o.a[8 + 255 * 1008], 'A' + 255 % 26);
         EXPECT_EQ(o.a[QZ_ENVIRO_ENCLOSURE_SIZE], kUntouched);
       }},
      {"enviro_enclosure negative count", [](int id, Out& o) { return qzclient_get_enviro_enclosure(id, o.a.data()); }, 615, {},
       be(0).i32(0).i32(6).i32(-3).raw(fill(1008, 'q')), 0, [](const Out& o) { EXPECT_EQ(o.a[8], kUntouched); }},
      {"enviro_allinfo", [](int id, Out& o) { return qzclient_get_enviro_allinfo(id, o.c.data(), o.b.data(), o.a.data()); }, 612, {}, allinfo, 0,
       [](const Out& o) {
         EXPECT_EQ(o.c[QZ_ENVIRO_ALLINFO_A2_SIZE - 1], 'a');
         EXPECT_EQ(o.c[QZ_ENVIRO_ALLINFO_A2_SIZE], kUntouched);
         EXPECT_EQ(o.b[QZ_ENVIRO_ALLINFO_A3_SIZE - 1], 'b');
         EXPECT_EQ(o.a[4], 'c');
         // The count sits behind the leading integer and the 64 letters, at offset 68. The second
         // entry starts at 72 + 7320 = 7392, and its 'B' shows that the entries are stored without
         // a gap.
         int32_t count;
         std::memcpy(&count, o.a.data() + 68, 4);
         EXPECT_EQ(count, 2);
         EXPECT_EQ(o.a[72 + 7320], 'B');
         EXPECT_EQ(o.a[72 + 2 * 7320], kUntouched);
       }},
      {"enviro_allinfo second section refused", [](int id, Out& o) { return qzclient_get_enviro_allinfo(id, o.c.data(), o.b.data(), o.a.data()); },
       612, {}, be(0).i32(0).raw(fill(QZ_ENVIRO_ALLINFO_A2_SIZE, 'a')).i32(-2).i32(-7), -7,
       [](const Out& o) { EXPECT_EQ(o.b[0], kUntouched); EXPECT_EQ(o.a[0], kUntouched); }},
      {"disk_temp_criticalval", [](int id, Out& o) { return qzclient_get_disk_temp_criticalval(id, &o.ints[0]); }, 620, {},
       be(0).i32(0).i32(55), 0, [](const Out& o) { EXPECT_EQ(o.ints[0], 55); }},
      {"CpuNetMem_Usedlog of a type that pushes nothing", [](int id, Out&) { return qzclient_download_CpuNetMem_Usedlog(id, nullptr, 7); },
       304, {}, be(-2), -2},
  };
  // Sent after the status.
  const std::map<std::string, Bytes> after_status = {{"CpuNetMem_Usedlog of a type that pushes nothing", be(7)}};
  for (const Case& c : cases) {
    fake::FakeAppliance dev;
    const int id = open(dev);
    Bytes req = head(c.cmd);
    req.raw(c.request.v.data(), c.request.v.size());
    // A row listed in after_status makes the client send more once it has the status. The
    // appliance then expects those bytes separately after its reply, because a single Expect
    // before the reply would wait for bytes not yet sent.
    auto more = after_status.find(c.name);
    if (c.reply.v.empty()) dev.on(c.cmd, {Expect(req), Close()});
    else if (more == after_status.end()) dev.on(c.cmd, {Expect(req), Send(c.reply), Drain()});
    else dev.on(c.cmd, {Expect(req), Send(c.reply), Expect(more->second), Drain()});
    // A new Out per row means that a byte left by an earlier export can't make a check pass.
    Out o;
    EXPECT_EQ(c.call(id, o), c.result) << c.name;
    if (c.check) c.check(o);
    // The streamed text is evaluated only when the expectation fails, so mismatches()[0] is not
    // read while the list is empty.
    EXPECT_TRUE(dev.mismatches().empty()) << c.name << ": " << dev.mismatches()[0];
  }
}

// A disk-status reply: status, count, then each disk's name and integers.
Bytes disks(int32_t status, int32_t count, std::initializer_list<std::pair<std::string, std::vector<int32_t>>> list) {
  // The count is passed separately from the list so that a reply can announce more disks than it
  // carries, as the row with 0x7fffffff and a single disk does.
  Bytes b = be(status).i32(count);
  for (const auto& [name, ints] : list) {
    b.str(name);
    for (int32_t v : ints) b.i32(v);
  }
  return b;
}

TEST_F(Monitor, DiskStatusListsAreAllocatedLinkedAndReleased) {
  struct Case {
    const char* what;
    int flag;  // 0: the getter without a flag
    Bytes reply;
    int result;
    int count;
    std::function<void(const qzclient_disk_status_record*)> check;
  } cases[] = {
      {"none", 0, be(0).i32(0), 0, 0, nullptr},
      {"two", 0, disks(0, 2, {{"sda", {1, 2, 3, 4}}, {"sdb", {5, 6, 7, 8}}}), 0, 2,
       [](const qzclient_disk_status_record* r) {
         EXPECT_STREQ(r[0].name, "sda");
         EXPECT_EQ(r[0].i20, 0);
         EXPECT_EQ(r[0].i28, 1);
         EXPECT_EQ(r[0].i40, 4);
         EXPECT_EQ(r[0].link, &r[1]);
         EXPECT_EQ(r[1].i40, 8);
         EXPECT_EQ(r[1].link, nullptr);
       }},
      {"flag 3 carries six integers", 3, disks(0, 1, {{"sdc", {1, 2, 3, 4, 5, 6}}}), 0, 1,
       [](const qzclient_disk_status_record* r) { EXPECT_EQ(r[0].i20, 1); EXPECT_EQ(r[0].i24, 2); EXPECT_EQ(r[0].i40, 6); }},
      {"flag 1 carries four", 1, disks(0, 1, {{"sdd", {1, 2, 3, 4}}}), 0, 1,
       [](const qzclient_disk_status_record* r) { EXPECT_EQ(r[0].i20, 0); EXPECT_EQ(r[0].i28, 1); }},
      {"a long name is cut, the integers after it stay in step", 1,
       disks(0, 1, {{fill(30, 'n'), {1, 2, 3, 4}}}), 0, 1,
       [](const qzclient_disk_status_record* r) {
         EXPECT_EQ(std::string(r[0].name, 20), fill(20, 'n'));
         EXPECT_EQ(r[0].i20, 0);
         EXPECT_EQ(r[0].i28, 1);
         EXPECT_EQ(r[0].i40, 4);
       }},
      {"a count no appliance has is refused", 0, disks(0, 0x7fffffff, {{"sda", {1, 2, 3, 4}}}), -1, 0, nullptr},
      {"device status", 0, be(-6).i32(-1), -6, -1, nullptr},
      // A cut reply hands out no array, and the caller walks no records.
      {"cut in the second disk", 0, [] { Bytes b = disks(0, 2, {{"sda", {1, 2, 3, 4}}, {"sdb", {5, 6, 7, 8}}}); b.v.resize(b.v.size() - 2); return b; }(),
       -101, 0, nullptr},
      {"flag 3, cut after its first disk", 3, disks(0, 2, {{"sdc", {1, 2, 3, 4, 5, 6}}}), -101, 0, nullptr},
  };
  for (const Case& c : cases) {
    fake::FakeAppliance dev;
    const int id = open(dev);
    const int cmd = c.flag ? 272 : 262;
    dev.on(cmd, {Expect(c.flag ? head(272).i32(c.flag) : head(262)), Send(c.reply), Drain()});
    qzclient_disk_status_record* recs = nullptr;
    int count = 99;
    const int r = c.flag ? qzclient_get_disk_status_byflag(id, &recs, &count, c.flag) : qzclient_get_disk_status(id, &recs, &count);
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    EXPECT_EQ(recs != nullptr, c.check != nullptr) << c.what;
    if (recs && c.check) c.check(recs);
    qzclient_release_disk_status(recs);
    EXPECT_TRUE(dev.mismatches().empty()) << c.what << ": " << dev.mismatches()[0];
  }
  qzclient_release_disk_status(nullptr);
  fake::FakeAppliance dev;
  const int id = open(dev);
  int count = 0;
  EXPECT_EQ(qzclient_get_disk_status(id, nullptr, &count), -12);
}

// Holds the six buffer and capacity pairs of one call. The give flags choose which pointers are
// passed, so a pair can lack its buffer alone. The export writes through the addresses of cap,
// which is why cap shows the stored counts after the call.
struct FanTemp {
  std::vector<uint8_t> buf[6];
  int cap[6];
  bool give_buffer[6];
  bool give_cap[6];
  int call(int id) {
    void* b[6];
    int* c[6];
    for (int i = 0; i < 6; ++i) {
      b[i] = give_buffer[i] ? buf[i].data() : nullptr;
      c[i] = give_cap[i] ? &cap[i] : nullptr;
    }
    return qzclient_get_enviro_fantemp(id, b[0], c[0], b[1], c[1], b[2], c[2], b[3], c[3], b[4], c[4], b[5], c[5]);
  }
  // caps: -1 no buffer and no capacity; otherwise a buffer of that many entries and the capacity.
  explicit FanTemp(const std::array<int, 6>& caps) {
    int i = 0;
    for (int c : caps) {
      // A capacity of 0 still passes both pointers, unlike -1, which passes neither. The mask test
      // needs the two to be distinct, although both end up asking for nothing.
      give_buffer[i] = give_cap[i] = c >= 0;
      cap[i] = c;
      // One entry more than the capacity is allocated and filled, so an export that stores one too
      // many writes into memory the test owns and can inspect. For -1 the size is max(-1, 0) + 1,
      // a single entry that is not passed on.
      buf[i].assign(static_cast<size_t>(std::max(c, 0) + 1) * QZ_FANTEMP_ENTRY_SIZE, kUntouched);
      ++i;
    }
  }
};

// The mask is built from the pairs that have a buffer and a capacity above 0. Pair 2 alone gives
// (2 << 16) | 2 = 131074, pairs 1 and 6 give (1 << 16) | 10 = 65546, and all six give (3 << 16) |
// 14 = 196622.
TEST_F(Monitor, FanTemperatureMaskNamesThePairsAskedFor) {
  struct Case {
    std::array<int, 6> caps;
    int32_t mask;
  } cases[] = {
      {{-1, 2, -1, -1, -1, -1}, (2 << 16) | 2},
      {{3, -1, -1, -1, -1, 1}, (1 << 16) | 10},
      {{-1, -1, -1, -1, -1, -1}, 0},
      {{0, 0, 0, 0, 0, 0}, 0},  // a capacity of 0 asks for nothing
      {{1, 1, 1, 1, 1, 1}, (3 << 16) | 14},
  };
  for (const Case& c : cases) {
    fake::FakeAppliance dev;
    const int id = open(dev);
    // The result -4 ends the exchange before any section, since this test is about the request.
    // The same -4 must come back to the caller.
    dev.on(616, {Expect(head(616).i32(c.mask)), Send(be(0).i32(-4)), Drain()});
    FanTemp f(c.caps);
    EXPECT_EQ(f.call(id), -4);
    EXPECT_TRUE(dev.mismatches().empty()) << c.mask << ": " << dev.mismatches()[0];
  }
}

// A negative count produces just the count with no entries behind it, because the loop does not
// run. Entry letters start again at 'a' in each section.
Bytes section(int count) {
  Bytes b = Bytes().i32(count);
  for (int i = 0; i < count; ++i) b.raw(fill(QZ_FANTEMP_ENTRY_SIZE, static_cast<char>('a' + i)));
  return b;
}

// The status and the result come once, in front of all sections. Fewer than six counts make a
// reply that ends early.
Bytes sections(std::initializer_list<int> counts) {
  Bytes b = be(0).i32(0);
  for (int n : counts) {
    const Bytes s = section(n);
    b.raw(s.v.data(), s.v.size());
  }
  return b;
}

TEST_F(Monitor, FanTemperatureSectionsTouchOnlyThePairsAskedFor) {
  fake::FakeAppliance dev;
  const int id = open(dev);
  // Pair 1 asks for 3 of 5; pair 2 gives a capacity but no buffer; pair 3 gets none; pair 4
  // asks for 2 of 1; pairs 5 and 6 are not asked for at all.
  FanTemp f(std::array<int, 6>{3, 7, 4, 2, -1, -1});
  // Pair 2 keeps its capacity pointer but loses its buffer, and the expected mask equals that of a
  // call naming pairs 1, 3 and 4 alone.
  f.give_buffer[1] = false;
  // All six sections come back although three pairs were asked for. The two entries of section 2
  // must be read and dropped, or the client would take them for the counts of sections 3 and 4.
  dev.on(616, {Expect(head(616).i32((1 << 16) | 6)), Send(sections({5, 2, 0, 1, 2, 0})), Drain()});
  EXPECT_EQ(f.call(id), 0);
  EXPECT_EQ(f.cap[0], 3);
  EXPECT_EQ(f.buf[0][2 * QZ_FANTEMP_ENTRY_SIZE], 'c');
  EXPECT_EQ(f.buf[0][3 * QZ_FANTEMP_ENTRY_SIZE], kUntouched) << "entries past the capacity are dropped";
  EXPECT_EQ(f.cap[1], 7) << "a pair not asked for keeps its capacity";
  // Capacities are rewritten with the number of entries stored: pair 3 goes from 4 to 0, pair 4
  // from 2 to 1, and pair 1 stays at 3 although 5 were sent.
  EXPECT_EQ(f.cap[2], 0);
  EXPECT_EQ(f.cap[3], 1);
  EXPECT_EQ(f.buf[3][0], 'a');
  EXPECT_EQ(f.buf[3][QZ_FANTEMP_ENTRY_SIZE], kUntouched);
  EXPECT_TRUE(dev.mismatches().empty()) << dev.mismatches()[0];

  struct Bad {
    const char* what;
    Bytes reply;
  } bad[] = {
      {"negative count in the first section", sections({-1})},
      {"negative count in a later section", sections({1, 0, -2})},
      {"a count no enclosure has", be(0).i32(0).i32(0).i32(0x7fffffff).raw(fill(QZ_FANTEMP_ENTRY_SIZE, 'x'))},
      {"cut inside an entry", [] { Bytes b = sections({2}); b.v.resize(b.v.size() - 10); return b; }()},
  };
  for (const Bad& b : bad) {
    fake::FakeAppliance dev;
    const int id = open(dev);
    dev.on(616, {Expect(head(616).i32((1 << 16) | 6)), Send(b.reply), Drain()});
    // Pair 2 is left out completely here, which gives the same mask as a pair without a buffer.
    // The bad section lies before pair 4 in each row, so pair 4 is the one that must read 0.
    FanTemp g(std::array<int, 6>{3, -1, 4, 2, -1, -1});
    EXPECT_EQ(g.call(id), -1) << b.what;
    EXPECT_EQ(g.cap[3], 0) << b.what << ": a pair not reached reports nothing";
    // Entries stored before the failure may still be counted. In the cut reply the first of two
    // entries is whole and the second lacks 10 bytes, so pair 1 can report 1 at most.
    EXPECT_LE(g.cap[0], 1) << b.what;
    EXPECT_TRUE(dev.mismatches().empty()) << b.what << ": " << dev.mismatches()[0];
  }
}

TEST_F(Monitor, UnknownSessionAndNoConnection) {
  const std::function<int(int)> calls[] = {
      [](int id) { return qzclient_get_free_lun(id); },
      [](int id) { qzclient_disk_status_record* r = nullptr; int n = 0; return qzclient_get_disk_status_byflag(id, &r, &n, 3); },
      [](int id) { std::vector<uint8_t> b(QZ_ENVIRO_ENCLOSURE_SIZE); return qzclient_get_enviro_enclosure(id, b.data()); },
      [](int id) { uint8_t b[72]; int n = 1; return qzclient_get_enviro_fantemp(id, b, &n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
      [](int id) { return qzclient_download_CpuNetMem_Usedlog(id, nullptr, 9); },
  };
  // No session has been opened in this test yet, so 77 names none and each call must return -10
  // without needing an appliance.
  for (const auto& f : calls) EXPECT_EQ(f(77), -10);
  fake::FakeAppliance dev;
  const int id = open(dev);
  const auto refusing = fixtures::BoundPort::Refusing();
  // The port is changed after the login, so the session is still known and the failure comes from
  // the connection: -101 and not -10. The refusing port has to stay in scope until the calls are
  // done.
  qzclient_setServerPort(dev.address().c_str(), refusing.port());
  for (const auto& f : calls) EXPECT_EQ(f(id), -101);
}

}  // namespace
}  // namespace qztest
