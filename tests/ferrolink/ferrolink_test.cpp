/*
 * Checks the ferrolink C interface against a device described in a text file, which the library
 * finds through FERROLINK_SIM. Each test writes such a file with UseSim, logs in, drives the calls
 * and compares their answers with the lines it wrote. Upgrade and download states are scripted as
 * sequences, so the order and number of the state queries matter. The structure layouts are
 * checked at compile time.
 */
#include <ferrolink.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Callers fill these structures and pass them by address, so a changed size or offset would break
// programs already compiled.
static_assert(sizeof(FRL_INIT_CONFIG) == 256);
static_assert(sizeof(FRL_DEVICE_INFO) == 80);
static_assert(sizeof(FRL_DOWNLOAD_COND) == 260);
static_assert(offsetof(FRL_DOWNLOAD_COND, type) == 4);
static_assert(offsetof(FRL_XML_INPUT, request) == sizeof(void*));
static_assert(offsetof(FRL_XML_INPUT, request_len) == 2 * sizeof(void*));
static_assert(offsetof(FRL_XML_OUTPUT, reply) == sizeof(void*));
// With 8-byte pointers this is offset 20, and request_len above is at 16.
static_assert(offsetof(FRL_XML_OUTPUT, reply_len) == 2 * sizeof(void*) + 4);

namespace fs = std::filesystem;

// The folder is named by pid alone, so the tests of one process use the same path in turn;
// TearDown must clear it before the next one starts.
class FerrolinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("ferrolink_test_" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
    FRL_DEV_Init();
  }
  void TearDown() override {
    ::unsetenv("FERROLINK_SIM");
    fs::remove_all(m_dir);
  }
  void UseSim(const std::string& text) {
    const fs::path file = m_dir / "sim.txt";
    std::ofstream(file) << text;
    ::setenv("FERROLINK_SIM", file.c_str(), 1);
  }
  fs::path m_dir;
};

// A wrong address or port gives a connect error, and the password error appears only once both
// match. The last case has a port that is no number, so its line yields no device.
TEST_F(FerrolinkTest, LoginAnswersByAddressPortAndAccount) {
  struct Case {
    const char* sim;  // null: no FERROLINK_SIM
    const char* ip;
    uint16_t port;
    const char* password;
    bool ok;
    int error;
  };
  const char* sim = "# one device\ndevice 127.0.0.5 8000 admin secret\n";
  const Case cases[] = {
      {nullptr, "127.0.0.5", 8000, "secret", false, FRL_ERR_CONNECT},
      {sim, "127.0.0.5", 8000, "secret", true, FRL_NOERROR},
      {sim, "127.0.0.5", 8000, "wrong", false, FRL_ERR_PASSWORD},
      {sim, "127.0.0.6", 8000, "secret", false, FRL_ERR_CONNECT},
      {sim, "127.0.0.5", 8001, "secret", false, FRL_ERR_CONNECT},
      {"device 127.0.0.5 notaport admin secret\n", "127.0.0.5", 8000, "secret", false, FRL_ERR_CONNECT},
  };
  for (const Case& c : cases) {
    // Unsetting matters even for the first case, since the variable could be inherited from the
    // environment of the test run.
    if (c.sim) UseSim(c.sim); else ::unsetenv("FERROLINK_SIM");
    FRL_DEVICE_INFO info{};
    const int id = FRL_DEV_Login(c.ip, c.port, "admin", c.password, &info);
    EXPECT_EQ(id >= 0, c.ok) << c.ip << ":" << c.port << " " << c.password;
    if (c.ok) {
      EXPECT_EQ(FRL_DEV_Logout(id), 1);
    } else {
      EXPECT_EQ(FRL_DEV_GetLastError(), c.error) << c.ip << ":" << c.port;
    }
  }
}

