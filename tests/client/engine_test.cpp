// The exchange engine on replies held in memory: every exchange kind and the hostile replies.
#include <cstddef>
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

// Runs one-line exchange descriptions against replies held in memory and checks what goes out,
// what comes back as the result and what lands in the caller's buffers. Each row names its
// arguments by position, and the first Arg of a call is position 2. A test builds a reply from a
// status word and the words or bytes after it, hands it to run_on with the arguments, and compares
// the Outcome, the captured request or the buffers. Rows and argument lists must therefore change
// together.
struct Rec {
  uint8_t name[8];
  int32_t value;
  void* link;
};
// Fields stand in the order they arrive, not in struct order: value comes before the eight name
// bytes. The link is left out because it is no part of the reply.
constexpr Field k_rec_layout[] = {at_i32(offsetof(Rec, value)), at_raw(offsetof(Rec, name), 8)};

constexpr Exchange k_plain = row("plain", 31).ask({str(2), i32(3)}).plain();
constexpr Exchange k_status = row("status", 224).status_only();
constexpr Exchange k_record = row("record", 50).record({i32s(2, 2, When::ok)});
// Argument 2 is the record buffer and argument 3 points to its length in bytes, which is also the
// source of the capacity sent in the request.
constexpr Exchange k_list = row("list", 45).ask({capacity(3)}).list(2, 3, sizeof(Rec), offsetof(Rec, link), k_rec_layout);
constexpr Exchange k_dialogue = row("dialogue", 650).then_send({cstr(2)}).plain();
constexpr Exchange k_text = row("text", 662).then_send({str(2)}).no_result({text(3, 16)});

TEST(Engine, RequestBytesFollowTheRow) {
  std::vector<uint8_t> sent;
  run_on(k_plain, be(0).i32(0), {Arg("ab"), Arg(7)}, &sent);
  EXPECT_EQ(sent, Bytes().i32(31).str("tk").str("ab").i32(7).v);
  run_on(k_dialogue, be(0).i32(0), {Arg("xyz")}, &sent);
  // cstr counts the terminator, so "xyz" goes out as length 4, three letters and a zero byte.
  EXPECT_EQ(sent, Bytes().i32(650).str("tk").i32(4).raw("xyz").zeros(1).v);
}

TEST(Engine, StatusAndResultHandling) {
  struct Case {
    const char* what;
    const Exchange* x;
    Bytes reply;
    int result;
    bool rejected;
  } cases[] = {
      {"plain result", &k_plain, be(0).i32(-5), -5, false},
      {"closed before the status", &k_plain, Bytes(), 0, false},
      {"closed after the status", &k_plain, be(3), 3, false},
      {"partial status word", &k_plain, Bytes().raw("\xff\xff", 2), 0, false},
      {"partial result word", &k_plain, be(0).raw("\x01", 1), 0, false},
      {"token rejected", &k_plain, be(-10).i32(0), -10, true},
      {"status only", &k_status, be(-3).i32(9), -3, false},
  };
  // A nonzero status becomes the result even if another word follows, and -10 also sets rejected.
  // A word cut short counts as 0: two bytes of status give 0, and status 0 with one byte of result
  // gives 0 too.
  for (const Case& c : cases) {
    const Outcome o = run_on(*c.x, c.reply, {Arg("a"), Arg(1)});
    EXPECT_EQ(o.result, c.result) << c.what;
    EXPECT_EQ(o.rejected, c.rejected) << c.what;
  }
}

TEST(Engine, RecordFieldsOnlyWhenTheResultIsZero) {
  // Filling with -1 makes an untouched output visible, which a zero fill would not tell apart from
  // a stored 0.
  int32_t out[2] = {-1, -1};
  EXPECT_EQ(run_on(k_record, be(0).i32(0).i32(11).i32(12), {Arg(out)}).result, 0);
  EXPECT_EQ(out[0], 11);
  EXPECT_EQ(out[1], 12);
  out[0] = out[1] = -1;
  EXPECT_EQ(run_on(k_record, be(0).i32(4).i32(11).i32(12), {Arg(out)}).result, 4);
  EXPECT_EQ(out[0], -1);
}

// Builds a list reply whose announced count may differ from the records that follow. Each name is
// five letters plus three zeros to fill the eight bytes of Rec::name, so the index must stay a
// single digit.
Bytes records(int count, int sent) {
  Bytes b = be(0).i32(count);
  for (int i = 0; i < sent; ++i) b.i32(100 + i).raw("name" + std::to_string(i)).zeros(3);
  return b;
}

TEST(Engine, ListFillsAndChainsTheRecords) {
  Rec recs[3] = {};
  int len = sizeof recs;
  std::vector<uint8_t> sent;
  EXPECT_EQ(run_on(k_list, records(3, 3), {Arg(recs), Arg(&len)}, &sent).result, 3);
  EXPECT_EQ(sent, Bytes().i32(45).str("tk").i32(3).v);  // capacity = len / R
  EXPECT_EQ(recs[0].link, &recs[1]);
  EXPECT_EQ(recs[1].link, &recs[2]);
  EXPECT_EQ(recs[2].link, nullptr);
  EXPECT_EQ(recs[2].value, 102);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(recs[1].name), 5), "name1");
}

