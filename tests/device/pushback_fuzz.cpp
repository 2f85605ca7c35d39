// Arbitrary bytes as what a device sends on a push-back connection (status word, then the framed
// archive), through the receive thread's body into a temporary folder that is emptied per input.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "device/pushback.h"

namespace {

namespace fs = std::filesystem;

// Aborting makes the fuzzer keep the input as a failure, and unlike assert it also works in builds
// with NDEBUG.
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "pushback_fuzz: %s\n", what);
  std::abort();
}

class CFuzzFolder {
 public:
  CFuzzFolder() {
    std::string pattern = (fs::temp_directory_path() / "tessaly-pushback-fuzz-XXXXXX").string();
    // mkdtemp writes the final name into the pattern's own buffer. On failure the path stays
    // empty, which the destructor and the fuzz entry both check.
    if (::mkdtemp(pattern.data())) m_path = pattern;
  }
  ~CFuzzFolder() {
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(m_path, ec);
  }
  CFuzzFolder(const CFuzzFolder&) = delete;
  CFuzzFolder& operator=(const CFuzzFolder&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }

// Sends everything, then closes; stops early when the receiver has closed its end.
void Push(int socket, const uint8_t* data, size_t size) {
  // Runs on its own thread: a large input can fill the socket buffer, and send would then block
  // until the receiver reads.
  while (size > 0) {
    const ssize_t w = ::send(socket, data, size, MSG_NOSIGNAL);
    if (w <= 0) break;
    data += w;
    size -= static_cast<size_t>(w);
  }
  ::close(socket);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One folder serves the whole process, so each input has to leave it empty for the next.
  static const CFuzzFolder folder;
  if (folder.Path().empty()) return 0;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;

  const std::string ip = "192.0.2.7";
  auto record = std::make_shared<DownTask>(ends[0], ip, folder.Path() + "/", 0, std::string());
  std::thread device(Push, ends[1], data, size);
  LogRecvThread(record);
  device.join();

  // What the bytes must have given.
  int status = -1;
  // This failure text stands for inputs with a zero status word whose size is missing, not
  // positive, or larger than what follows.
  std::string message = "下载失败";
  bool stored = false;
  if (size < 4) {
    message = PushbackStatusText(-1);
  } else if (const int32_t word = static_cast<int32_t>(Le32(data)); word != 0) {
    message = PushbackStatusText(word);
  } else if (size >= 8) {
    // The size is read as signed, so FF FF FF F0 becomes -16 and is refused. The status word
    // before it is little-endian, the size big-endian.
    const int32_t length = static_cast<int32_t>(Be32(data + 4));
    // The test for at least 1 comes before the cast, which would turn a negative size into a huge
    // one. Extra bytes are allowed: 20 bytes in all with a size of 5 leave 12, and 5 are stored.
    stored = length >= 1 && size - 8 >= static_cast<size_t>(length);
    if (stored) {
      status = 1;
      message = "下载成功";
    }
  }
  // The receive thread's body owns the socket and must have closed it on every path.
  Require(record->m_socket == -1, "socket left open");
  Require(record->m_nStatus == status, "wrong transfer status");
  Require(record->m_strMessage == message, "wrong transfer message");

  const std::string path = folder.Path() + "/maintain_" + ip + ".log.tar.gz";
  if (stored) {
    std::ifstream in(path, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    const size_t length = Be32(data + 4);
    Require(got == std::string(reinterpret_cast<const char*>(data + 8), length), "archive differs from what was sent");
  }
  std::error_code ec;
  fs::remove(path, ec);
  // With the finished archive removed, anything still here is a leftover of an unfinished
  // transfer.
  Require(fs::is_empty(folder.Path(), ec), "files left in the folder");
  return 0;
}