TEST_F(FerrolinkTest, SequencesArchiveRebootAndXml) {
  const fs::path archive = m_dir / "payload.bin";
  std::ofstream(archive, std::ios::binary) << "archive-bytes";
  const fs::path package = m_dir / "p.bin";
  std::ofstream(package) << "pkg";
  // Each download step is state:percent, so "2:40 4:100" answers state 2 at 40 percent and then
  // state 4 at 100. In the xml line "\\n" puts a backslash and an n into the file, not a line
  // break.
  UseSim("device 127.0.0.5 8000 admin secret\nupgrade 2 5\ndownload 2:40 4:100\narchive " +
         archive.string() + "\nreboot refuse\nxml GET /a => <r>1</r>\\n<s/>\n");
  const int id = FRL_DEV_Login("127.0.0.5", 8000, "admin", "secret", nullptr);
  ASSERT_GE(id, 0);

  const int up = FRL_DEV_Upgrade(id, 0, package.c_str(), 0, 0);
  ASSERT_GE(up, 0);
  EXPECT_EQ(FRL_DEV_GetUpgradeState(up), 2);
  EXPECT_EQ(FRL_DEV_GetUpgradeState(up), 5);
  EXPECT_EQ(FRL_DEV_GetUpgradeState(up), 5);  // the last answer repeats
  EXPECT_EQ(FRL_DEV_CloseUpgradeHandle(up), 1);
  // A closed handle is no longer known, so its state is -1 and not the last answer, 5.
  EXPECT_EQ(FRL_DEV_GetUpgradeState(up), -1);
  EXPECT_EQ(FRL_DEV_Upgrade(id, 0, (m_dir / "missing.bin").c_str(), 0, 0), -1);

  FRL_DOWNLOAD_COND cond{};
  cond.size = sizeof cond;
  cond.type = 2;
  const fs::path local = m_dir / "out.tar.gz";
  // The same condition is refused with command 26 and accepted with 27, so the command number
  // alone decides here.
  EXPECT_EQ(FRL_DEV_StartDownload(id, 26, &cond, sizeof cond, local.c_str()), -1);
  const int down = FRL_DEV_StartDownload(id, 27, &cond, sizeof cond, local.c_str());
  ASSERT_GE(down, 0);
  int percent = 0;
  EXPECT_EQ(FRL_DEV_GetDownloadState(down, &percent), 2);
  EXPECT_EQ(percent, 40);
  // The local file must not appear while the transfer is under way; it is there at the final state
  // with the 13 bytes of "archive-bytes".
  EXPECT_FALSE(fs::exists(local));
  EXPECT_EQ(FRL_DEV_GetDownloadState(down, &percent), 4);
  EXPECT_EQ(percent, 100);
  EXPECT_EQ(fs::file_size(local), 13u);
  EXPECT_EQ(FRL_DEV_StopDownload(down), 1);

  EXPECT_EQ(FRL_DEV_Reboot(id), 0);

  char reply[8];
  char status[16];
  FRL_XML_INPUT in{};
  in.size = sizeof in;
  in.request = "GET /a";
  // The six characters of "GET /a" without the terminator. "GET /b" further down has the same
  // length, so the field stays valid when the pointer is changed.
  in.request_len = 6;
  in.body = "";
  FRL_XML_OUTPUT out{};
  out.size = sizeof out;
  out.reply = reply;
  out.reply_size = sizeof reply;
  out.status = status;
  out.status_size = sizeof status;
  ASSERT_NE(FRL_DEV_XmlConfig(id, &in, &out), 0);
  EXPECT_STREQ(reply, "<r>1</r");  // cut to the buffer, terminated
  // The sim file has no xml line for this request.
  in.request = "GET /b";
  EXPECT_EQ(FRL_DEV_XmlConfig(id, &in, &out), 0);
  EXPECT_EQ(FRL_DEV_GetLastError(), FRL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(FRL_DEV_Logout(id), 1);
}

// A delivery that cannot be written whole leaves the archive already under the name as it was
// and no part of the new one beside it.
TEST_F(FerrolinkTest, FailedArchiveWriteKeepsThePreviousArchive) {
  const fs::path payload = m_dir / "payload.bin";
  // 65536 bytes, sixteen times the 4096 the file limit below lets through.
  std::ofstream(payload, std::ios::binary) << std::string(64 * 1024, 'n');
  UseSim("device 127.0.0.5 8000 admin secret\ndownload 1:100\narchive " + payload.string() + "\n");
  const int id = FRL_DEV_Login("127.0.0.5", 8000, "admin", "secret", nullptr);
  ASSERT_GE(id, 0);
  // A folder of its own, so that the entry count below does not include sim.txt and the payload.
  const fs::path out = m_dir / "out";
  fs::create_directories(out);
  const fs::path local = out / "maintain.log.tar.gz";
  std::ofstream(local, std::ios::binary) << "previous archive";
  FRL_DOWNLOAD_COND cond{};
  cond.size = sizeof cond;
  cond.type = 2;

  // Files may grow to 4 KiB only, so the write stops part-way (EFBIG, not a signal).
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered; with the hard limit untouched, the old value can be set again
  // without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int down = FRL_DEV_StartDownload(id, 27, &cond, sizeof cond, local.c_str());
  int percent = 0;
  // The value -2 stands for a download that did not start. No ASSERT is used here, because it
  // would leave the test with the small file limit still in force.
  const int state = down >= 0 ? FRL_DEV_GetDownloadState(down, &percent) : -2;
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(state, 3);
  EXPECT_EQ(FRL_DEV_GetLastError(), FRL_ERR_FILE);
  std::ifstream in(local, std::ios::binary);
  const std::string kept(std::istreambuf_iterator<char>(in), {});
  // Comparing inside EXPECT_TRUE keeps a failure short: it prints the byte count instead of the
  // file's whole content.
  EXPECT_TRUE(kept == "previous archive") << kept.size() << " bytes under the name";
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++files;
  // A temporary file left beside the archive would make this 2.
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(FRL_DEV_StopDownload(down), 1);

  // Once it can be written, the new archive replaces the old one whole.
  const int again = FRL_DEV_StartDownload(id, 27, &cond, sizeof cond, local.c_str());
  EXPECT_EQ(FRL_DEV_GetDownloadState(again, &percent), 1);
  EXPECT_EQ(fs::file_size(local), 64u * 1024);
  EXPECT_EQ(FRL_DEV_StopDownload(again), 1);
  EXPECT_EQ(FRL_DEV_Logout(id), 1);
}

// The request comes as an address and a length; nothing past that length is read.
TEST_F(FerrolinkTest, XmlRequestTakesItsStatedLengthOnly) {
  UseSim("device 127.0.0.5 8000 admin secret\nxml GET /a => <r/>\n");
  const int id = FRL_DEV_Login("127.0.0.5", 8000, "admin", "secret", nullptr);
  ASSERT_GE(id, 0);
  struct Case {
    std::string bytes;  // exactly the stated length, no terminator after it
    bool ok;
  };
  // The second case holds "GET /a", a zero byte and an x, 8 bytes in all. It must fail, which
  // shows that the stated length counts and not the first zero byte.
  const Case cases[] = {
      {"GET /a", true},
      {std::string("GET /a\0x", 8), false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The heap block is exactly as long as the request, so a memory checker can report a read one
    // byte past it.
    const auto line = std::make_unique<char[]>(c.bytes.size());
    std::memcpy(line.get(), c.bytes.data(), c.bytes.size());
    char reply[64] = {};
    FRL_XML_INPUT in{};
    in.size = sizeof in;
    in.request = line.get();
    in.request_len = static_cast<uint32_t>(c.bytes.size());
    in.body = "";
    FRL_XML_OUTPUT out{};
    out.size = sizeof out;
    out.reply = reply;
    out.reply_size = sizeof reply;
    EXPECT_EQ(FRL_DEV_XmlConfig(id, &in, &out) != 0, c.ok) << c.bytes.size();
    if (c.ok) {
      EXPECT_STREQ(reply, "<r/>");
    }
  }
  EXPECT_EQ(FRL_DEV_Logout(id), 1);
}

}  // namespace
