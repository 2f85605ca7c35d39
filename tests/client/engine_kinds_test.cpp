// The engine's nested records, counted entries, library-owned lists and reply variants, on
// replies held in memory.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "fixtures/fake_appliance.h"
#include "gtest/gtest.h"
#include "memory_exchange.h"

namespace {

using fake::be;
using fake::Bytes;
using namespace qz::engine;
using memx::run_on;

// A record with filler after its byte: i32, byte, (3 filler), i16, raw[2].
struct Inner {
  int32_t a;
  uint8_t b;
  // Named so that the test can set these bytes and compare whole structs; the layout below leaves
  // them out.
  uint8_t pad[3];
  int16_t c;
  uint8_t d[2];
};
// The offsets 0, 4, 8 and 10 skip bytes 5 to 7. An Inner takes 4 + 1 + 2 + 2 = 9 bytes on the wire
// and 12 in memory.
constexpr Field k_inner_fields[] = {at_i32(0), at_byte(4), at_i16(8), at_raw(10, 2)};
constexpr Layout k_inner{k_inner_fields, sizeof(Inner)};
struct Outer {
  int32_t n;
  Inner in[2];
};
// The nested records start at offset 4 and lie sizeof(Inner) apart, so the second is at 16. On the
// wire an Outer takes 4 + 2 * 9 = 22 bytes.
constexpr Field k_outer_fields[] = {at_i32(0), at_block(4, k_inner, 2)};
constexpr Layout k_outer{k_outer_fields, sizeof(Outer)};

// Argument numbers start at 2 for the first Arg in the list: i32(2) takes Arg(5) and block(3)
// takes Arg(&o).
constexpr Exchange k_set = row("set", 70).ask({i32(2), block(3, k_outer)}).plain();
constexpr Exchange k_get = row("get", 71).ask({i32(2)}).config(block(3, k_outer));

// Counts the receive calls, so a walk that goes on after the device went silent shows.
struct CountingSource : qz::ByteSource {
  // Has to be declared before inner: members are initialised in this order, and inner is built
  // from bytes.v.
  Bytes bytes;
  qz::MemorySource inner;
  int calls = 0;
  bool fail_at_end = false;
  explicit CountingSource(Bytes b) : bytes(std::move(b)), inner(bytes.v) {}
  int receive(void* buf, int len) override {
    ++calls;
    const int r = inner.receive(buf, len);
    // Turns the end of the data into a receive error, so that one class can play both a closing
    // and a failing device.
    return (r == 0 && fail_at_end) ? -1 : r;
  }
};

// Both records carry different byte values, so a swapped or shifted field would show up in the
// comparison.
const Bytes k_outer_wire = Bytes()
                               .i32(0x01020304)
                               .i32(0x11121314).raw("\x15", 1).i16(0x1617).raw("\x18\x19", 2)
                               .i32(0x21222324).raw("\x25", 1).i16(0x2627).raw("\x28\x29", 2);

TEST(EngineRecords, NestedRecordsTravelFieldByFieldWithoutFiller) {
  Outer o;
  std::memset(&o, 0xAA, sizeof o);  // filler that must never go out
  o.n = 0x01020304;
  o.in[0] = {0x11121314, 0x15, {0xAA, 0xAA, 0xAA}, 0x1617, {0x18, 0x19}};
  o.in[1] = {0x21222324, 0x25, {0xAA, 0xAA, 0xAA}, 0x2627, {0x28, 0x29}};
  std::vector<uint8_t> sent;
  run_on(k_set, be(0).i32(0), {Arg(5), Arg(&o)}, &sent);
  // Command, token, the integer argument and then the record; a filler byte sent by mistake would
  // appear as 0xAA.
  Bytes want = Bytes().i32(70).str("tk").i32(5);
  want.raw(k_outer_wire.v.data(), k_outer_wire.v.size());
  EXPECT_EQ(sent, want.v);

  Outer back;
  // The same 0xAA as in o, so the filler matches and memcmp can compare the structs whole.
  std::memset(&back, 0xAA, sizeof back);
  Bytes reply = be(0).i32(1).i32(1);
  reply.raw(k_outer_wire.v.data(), k_outer_wire.v.size());
  EXPECT_EQ(run_on(k_get, reply, {Arg(5), Arg(&back)}).result, 2) << "the last item's byte count";
  EXPECT_EQ(std::memcmp(&back, &o, sizeof o), 0);
}

// A record is read when the result is positive and the marker after it is 1. Result 0 stops before
// the record even though its bytes follow, and result 1 with marker 2 returns 2.
TEST(EngineRecords, ConfigurationReplyVariants) {
  struct Case {
    const char* what;
    Bytes reply;
    int result;
    bool filled;
  } cases[] = {
      {"result 0: no record", be(0).i32(0).raw(k_outer_wire.v.data(), k_outer_wire.v.size()), 0, false},
      {"negative result", be(0).i32(-3), -3, false},
      {"marker other than 1", be(0).i32(1).i32(2).raw(k_outer_wire.v.data(), k_outer_wire.v.size()), 2, false},
      {"cut inside the record", be(0).i32(1).i32(1).i32(7).i32(8), 0, true},
  };
  for (const Case& c : cases) {
    Outer back;
    std::memset(&back, 0xAA, sizeof back);
    EXPECT_EQ(run_on(k_get, c.reply, {Arg(5), Arg(&back)}).result, c.result) << c.what;
    // An untouched n holds 0xAA in all its bytes, so a value of 7 can come from the reply alone.
    EXPECT_EQ(back.n == 7, c.filled) << c.what;
    if (c.filled) {
      EXPECT_EQ(back.in[0].a, 8) << "fields before the cut arrive";
      EXPECT_EQ(back.in[0].b, 0xAA) << "fields after it keep their content";
    }
  }
}

TEST(EngineRecords, WalkStopsAtTheFirstFailedField) {
  // A device that fails after the record's first integer: one more receive, not one per field.
  CountingSource in(be(0).i32(1).i32(1).i32(7));
  in.fail_at_end = true;
  Outer back{};
  EXPECT_EQ(run_on(k_get, in, {Arg(5), Arg(&back)}).result, -1);
  // Status, result, marker and n make four receives; the fifth, for the first nested integer,
  // fails and ends the walk.
  EXPECT_EQ(in.calls, 5);
}

TEST(EngineRecords, CountedEntriesAreBoundedAndStoredAsSent) {
  struct Area {
    int32_t head;
    int32_t count;
    uint8_t entries[3][4];
    // Sits right behind the three entries, so a fourth one stored by mistake would overwrite it.
    uint8_t after[4];
  };
  // The numbers mirror Area: the count at offset 4, entries of 4 bytes, room for 3.
  constexpr Exchange x = row("entries", 72).record({i32(2, 0, When::ok), entries(2, 4, 4, 3, When::ok)});
  struct Case {
    int32_t count;
    int sent;
    int filled;
  } cases[] = {{2, 2, 2}, {300, 5, 3}, {-4, 1, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    Area a;
    std::memset(&a, 0xEE, sizeof a);
    Bytes reply = be(0).i32(0).i32(9).i32(c.count);
    for (int i = 0; i < c.sent; ++i) reply.raw(std::string(4, static_cast<char>('a' + i)));
    CountingSource in(reply);
    EXPECT_EQ(run_on(x, in, {Arg(&a)}).result, 0);
    EXPECT_EQ(a.head, 9);
    // The count is stored as the device sent it, 300 or -4 included, while three entries at most
    // are filled. Code that reads the area must not use the count unchecked as a loop bound.
    EXPECT_EQ(a.count, c.count);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.entries[i][0], i < c.filled ? 'a' + i : 0xEE) << c.count;
    EXPECT_EQ(a.after[0], 0xEE);
  }
}

// A section marked When::ok is read when the latest result word is 0. In the first reply -2 stops
// b from being read. In the second, 5 skips a's section, so the next word on the wire is already
// the second result, 0, and b is filled.
TEST(EngineRecords, ResultWordsBetweenSectionsDecideWhatFollows) {
  constexpr Exchange x = row("sections", 73).record({raw(2, 4, 0, When::ok), result_word(), raw(3, 4, 0, When::ok)});
  uint8_t a[4] = {}, b[4] = {};
  EXPECT_EQ(run_on(x, be(0).i32(0).raw("AAAA").i32(-2).raw("BBBB"), {Arg(a), Arg(b)}).result, -2);
  EXPECT_EQ(a[0], 'A');
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(run_on(x, be(0).i32(5).i32(0).raw("BBBB"), {Arg(a), Arg(b)}).result, 0);
  EXPECT_EQ(b[0], 'B');
}

TEST(EngineRecords, TextTooLongIsCutAndTheRestDropped) {
  struct Rec {
    char name[4];
    int32_t v;
  };
  constexpr Exchange x = row("text", 74).no_result({text(2, 4), i32(2, offsetof(Rec, v))});
  Rec r{};
  EXPECT_EQ(run_on(x, be(0).str("abcdefgh").i32(42), {Arg(&r)}).result, 0);
  // Four characters fill the field and leave no room for a terminating zero, hence the explicit
  // length.
  EXPECT_EQ(std::string(r.name, 4), "abcd");
  EXPECT_EQ(r.v, 42) << "the field after a cut text is read in step";
}

TEST(EngineRecords, StartValueAndWholeReplies) {
  constexpr Exchange start = row("start", 75).plain().starting(2);
  // With no reply at all the start value 2 is returned; a reply that arrives replaces it.
  EXPECT_EQ(run_on(start, Bytes(), {}).result, 2);
  EXPECT_EQ(run_on(start, be(0).i32(6), {}).result, 6);
  constexpr Exchange whole = row("whole", 76).no_result_whole({i32(2)});
  int32_t v = -1;
  // The whole variant reads its field despite the status -4 and returns 0.
  EXPECT_EQ(run_on(whole, be(-4).i32(8), {Arg(&v)}).result, 0);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(run_on(whole, be(0).raw("\x01\x02", 2), {Arg(&v)}).result, -1);
  // Still the 8 from the call before: two bytes of an integer are not stored.
  EXPECT_EQ(v, 8);
}

TEST(EngineRecords, OwnedListIsAllocatedChainedAndBounded) {
  struct Rec {
    int32_t v;
    void* link;
  };
  static constexpr Field layout[] = {at_i32(0)};
  constexpr Exchange x = row("owned", 77).owned(2, 3, sizeof(Rec), offsetof(Rec, link), layout);
  // A status, a count and `sent` records holding 10, 11, ...
  auto owned = [](int32_t count, int sent) {
    Bytes b = be(0).i32(count);
    for (int i = 0; i < sent; ++i) b.i32(10 + i);
    return b;
  };
  struct Case {
    const char* what;
    Bytes reply;
    int result;
    int count;
    bool allocated;
  } cases[] = {
      {"two records", owned(2, 2), 0, 2, true},
      {"a refusing status", be(-3).i32(0), -3, 0, false},
      {"a negative count", be(0).i32(-5), 0, -5, false},
      {"a hostile count", be(0).i32(0x7fffffff).i32(10), -1, 0, false},  // never an allocation sized by the device
      {"the most records an appliance holds", owned(4096, 4096), 0, 4096, true},
      {"one record more", owned(4097, 4097), -1, 0, false},
      // A cut reply: the array is freed, not handed out, and the caller walks no records.
      {"cut in the records", owned(2, 1), -101, 0, false},
      {"4096 announced, none sent", owned(4096, 0), -101, 0, false},
      {"cut inside the count", be(0).raw("\0\0\0", 3), -101, 0, false},
      {"closed after status 0", be(0), -101, 0, false},
      {"closed after a refusing status", be(-3), -3, 0, false},
      {"closed before the status", Bytes(), 0, 99, false},
  };
  for (const Case& c : cases) {
    Rec* out = reinterpret_cast<Rec*>(0x1);  // left unchanged unless an array is made
    int count = 99;
    EXPECT_EQ(run_on(x, c.reply, {Arg(&out), Arg(&count)}).result, c.result) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    if (!c.allocated) {
      EXPECT_EQ(out, reinterpret_cast<Rec*>(0x1));
      continue;
    }
    ASSERT_NE(out, reinterpret_cast<Rec*>(0x1));
    EXPECT_EQ(out[0].v, 10);
    EXPECT_EQ(out[0].link, &out[1]);
    EXPECT_EQ(out[1].v, 11);
    EXPECT_EQ(out[c.count - 1].v, 10 + c.count - 1) << c.what;
    EXPECT_EQ(out[c.count - 1].link, nullptr) << c.what;
    std::free(out);
  }
}

}  // namespace
