// The hand-written exchanges fed from memory: request bytes written out from the catalogue
// lines, and the shared status steps (a failed read is -101, a refused token -10 and marks the
// session) in every one of them.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "conversations.h"
#include "login.h"
#include "fixtures/fake_appliance.h"
#include "gtest/gtest.h"
#include "memory_exchange.h"

namespace {

using fake::be;
using fake::Bytes;
using qz::MemorySource;
using memx::Captured;
using qz::Outcome;

// Where the exchanges put their outputs. The sys_id row is the exception and writes to g_sys_id.
struct Out {
  char text[80];
  qztime time;
  int verdict;
};

using Talk = std::function<Outcome(Out& o, qz::ByteSource& in, qz::ByteSink& out)>;

struct Exchange {
  // The tests pick out "logout" and "probe" by this text, so renaming those rows changes what is
  // expected of them.
  const char* name;
  Talk talk;
  Bytes request;  // everything sent, the head included
  Bytes reply;    // a reply of the main road
  int result;
};

// Outlives the run of its row, so it can be checked after the loop. The extra byte is for the
// terminating zero.
char g_sys_id[qz::kTextMax + 1];

// Builds the table anew on every call. The upload row must stay first, because a test below takes
// it by index.
std::vector<Exchange> exchanges() {
  const Bytes key = Bytes().i32(9).raw("10.0.0.1").zeros(1);
  return {
      {"upload", [](Out& o, auto& in, auto& out) { return qz::upload_talk("tk", "p.bin", "/dev/null", &o.verdict, in, out); },
       be(30).str("tk").str("p.bin").i32(0), be(0).i32(-5), 0},
      {"sys_id", [](Out&, auto& in, auto& out) { return qz::sys_id_talk("tk", g_sys_id, in, out); }, be(49).str("tk"),
       be(0).i32(0).str("SN1"), 0},
      {"time", [](Out& o, auto& in, auto& out) { return qz::time_talk("tk", o.time, in, out); }, be(50).str("tk"),
       be(0).i32(0).i32(2020).i32(1).i32(2).i32(3).i32(4).i32(5), 0},
      {"product_name", [](Out& o, auto& in, auto& out) { return qz::product_name_talk("tk", o.text, 16, in, out); },
       be(630).str("tk"), be(0).i32(1), 0},
      {"other_info", [](Out& o, auto& in, auto& out) { return qz::other_info_talk("tk", "10.0.0.1", o.text, 20, in, out); },
       Bytes(be(657).str("tk")).raw(key.v.data(), key.v.size()), be(0).i32(1).str("10.0.0.2"), 0},
      {"other_info_ex", [](Out& o, auto& in, auto& out) { return qz::other_info_ex_talk("tk", o.text, 64, in, out); },
       be(671).str("tk"), be(0).i32(0).str("10.0.0.1:10.0.0.2"), 0},
      {"logout", [](Out&, auto& in, auto& out) { return qz::logout_talk("tk", in, out); }, be(2).str("tk"), be(4), 4},
      {"probe", [](Out&, auto& in, auto& out) { return qz::probe_talk("tk", in, out); }, be(305).str("tk"), be(-44), 0},
      {"push_request", [](Out&, auto& in, auto& out) {
         // The fields go out behind the token, so the request reads 224, "tk", 7.
         const int32_t fields[] = {7};
         return qz::push_request_talk(224, fields, "tk", in, out);
       },
       be(224).str("tk").i32(7), be(3), 3},
  };
}

// Plays one exchange against a canned reply. The end value decides what the client meets after the
// last byte, a closed or a stalled connection. The sent bytes are handed back when the caller asks
// for them.
Outcome run(const Exchange& x, Out& o, const Bytes& reply, MemorySource::End end, std::vector<uint8_t>* sent = nullptr) {
  MemorySource in(reply.v, end);
  Captured out;
  const Outcome r = x.talk(o, in, out);
  if (sent) *sent = out.bytes;
  return r;
}

// Covers the good replies. A positive status can be the result itself: logout gets 4 and returns
// 4, push_request gets 3 and returns 3. The probe returns 0 although its device sent -44.
TEST(Conversations, RequestAndResultOfTheMainRoad) {
  for (const Exchange& x : exchanges()) {
    Out o{};
    std::vector<uint8_t> sent;
    const Outcome r = run(x, o, x.reply, MemorySource::End::close, &sent);
    EXPECT_EQ(r.result, x.result) << x.name;
    EXPECT_EQ(r.rejected, std::string(x.name) == "logout") << x.name;  // a logout ends its session
    // The probe ignores its reply; every other exchange reads what its device sent, not more.
    EXPECT_EQ(sent, x.request.v) << x.name;
  }
  Out o{};
  // A new Out is used because those in the loop are gone; the verdict -5 arrives beside a result
  // of 0.
  run(exchanges()[0], o, be(0).i32(-5), MemorySource::End::close);
  EXPECT_EQ(o.verdict, -5);
  // Filled by the sys_id row in the loop above, so this line depends on that loop having run.
  EXPECT_STREQ(g_sys_id, "SN1");
}

TEST(Conversations, EveryExchangeSharesTheStatusSteps) {
  for (const Exchange& x : exchanges()) {
    if (std::string(x.name) == "probe") continue;  // reads one word and ignores it
    Out o{};
    // One Out serves both runs below, so the 99 checked at the end covers the failed and the
    // refused exchange together.
    o.verdict = 99;
    const Outcome failed = run(x, o, Bytes(), MemorySource::End::stall);
    EXPECT_EQ(failed.result, -101) << x.name;
    // Holds for logout too: without a status from the device the session is not marked.
    EXPECT_FALSE(failed.rejected) << x.name;
    // The zero behind the -10 would look like a good result to an exchange that read on past the
    // refusal.
    const Outcome refused = run(x, o, be(-10).i32(0), MemorySource::End::close);
    EXPECT_EQ(refused.result, -10) << x.name;
    EXPECT_TRUE(refused.rejected) << x.name;
    EXPECT_EQ(o.verdict, 99) << x.name;
  }
}

// A device that closes or stalls after any byte of its answer: only the whole answer counts.
TEST(Conversations, LoginAndUploadCutAtEveryByte) {
  const Bytes login = be(0).str("token-abc");
  // Eight bytes, a status and a verdict, so the cuts run from 0 to 8 and just the last one may
  // succeed.
  const Bytes upload = be(0).i32(-5);
  for (const auto end : {MemorySource::End::close, MemorySource::End::stall}) {
    // The full length is included on purpose. With the stalling end it shows that the client does
    // not wait for more once the answer is complete.
    for (size_t cut = 0; cut <= login.v.size(); ++cut) {
      MemorySource in(std::span(login.v.data(), cut), end);
      Captured out;
      char token[qz::kTextMax + 1] = "unchanged";
      const int r = qz::login_converse(in, out, 1, 0, "u", "p", token);
      if (cut == login.v.size()) {
        EXPECT_EQ(r, 0);
        EXPECT_STREQ(token, "token-abc");
      } else {
        EXPECT_EQ(r, -101) << "login cut after " << cut << " bytes";
      }
    }
    for (size_t cut = 0; cut <= upload.v.size(); ++cut) {
      MemorySource in(std::span(upload.v.data(), cut), end);
      Captured out;
      int verdict = 99;
      const Outcome r = qz::upload_talk("tk", "p.bin", "/dev/null", &verdict, in, out);
      EXPECT_EQ(r.result, cut == upload.v.size() ? 0 : -101) << "upload cut after " << cut << " bytes";
      // A verdict cut after one to three of its bytes must leave 99 in place, not a half-built
      // number.
      EXPECT_EQ(verdict, cut == upload.v.size() ? -5 : 99) << "upload cut after " << cut << " bytes";
    }
  }
}

TEST(Conversations, PushedWordThenFile) {
  const std::string path = ::testing::TempDir() + "/pushed.bin";
  struct Case {
    Bytes pushed;
    const char* path;
    int result;
  } cases[] = {
      {Bytes().le32(0).i32(3).raw("abc"), path.c_str(), 0},
      {Bytes().le32(5), path.c_str(), 1},          // not produced: the device may connect again
      {Bytes().raw("\0\0", 2), path.c_str(), 1},  // no whole word
      {Bytes().le32(0).i32(3).raw("abc"), "/no/such/dir/f", -16},
      {Bytes().le32(0).i32(10).raw("abc"), path.c_str(), -101},  // cut short of its size
      {Bytes().le32(0).i32(-3), path.c_str(), -101},             // a size below 0
      {Bytes().le32(0).raw("\0\0", 2), path.c_str(), -101},     // cut inside the size
  };
  for (const Case& c : cases) {
    MemorySource in(c.pushed.v);
    EXPECT_EQ(qz::push_receive_talk(in, c.path), c.result);
  }
}

// The stored archive gets the mode any new file of the host process gets: its umask holds.
TEST(Conversations, PushedFileTakesTheProcessUmask) {
  const std::string path = ::testing::TempDir() + "/pushed_mode.bin";
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    std::remove(path.c_str());
    const mode_t before = ::umask(mask);
    const Bytes pushed = Bytes().le32(0).i32(3).raw("abc");
    MemorySource in(pushed.v);
    const int r = qz::push_receive_talk(in, path.c_str());
    ::umask(before);
    ASSERT_EQ(r, 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask) << std::oct << mask;
  }
  std::remove(path.c_str());
}

}  // namespace