TEST(Engine, ListTooSmallReadsWhatFitsAndReportsTheNeededLength) {
  struct Case {
    int room;   // records the caller has room for
    int count;  // records the device announces
  } cases[] = {{0, 3}, {2, 3}, {1, 0x7fffffff}};
  for (const Case& c : cases) {
    // The extra record is a guard behind the caller's room. It also keeps the buffer pointer
    // non-null when room is 0, as a null buffer is refused with -12 before anything is sent.
    std::vector<Rec> recs(static_cast<size_t>(c.room) + 1);
    std::memset(recs.data(), 0, recs.size() * sizeof(Rec));
    int len = c.room * static_cast<int>(sizeof(Rec));
    const Outcome o = run_on(k_list, records(c.count, std::min(c.count, 3)), {Arg(recs.data()), Arg(&len)});
    EXPECT_EQ(o.result, -11);
    // Computed wider than int: 0x7fffffff records overflow an int length, so the engine is
    // expected to report 0x7fffffff instead of a wrapped value.
    const long long needed = static_cast<long long>(c.count) * sizeof(Rec);
    EXPECT_EQ(len, needed > 0x7fffffff ? 0x7fffffff : needed);
    EXPECT_EQ(recs[static_cast<size_t>(c.room)].value, 0) << "nothing written past the caller's room";
    // Despite the -11 result, the records that fit are stored.
    if (c.room >= 1) {
      EXPECT_EQ(recs[0].value, 100);
    }
  }
}

// Once the status has come, a reply cut in its count or records is no answer: -101, and no
// half-filled record is linked in as a whole one. A close before the status stays 0.
TEST(Engine, CutListRepliesAreFailures) {
  constexpr Exchange k_array = row("array", 168).array(2, 8, 4);
  auto cut = [](Bytes b, size_t drop) {
    b.v.resize(b.v.size() - drop);
    return b;
  };
  struct Case {
    const char* what;
    const Exchange* x;
    Bytes reply;
    int room;  // records the caller has room for
    int result;
    int whole;  // records left filled and linked
  } cases[] = {
      {"closed before the status", &k_list, Bytes(), 3, 0, 0},
      {"cut inside the status", &k_list, Bytes().raw("\0\0", 2), 3, 0, 0},
      {"closed after status 0", &k_list, be(0), 3, -101, 0},
      {"closed after a refusing status", &k_list, be(-3), 3, -3, 0},
      {"cut inside the count", &k_list, be(0).raw("\0\0", 2), 3, -101, 0},
      {"cut inside the second record", &k_list, cut(records(3, 2), 3), 3, -101, 1},
      {"cut between two records", &k_list, records(3, 2), 3, -101, 2},
      {"cut in what fits a small buffer", &k_list, cut(records(3, 2), 3), 2, -101, 1},
      {"array cut inside the count", &k_array, be(0).raw("\0", 1), 3, -101, 0},
      {"array cut inside an entry", &k_array, be(0).i32(2).zeros(12), 3, -101, 0},
      {"array closed after a refusing status", &k_array, be(-4), 3, -4, 0},
  };
  for (const Case& c : cases) {
    Rec recs[3];
    std::memset(recs, 0, sizeof recs);
    int len = c.room * static_cast<int>(sizeof(Rec));
    const Outcome o = run_on(*c.x, c.reply, {Arg(recs), Arg(&len)});
    EXPECT_EQ(o.result, c.result) << c.what;
    if (c.x != &k_list) continue;
    EXPECT_EQ(len, c.room * static_cast<int>(sizeof(Rec))) << c.what << ": no needed length for a failed call";
    for (int i = 0; i < 3; ++i) {
      const bool filled = i < c.whole;
      EXPECT_EQ(recs[i].value, filled ? 100 + i : 0) << c.what << " record " << i;
      EXPECT_EQ(recs[i].link, i + 1 < c.whole ? &recs[i + 1] : nullptr) << c.what << " record " << i;
      if (!filled) {
        EXPECT_EQ(recs[i].name[0], 0) << c.what << ": a half-filled record is zeroed";
      }
    }
  }
}

TEST(Engine, NegativeCountIsReturnedAndNegativeLengthRefused) {
  Rec rec{};
  int len = sizeof rec;
  EXPECT_EQ(run_on(k_list, be(0).i32(-6), {Arg(&rec), Arg(&len)}).result, -6);
  int bad = -1;
  // Bad arguments go straight to check_args, since run_on expects that check to return 0.
  EXPECT_EQ(check_args(k_list, std::vector<Arg>{Arg(&rec), Arg(&bad)}), -12);
  EXPECT_EQ(check_args(k_list, std::vector<Arg>{Arg(static_cast<void*>(nullptr)), Arg(&len)}), -12);
  EXPECT_EQ(check_args(k_plain, std::vector<Arg>{Arg(static_cast<const char*>(nullptr)), Arg(1)}), -12);
}

