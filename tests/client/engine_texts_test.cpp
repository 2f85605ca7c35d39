// The engine's device-sized texts and arrays on replies held in memory: a stated length beyond
// its field is cut and the rest drained, so the fields after it stay in place.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "fixtures/fake_appliance.h"
#include "gtest/gtest.h"
#include "memory_exchange.h"

namespace {

using fake::be;
using fake::Bytes;
using namespace qz::engine;

// Checks texts and arrays whose stated size differs from the room the caller has. Surplus bytes
// must be read as well as dropped, because the next field starts where the previous one ended in
// the reply. The local run_on holds the reply source itself, so that besides returning the result
// it can expect every reply byte to be consumed. A reply built here must therefore hold exactly
// what its exchange reads.
struct Named {
  char name[8];
  int32_t length;
  char text[6];
  int32_t after;
  void* link;
};
// The length word arrives ahead of its text, and the record stores the length kept, not the one
// stated: 40 becomes 6 and -7 becomes 0.
constexpr Field k_named[] = {at_raw(offsetof(Named, name), 8), at_counted_text(offsetof(Named, length), offsetof(Named, text), 6),
                             at_i32(offsetof(Named, after))};
constexpr Exchange k_named_list = row("named", 148).ask({capacity(3)}).list(2, 3, sizeof(Named), offsetof(Named, link), k_named);
// Both texts are sent and then overwritten in place by the device's versions. The closing word is
// the result, here even when negative.
constexpr Exchange k_echo = row("echo", 156).ask({str(2), str(3)}).no_result({echo(2), echo(3), result_word()});
constexpr Exchange k_array = row("array", 168).ask({i32(2)}).array(3, 4, 2);
constexpr Exchange k_cut = row("cut", 59).ask({str_upto(2, 5), i32(3)});
// The field is four bytes into argument 2, so it lands in rec[1], and it is part of the reply only
// when the result is 1.
constexpr Exchange k_when_one = row("when one", 271).cleared(2, 8).record({i32(2, 4, When::one)});

int run_on(const Exchange& x, const Bytes& reply, std::vector<Arg> args, std::vector<uint8_t>* sent = nullptr) {
  qz::MemorySource in(reply.v);
  const int r = memx::run_on(x, in, std::move(args), sent).result;
  EXPECT_EQ(in.consumed(), reply.v.size()) << x.name << ": the whole reply is read";
  return r;
}

TEST(EngineTexts, ListTextLongerThanItsFieldIsCutAndTheRecordStaysAligned) {
  struct Case {
    int32_t stated;
    std::string sent;
    std::string kept;
    int32_t length;
  } cases[] = {
      {3, "abc", "abc", 3},
      {6, "abcdef", "abcdef", 6},
      {40, std::string(40, 'L'), std::string(6, 'L'), 6},
      {-7, "", "", 0},
  };
  for (const Case& c : cases) {
    Bytes reply = be(0).i32(2);
    // "name0xyz" fills the eight name bytes exactly. The marker 70 + i comes last, so a text read
    // too short or too far would show up in after.
    for (int i = 0; i < 2; ++i) reply.raw("name" + std::to_string(i) + "xyz").i32(c.stated).raw(c.sent).i32(70 + i);
    Named recs[3];
    std::memset(recs, 0, sizeof recs);  // as the call zeroes the buffer it states
    // The third record lies beyond the stated length of two, and its 0xEE fill reveals any write
    // there.
    std::memset(&recs[2], 0xEE, sizeof recs[2]);
    int len = 2 * sizeof(Named);
    EXPECT_EQ(run_on(k_named_list, reply, {Arg(recs), Arg(&len)}), 2) << c.stated;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(std::string(recs[i].name, 5), "name" + std::to_string(i));
      EXPECT_EQ(std::string(recs[i].text, c.kept.size()), c.kept);
      EXPECT_EQ(recs[i].length, c.length);
      EXPECT_EQ(recs[i].after, 70 + i) << c.stated;
    }
    EXPECT_EQ(recs[0].link, &recs[1]);
    EXPECT_EQ(recs[1].link, nullptr);
    EXPECT_EQ(static_cast<uint8_t>(recs[2].name[0]), 0xEE);
  }
}

