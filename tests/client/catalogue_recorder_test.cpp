// The recorder exports against the fake appliance: every configuration record written out by
// hand, field by field in its table's order, with a distinct byte pattern per field; set sends
// exactly those bytes (no filler), get fills the record back from them.
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "config.h"
#include "fixtures/bound_port.h"
#include "qz_test.h"

namespace qztest {
namespace {

// Buffers are prefilled with this value, so a byte that still holds it was never written. That
// works because Pattern only hands out 1 to 250.
constexpr uint8_t kFiller = 0xFF;  // never a pattern byte

// Fills the fields of a record in wire order with bytes 1..250 in turn and writes the wire form.
struct Pattern {
  // The expected wire image. Each helper below appends to it in call order, so the order of calls
  // in a fill function is the wire order being tested.
  Bytes wire;
  uint8_t next = 1;
  // Wraps from 250 back to 1 (250 % 250 + 1), so neighbouring bytes always differ and neither 0
  // nor the filler can appear. A swapped or shifted field then shows up in the comparison.
  uint8_t b() {
    const uint8_t v = next;
    next = static_cast<uint8_t>(next % 250 + 1);
    return v;
  }
  // Braced initialisers run left to right, so x[0] takes the earliest byte. On a fresh Pattern the
  // bytes are 1, 2, 3, 4 and the field becomes 0x01020304 on any host byte order.
  void i32(int32_t& f) {
    uint8_t x[4] = {b(), b(), b(), b()};
    wire.raw(x, 4);  // big-endian on the wire
    // The casts to uint32_t come before the shifts because a first byte of 128 or more, shifted by
    // 24, would not fit a signed int.
    f = static_cast<int32_t>((uint32_t(x[0]) << 24) | (uint32_t(x[1]) << 16) | (uint32_t(x[2]) << 8) | x[3]);
  }
  void i16(int16_t& f) {
    uint8_t x[2] = {b(), b()};
    wire.raw(x, 2);
    f = static_cast<int16_t>((x[0] << 8) | x[1]);
  }
  void bytes(uint8_t* p, size_t n) {  // single bytes and raw runs look alike on the wire
    for (size_t i = 0; i < n; ++i) p[i] = b();
    wire.raw(p, n);
  }
  void handling(dvr_alarm_handling& h) {
    i32(h.i0);
    bytes(h.raw4, 4);
  }
  // Adds 7 * 4 * 4 = 112 wire bytes. Taking the array by reference makes the compiler reject a
  // schedule with other dimensions.
  void schedule(dvr_schedule_segment (&s)[7][4]) {
    for (auto& day : s)
      for (auto& seg : day) bytes(seg.b, 4);
  }
  void stream(dvr_stream_params& s) {
    bytes(&s.byStreamType, 1);
    bytes(s.b1, 3);
    i32(s.i4);
    i32(s.i8);
  }
  // One interface is 16 + 16 + 4 + 2 + 6 = 44 bytes on the wire.
  void iface(dvr_interface& f) {
    bytes(f.raw0, 16);
    bytes(f.raw16, 16);
    i32(f.i32);
    i16(f.h36);
    bytes(f.raw38, 6);
  }
};

// A field left out of a fill function keeps the filler and shortens the wire image, which the size
// check in the round-trip test catches. The same holds for the other fill functions.
void fill_pic(Pattern& p, dvr_pic_cfg& r) {
  p.i32(r.i0);
  p.bytes(r.raw4, 32);
  p.i32(r.i36);
  p.bytes(r.b40, 4);
  p.i32(r.i44);
  p.i16(r.h48);
  p.i16(r.h50);
  p.bytes(&r.trigger1.b0, 1);
  p.handling(r.trigger1.handling);
  p.schedule(r.trigger1.schedule);
  p.bytes(r.trigger2.raw0, 396);
  p.bytes(&r.trigger2.b396, 1);
  p.bytes(&r.trigger2.b397, 1);
  p.handling(r.trigger2.handling);
  p.schedule(r.trigger2.schedule);
  p.bytes(r.trigger2.raw520, 16);
  p.i32(r.trigger3.i0);
  for (auto& h : r.trigger3.h4) p.i16(h);
  p.handling(r.trigger3.handling);
  p.schedule(r.trigger3.schedule);
  p.i32(r.i844);
  for (auto& h : r.h848) p.i16(h);
  p.i32(r.i856);
  p.i16(r.h860);
  p.i16(r.h862);
  p.bytes(r.b864, 3);
}

void fill_compress(Pattern& p, dvr_compress_cfg& r) {
  p.i32(r.dwSize);
  p.stream(r.struRecordPara);
  p.stream(r.stream16);
}

// The wire has no gaps, so positions there can differ from those in the struct: i304 starts at
// wire byte 302, after 4 + 88 + 16 + 2 + 64 + 128.
void fill_net(Pattern& p, dvr_net_cfg& r) {
  p.i32(r.i0);
  p.iface(r.interfaces[0]);
  p.iface(r.interfaces[1]);
  p.bytes(r.raw92, 16);
  p.i16(r.h108);
  for (auto& f : r.raw110) p.bytes(f, 16);
  p.bytes(r.raw174, 128);
  p.i32(r.i304);
  p.bytes(r.raw308, 32);
  p.bytes(r.raw340, 16);
  p.bytes(r.raw356, 16);
  p.i16(r.h372);
}

// The table's 268 bytes are 8 leading, 7 * 4 for the days, 7 * 4 * 8 for the segments and 8
// trailing.
void fill_record(Pattern& p, dvr_record_cfg& r) {
  p.i32(r.i0);
  p.i32(r.i4);
  for (auto& d : r.days) {
    p.i16(d.h0);
    p.bytes(&d.b2, 1);
    p.bytes(&d.b3, 1);
  }
  for (auto& day : r.segments)
    for (auto& s : day) {
      p.bytes(s.segment.b, 4);
      p.bytes(&s.b4, 1);
      p.bytes(s.raw5, 3);
    }
  p.i32(r.i260);
  p.i32(r.i264);
}

void fill_alarm_in(Pattern& p, dvr_alarm_in_cfg& r) {
  p.i32(r.i0);
  p.bytes(r.raw4, 32);
  p.bytes(r.b36, 2);
  p.bytes(r.raw38, 2);
  p.handling(r.handling);
  p.schedule(r.schedule);
  for (auto& f : r.raw160) p.bytes(f, 16);
}

void fill_alarm_out(Pattern& p, dvr_alarm_out_cfg& r) {
  p.i32(r.i0);
  p.bytes(r.raw4, 32);
  p.i32(r.i36);
  p.schedule(r.schedule);
}

void fill_exception(Pattern& p, dvr_exception_cfg& r) {
  p.i32(r.i0);
  for (auto& h : r.handlings) p.handling(h);
}

// Each user takes 326 wire bytes, so the 5220 in the table is 4 + 16 * 326.
void fill_user(Pattern& p, dvr_user_cfg& r) {
  p.i32(r.i0);
  for (auto& u : r.users) {
    p.bytes(u.raw0, 32);
    p.bytes(u.raw32, 16);
    for (auto& v : u.i48) p.i32(v);
    for (auto& v : u.i176) p.i32(v);
    p.bytes(u.raw304, 16);
    p.bytes(u.raw320, 6);
  }
}

struct RecordCase {
  const char* name;
  int32_t get_cmd;  // the setter is the next command
  size_t size;
  size_t wire_size;
  // This is the size of the final piece read, not the record's length: 2 for net, which ends in an
  // i16, 6 for user, which ends in a six-byte run, and 1 for pic, whose closing bytes arrive
  // singly.
  int last;  // what a getter returns for a whole record
  std::function<void(Pattern&, void*)> fill;
  std::function<int(int, int, void*)> get;
  std::function<int(int, int, const void*)> set;
};

// Erases the record type so that one loop can drive all the tables. The void pointer handed to the
// lambdas must address at least sizeof(R) bytes, which is why the size is stored alongside them.
template <class R>
RecordCase record_case(const char* name, int32_t cmd, size_t wire, int last, void (*fill)(Pattern&, R&),
                       int (*get)(int, int, R*), int (*set)(int, int, const R*)) {
  return {name,
          cmd,
          sizeof(R),
          wire,
          last,
          [fill](Pattern& p, void* r) { fill(p, *static_cast<R*>(r)); },
          [get](int id, int a2, void* r) { return get(id, a2, static_cast<R*>(r)); },
          [set](int id, int a2, const void* r) { return set(id, a2, static_cast<const R*>(r)); }};
}

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
const std::vector<RecordCase>& record_cases() {
  static const std::vector<RecordCase> cases = {
      record_case("pic", 235, 862, 1, fill_pic, qzclient_getDvrPicCfg, qzclient_setDvrPicCfg),
      record_case("compress", 237, 28, 4, fill_compress, qzclient_getDvrCompressCfg, qzclient_setDvrCompressCfg),
      record_case("net", 239, 372, 2, fill_net, qzclient_getDvrNetCfg, qzclient_setDvrNetCfg),
      record_case("record", 241, 268, 4, fill_record, qzclient_getDvrRecordCfg, qzclient_setDvrRecordCfg),
      record_case("alarm in", 243, 4 + 32 + 2 + 2 + 8 + 112 + 112, 16, fill_alarm_in, qzclient_getDvrAlarmInCfg,
                  qzclient_setDvrAlarmInCfg),
      record_case("alarm out", 245, 152, 1, fill_alarm_out, qzclient_getDvrAlarmOutCfg, qzclient_setDvrAlarmOutCfg),
      record_case("exception", 247, 132, 4, fill_exception, qzclient_getDvrExceptionCfg, qzclient_setDvrExceptionCfg),
      record_case("user", 249, 5220, 6, fill_user, qzclient_getDvrUserCfg, qzclient_setDvrUserCfg),
  };
  return cases;
}

class Recorder : public Library {
 protected:
  int open(fake::FakeAppliance& dev) {
    const int id = login(dev);
    qzclient_EnableKeepSession(id, 0);
    return id;
  }
};

// Each record gets a fresh appliance and session, so scripts and mismatches from one case cannot
// leak into the next.
TEST_F(Recorder, EveryRecordTravelsFieldByFieldAndComesBackWhole) {
  for (const RecordCase& c : record_cases()) {
    std::vector<uint8_t> rec(c.size, kFiller);
    Pattern p;
    c.fill(p, rec.data());
    // Checks the hand-written table before any client call, so a slip in a fill function is not
    // mistaken for a client error.
    ASSERT_EQ(p.wire.v.size(), c.wire_size) << c.name << ": the test's own table";

    fake::FakeAppliance dev;
    const int id = open(dev);
    // The setter's request is head, second argument, then the record. The device answers status 0
    // and then -8, an unusual result that shows the return value is taken from the reply.
    dev.on(c.get_cmd + 1, {Expect(head(c.get_cmd + 1).i32(7).raw(p.wire.v.data(), p.wire.v.size())), Send(be(0).i32(-8)), Drain()});
    EXPECT_EQ(c.set(id, 7, rec.data()), -8) << c.name;

    // Status 0, result 1 and marker 1 must all come before the record bytes for the getter to fill
    // anything.
    Bytes reply = be(0).i32(1).i32(1);
    reply.raw(p.wire.v.data(), p.wire.v.size());
    dev.on(c.get_cmd, {Expect(head(c.get_cmd).i32(3)), Send(reply), Drain()});
    std::vector<uint8_t> back(c.size, kFiller);
    EXPECT_EQ(c.get(id, 3, back.data()), c.last) << c.name;
    // Compares whole buffers, including bytes no fill function touched. Those are 0xFF on both
    // sides unless the getter wrote into them.
    EXPECT_EQ(back, rec) << c.name << ": every field at its offset, the filler untouched";
    EXPECT_TRUE(dev.mismatches().empty()) << c.name << ": " << dev.mismatches()[0];
  }
}

// The reply has three gates: status, result, marker. A result of 0 or below, or a marker other
// than 1, becomes the return value and leaves the record alone, even when 862 record bytes follow.
TEST_F(Recorder, GettersReturnResultMarkerOrTheRecordsLastReceive) {
  struct Case {
    const char* what;
    Bytes reply;  // after the status
    int result;
    bool filled;
  } cases[] = {
      {"result 0", be(0).raw(std::string(862, 'x')), 0, false},
      {"device error", be(-3), -3, false},
      {"marker 2", be(1).i32(2).raw(std::string(862, 'x')), 2, false},
      {"whole record", be(1).i32(1).raw(std::string(862, 'x')), 1, true},
      {"closed inside the record", be(1).i32(1).raw(std::string(400, 'x')), 0, true},
  };
  for (const Case& c : cases) {
    fake::FakeAppliance dev;
    const int id = open(dev);
    Bytes reply = be(0);
    reply.raw(c.reply.v.data(), c.reply.v.size());
    dev.on(235, {Expect(head(235).i32(1)), Send(reply), Drain()});
    dvr_pic_cfg rec;
    // An unfilled i0 therefore reads as 0xFFFFFFFF, which cannot be confused with the 0x78787878
    // that four 'x' bytes produce.
    std::memset(&rec, kFiller, sizeof rec);
    EXPECT_EQ(qzclient_getDvrPicCfg(id, 1, &rec), c.result) << c.what;
    // The cut-off reply counts as filled: its 400 bytes cover i0, and the getter keeps what
    // arrived although it returns 0.
    EXPECT_EQ(rec.i0 == 0x78787878, c.filled) << c.what;
    // The last byte of the record, reached only when all 862 bytes arrive.
    EXPECT_EQ(rec.b864[2], c.result == 1 ? 'x' : kFiller) << c.what;
  }
}

// The limit of two time-outs lies between the single wait expected and the two and a half for
// which the device stays silent, so a client that waits for the device to close fails.
TEST_F(Recorder, ASilentDeviceCostsOneTimeOutNotOnePerField) {
  fake::FakeAppliance dev;
  const int id = open(dev);
  const auto timeout = qz::config().io_timeout();
  // The device stalls after the first user's name: without stopping, each of the thousand
  // fields after it would wait its own time-out until the device closes.
  dev.on(249, {Expect(head(249).i32(0)), Send(be(0).i32(1).i32(1).i32(5).raw(std::string(32, 'n'))),
               Silence(static_cast<int>(5 * timeout.count() / 2))});
  dvr_user_cfg rec{};
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(qzclient_getDvrUserCfg(id, 0, &rec), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2 * timeout);
  // What arrived before the stall stays in the record despite the -1. The record began zeroed, so
  // the 5 and the 'n' can only come from the reply.
  EXPECT_EQ(rec.i0, 5);
  EXPECT_EQ(rec.users[0].raw0[31], 'n');
}

TEST_F(Recorder, CompressGetterLogsWhatTheRecordHolds) {
  fake::FakeAppliance dev;
  const int id = open(dev);
  // The device refuses with -3, so no record bytes arrive and the values in the log must be the
  // caller's own 99 and 4.
  dev.on(237, {Expect(head(237).i32(2)), Send(be(0).i32(-3)), Drain()});
  dvr_compress_cfg rec{};
  rec.dwSize = 99;
  rec.struRecordPara.byStreamType = 4;
  EXPECT_EQ(qzclient_getDvrCompressCfg(id, 2, &rec), -3);
  std::ifstream log(qz::state_path("quorvex_log.log"));
  std::stringstream s;
  s << log.rdbuf();
  // Searches for the text anywhere in the log, so lines written by other calls do not matter.
  EXPECT_NE(s.str().find("dwSize = 28, dwSize = 99, cprcfg.struRecordPara.byStreamType = 4\n"), std::string::npos) << s.str();
}

TEST_F(Recorder, ServiceAndPanTiltZoomCommands) {
  struct Case {
    const char* what;
    std::function<int(int)> call;
    int32_t cmd;
    Bytes request;  // after the head
    Bytes after;    // sent after the status
    Bytes reply;    // after the status
    int result;
  } cases[] = {
      {"ptz", [](int id) { return qzclient_DvrPTZCtrl(id, 1, 2, 3); }, 251, Bytes().i32(1).i32(2).i32(3), {}, be(0), 0},
      {"get_state", [](int id) { return qzclient_qmb_get_state(id); }, 605, {}, {}, be(2), 2},
      {"start", [](int id) { return qzclient_qmb_start_service(id); }, 607, {}, {}, be(-4), -4},
      {"stop", [](int id) { return qzclient_qmb_stop_service(id, 9); }, 606, {}, Bytes().i32(9), be(0), 0},
  };
  for (const Case& c : cases) {
    fake::FakeAppliance dev;
    const int id = open(dev);
    Bytes req = head(c.cmd);
    req.raw(c.request.v.data(), c.request.v.size());
    // An empty after means the client sends nothing beyond its request. Otherwise the appliance
    // reads the extra word between the status and the reply, as with stop's 9.
    if (c.after.v.empty()) dev.on(c.cmd, {Expect(req), Send(be(0)), Send(c.reply), Drain()});
    else dev.on(c.cmd, {Expect(req), Send(be(0)), Expect(c.after), Send(c.reply), Drain()});
    EXPECT_EQ(c.call(id), c.result) << c.what;
    EXPECT_TRUE(dev.mismatches().empty()) << c.what << ": " << dev.mismatches()[0];
  }
  // A rejected token: the stop word is never sent.
  fake::FakeAppliance dev;
  const int id = open(dev);
  dev.on(606, {Expect(head(606)), Send(be(-10)), Drain()});
  EXPECT_EQ(qzclient_qmb_stop_service(id, 9), -10);
  const auto served = dev.served();
  ASSERT_FALSE(served.empty());
  // Compares everything received with the bare head, so a stop word sent despite the -10 status
  // would make the two differ.
  EXPECT_EQ(served.back().received, head(606).v);
}

TEST_F(Recorder, MissingRecordUnknownSessionAndNoConnection) {
  fake::FakeAppliance dev;
  const int id = open(dev);
  EXPECT_EQ(qzclient_getDvrNetCfg(id, 0, nullptr), -12);
  EXPECT_EQ(qzclient_setDvrNetCfg(id, 0, nullptr), -12);
  // Neither the get nor the set command reached the device, so the null record is turned down
  // before any request is sent.
  EXPECT_EQ(dev.count(239) + dev.count(240), 0);
  dvr_net_cfg rec{};
  // The record is valid here, so the -10 comes from the session id alone.
  EXPECT_EQ(qzclient_getDvrNetCfg(id + 5, 0, &rec), -10);
  const auto refusing = fixtures::BoundPort::Refusing();
  // Points the same address at a port that refuses connections. The session id is still known, so
  // the call gets as far as connecting and returns -101 instead of -10.
  qzclient_setServerPort(dev.address().c_str(), refusing.port());
  EXPECT_EQ(qzclient_setDvrNetCfg(id, 0, &rec), -101);
}

}  // namespace
}  // namespace qztest