TEST(Engine, TextIsBoundedByItsField) {
  // The text field takes 16 characters and a terminator, so 17 bytes are the least this buffer may
  // have.
  char out[20];
  struct Case {
    Bytes reply;
    std::string kept;
  } cases[] = {
      {be(0).str("short"), "short"},
      {be(0).str(std::string(300, 'z')), std::string(16, 'z')},
      {be(0).i32(-40), ""},
      {be(0).i32(9).raw("abc"), "abc"},  // the device closed early
  };
  for (const Case& c : cases) {
    std::memset(out, 0, sizeof out);
    std::vector<uint8_t> sent;
    EXPECT_EQ(run_on(k_text, c.reply, {Arg("user"), Arg(out)}, &sent).result, 0);
    EXPECT_EQ(std::string(out), c.kept);
    EXPECT_EQ(out[16], 0);
    EXPECT_EQ(sent, Bytes().i32(662).str("tk").str("user").v);
  }
}

}  // namespace

namespace {

// One buffer serves several reply kinds, and its members match the rows below. A fourth entry
// would spill into number, which the entries cases expect to be empty, and a write past number
// shows in guard.
struct Area {
  uint8_t entries[3][4];
  char number[6];
  uint8_t guard[8];
};
constexpr Exchange k_fixed = row("fixed", 100).ask({fixed(2, 6), str(3)}).plain();
// The six bytes include the terminator, so five characters remain: -1234567 is kept as "-1234".
constexpr Exchange k_decimal = row("decimal", 150).record({decimal(2, offsetof(Area, number), 6, When::ok)});
constexpr Exchange k_counted = row("counted", 125).array(2, 4, 3);
// The word after the result takes its place only on success: 0 then 500 gives 500, while -3 then
// 500 stays -3.
constexpr Exchange k_value = row("value", 274).record({result_word(When::ok)});

// A fixed field is sent without length or terminator and is six bytes wide whatever the text. The
// "n" behind it would shift if the width varied.
TEST(Engine, FixedWidthTextTravelsCutOrZeroPadded) {
  struct Case {
    const char* text;
    Bytes field;
  } cases[] = {{"ab", Bytes().raw("ab").zeros(4)}, {"abcdef", Bytes().raw("abcdef")}, {"abcdefgh", Bytes().raw("abcdef")}, {"", Bytes().zeros(6)}};
  for (const Case& c : cases) {
    std::vector<uint8_t> sent;
    run_on(k_fixed, be(0).i32(0), {Arg(c.text), Arg("n")}, &sent);
    Bytes want = Bytes().i32(100).str("tk");
    want.raw(c.field.v.data(), c.field.v.size()).str("n");
    EXPECT_EQ(sent, want.v) << c.text;
  }
}

TEST(Engine, ReplyKindsThatShapeTheResult) {
  struct Case {
    const char* what;
    const Exchange* x;
    Bytes reply;
    int result;
    std::string number;  // Area::number as text
    std::string entries; // Area::entries as bytes
  } cases[] = {
      {"decimal", &k_decimal, be(0).i32(0).i32(42), 0, "42", ""},
      {"negative decimal", &k_decimal, be(0).i32(0).i32(-7), 0, "-7", ""},
      {"decimal cut to its field", &k_decimal, be(0).i32(0).i32(-1234567), 0, "-1234", ""},
      {"decimal only on success", &k_decimal, be(0).i32(3).i32(42), 3, "", ""},
      {"entries", &k_counted, be(0).i32(2).raw("aaaabbbb"), 2, "", "aaaabbbb"},
      {"entries beyond the maximum are dropped", &k_counted, be(0).i32(5).raw("aaaabbbbccccddddeeee"), 3, "", "aaaabbbbcccc"},
      {"no entries", &k_counted, be(0).i32(-2).raw("aaaa"), -2, "", ""},
      {"value replaces the result", &k_value, be(0).i32(0).i32(500), 500, "", ""},
      {"failed result is kept", &k_value, be(0).i32(-3).i32(500), -3, "", ""},
  };
  for (const Case& c : cases) {
    Area a;
    std::memset(&a, 0, sizeof a);
    EXPECT_EQ(run_on(*c.x, c.reply, {Arg(&a)}).result, c.result) << c.what;
    EXPECT_EQ(std::string(a.number), c.number) << c.what;
    // Three full entries leave no zero byte inside the array, so strnlen keeps the read from
    // running on into number.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a.entries), strnlen(reinterpret_cast<char*>(a.entries), sizeof a.entries)), c.entries)
        << c.what;
    EXPECT_EQ(a.guard[0], 0) << c.what;
  }
}

}  // namespace
