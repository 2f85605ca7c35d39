// The library's push-back receiver: listening before the request, only the session's device,
// word first, then the framed file.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "push_sender.h"
#include "pushback.h"
#include "qz_test.h"

namespace qztest {
namespace {

// Where a refused or failed download must not write.
std::string unused_path() { return ::testing::TempDir() + "unused"; }

namespace fs = std::filesystem;
using Pushback = Library;

TEST_F(Pushback, StoresThePushOfTheSessionsDeviceOnly) {
  fake::FakeAppliance dev("127.0.0.2");
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  dev.on(224, {Expect(head(224)), Send(be(0))});
  const std::string path = ::testing::TempDir() + "maintain.tar.gz";
  std::remove(path.c_str());
  const std::string archive(2000, 'A');
  std::thread device([&] {
    ASSERT_TRUE(dev.wait_for(224, 1, std::chrono::seconds(5)));  // the receiver listened first
    EXPECT_TRUE(push("127.0.0.3", Bytes().le32(0).i32(5).raw("wrong")));  // another sender
    EXPECT_TRUE(push("127.0.0.2", Bytes().le32(5)));                      // not produced yet
    EXPECT_TRUE(push("127.0.0.2", Bytes().le32(0).i32(2000).raw(archive)));
  });
  EXPECT_EQ(qzclient_download_complete_maintainlog(id, path.c_str()), 0);
  device.join();
  EXPECT_EQ(read_file(path), archive);
}

TEST_F(Pushback, StatusRefusalsFileErrorsAndTheBoundedWait) {
  fake::FakeAppliance dev("127.0.0.2");
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  dev.on(224, {Expect(head(224)), Send(be(-3))});
  dev.on(224, {Expect(head(224)), Send(be(0))});
  EXPECT_EQ(qzclient_download_complete_maintainlog(id, unused_path().c_str()), -3);  // no wait for a push

  std::thread device([&] {
    ASSERT_TRUE(dev.wait_for(224, 2, std::chrono::seconds(5)));
    push("127.0.0.2", Bytes().le32(0).i32(4).raw("data"));
  });
  EXPECT_EQ(qzclient_download_complete_maintainlog(id, "/no/such/dir/log"), -16);
  device.join();

  // Nobody pushes: the wait ends (1 200 s scaled) with -101.
  EXPECT_EQ(qzclient_download_complete_maintainlog(id, unused_path().c_str()), -101);
}

// A push cut short of its announced size, or announcing a size below 0, fails the download and
// leaves the archive an earlier download stored there; only a whole push replaces it, and nothing
// half-written stays beside it.
TEST_F(Pushback, CutPushesFailAndKeepTheEarlierArchive) {
  fake::FakeAppliance dev("127.0.0.2");
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  const fs::path dir = fs::path(::testing::TempDir()) / "cut_pushes";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "maintain.tar.gz").string();
  std::ofstream(path, std::ios::binary) << "earlier";
  const struct {
    const char* what;
    Bytes pushed;
    int result;
    const char* stored;
  } cases[] = {
      {"2^31-1 announced, 1 MiB sent", Bytes().le32(0).i32(INT32_MAX).raw(std::string(1 << 20, 'm')), -101, "earlier"},
      {"1 000 announced, 600 sent", Bytes().le32(0).i32(1000).raw(std::string(600, 'c')), -101, "earlier"},
      {"a size below 0", Bytes().le32(0).i32(-5), -101, "earlier"},
      {"cut inside the size", Bytes().le32(0).raw("\0\0", 2), -101, "earlier"},
      {"an empty file", Bytes().le32(0).i32(0), 0, "earlier"},
      {"whole", Bytes().le32(0).i32(5).raw("fresh"), 0, "fresh"},
  };
  int requests = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++requests;
    dev.on(224, {Expect(head(224)), Send(be(0))});
    std::thread device([&] {
      ASSERT_TRUE(dev.wait_for(224, requests, std::chrono::seconds(5)));
      EXPECT_TRUE(push("127.0.0.2", c.pushed));
    });
    EXPECT_EQ(qzclient_download_complete_maintainlog(id, path.c_str()), c.result);
    device.join();
    const std::string stored = read_file(path);
    EXPECT_TRUE(stored == c.stored) << stored.size() << " bytes stored";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
  fs::remove_all(dir);
}

// The configuration is read once: this case runs in a process of its own, whose receiver is
// told a port that this test holds.
class PushbackPortTaken : public Library {
 protected:
  void SetUp() override {
    m_taken = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(m_taken, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ASSERT_EQ(::bind(m_taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(m_taken, 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(m_taken, reinterpret_cast<sockaddr*>(&a), &len);
    ::setenv("QUORVEX_PUSHBACK_PORT", std::to_string(ntohs(a.sin_port)).c_str(), 1);
    Library::SetUp();
  }
  void TearDown() override {
    Library::TearDown();
    ::close(m_taken);
  }
  int m_taken = -1;
};

TEST_F(PushbackPortTaken, FailsAtOnce) {
  fake::FakeAppliance dev("127.0.0.2");
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  EXPECT_EQ(qzclient_download_complete_maintainlog(id, unused_path().c_str()), -1);
  EXPECT_EQ(dev.count(224), 0);
  EXPECT_EQ(qz::pushback_listener_port(), 0);
}

}  // namespace
}  // namespace qztest

int main(int argc, char** argv) { return qztest::RunPushTests(argc, argv); }