TEST(EngineTexts, EchoWritesAtMostTheCallersTextAndNothingWhereItIsUnchanged) {
  struct Case {
    const char* what;
    std::string first, second;
    std::string want1, want2;
  } cases[] = {
      {"shorter texts overwrite the start", "ab", "", "aber", "share"},
      {"longer texts are cut to the caller's text", "ABCDEFGH", std::string(500, 'z'), "ABCD", "zzzzz"},
  };
  for (const Case& c : cases) {
    // Writable arrays are needed because the echo writes into them. The current text sets the
    // limit and no terminator is added: "ab" over "user" leaves "aber", and eight letters are cut
    // to four.
    char a2[] = "user";
    char a3[] = "share";
    std::vector<uint8_t> sent;
    EXPECT_EQ(run_on(k_echo, be(0).str(c.first).str(c.second).i32(-4), {Arg(a2), Arg(a3)}, &sent), -4) << c.what;
    EXPECT_EQ(sent, Bytes().i32(156).str("tk").str("user").str("share").v);
    EXPECT_EQ(std::string(a2), c.want1) << c.what;
    EXPECT_EQ(std::string(a3), c.want2) << c.what;
  }
  // Texts in read-only storage, handed back unchanged by the device, are never written.
  static const char kUser[] = "user";
  static const char kShare[] = "share";
  EXPECT_EQ(run_on(k_echo, be(0).str("user").str("share").i32(0), {Arg(kUser), Arg(kShare)}), 0);
}

TEST(EngineTexts, ArrayKeepsAtMostItsMaximumAndDrainsTheRest) {
  struct Case {
    int32_t count;
    int result;
    int kept;
  } cases[] = {{1, 1, 1}, {2, 2, 2}, {5, 2, 2}, {0, 0, 0}, {-3, -3, 0}};
  // With a count of 5, all twenty entry bytes are read but only eight are stored, and the result
  // is 2. A negative count is returned as it is, with no entries behind it.
  for (const Case& c : cases) {
    Bytes reply = be(0).i32(c.count);
    for (int i = 0; i < c.count; ++i) reply.raw("e" + std::to_string(i) + "__");
    char buf[12];
    std::memset(buf, '.', sizeof buf);
    EXPECT_EQ(run_on(k_array, reply, {Arg(1), Arg(buf)}), c.result) << c.count;
    for (int i = 0; i < c.kept; ++i) EXPECT_EQ(std::string(buf + 4 * i, 2), "e" + std::to_string(i));
    // The dots after the kept entries must survive, which shows that dropped entries never pass
    // through the caller's buffer.
    EXPECT_EQ(std::string(buf + 4 * c.kept, 12 - 4 * c.kept), std::string(12 - 4 * c.kept, '.')) << c.count;
  }
}

TEST(EngineTexts, RequestTextCutToItsWidth) {
  std::vector<uint8_t> sent;
  // Unlike a fixed field, this text keeps its length prefix and is not padded: eight letters
  // shrink to five, and "ab" stays two.
  run_on(k_cut, be(0).i32(0), {Arg("abcdefgh"), Arg(7)}, &sent);
  EXPECT_EQ(sent, Bytes().i32(59).str("tk").str("abcde").i32(7).v);
  run_on(k_cut, be(0).i32(0), {Arg("ab"), Arg(7)}, &sent);
  EXPECT_EQ(sent, Bytes().i32(59).str("tk").str("ab").i32(7).v);
  EXPECT_EQ(check_args(k_cut, std::vector<Arg>{Arg(static_cast<const char*>(nullptr)), Arg(7)}), -12);
}

TEST(EngineTexts, FieldsWhenTheResultIsOne) {
  int32_t rec[2] = {-1, -1};
  EXPECT_EQ(run_on(k_when_one, be(0).i32(1).i32(9), {Arg(rec)}), 1);
  EXPECT_EQ(rec[1], 9);
  EXPECT_EQ(run_on(k_when_one, be(0).i32(0), {Arg(rec)}), 0);
  EXPECT_EQ(check_args(k_when_one, std::vector<Arg>{Arg(static_cast<int32_t*>(nullptr))}), -12);
}

}  // namespace
