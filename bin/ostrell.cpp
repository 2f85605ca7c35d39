// The unpacker the log-analysis page starts for each archive:
//   ostrell [--max-entry BYTES] [--max-total BYTES] [--max-entries COUNT] ARCHIVE [FOLDER]
// FOLDER defaults to the archive's file name without its last ".tar.gz", beside it. Exit 0
// only when every entry was written whole and is in FOLDER; 1 for a wrong command line; 2 for
// an archive that was refused or failed, FOLDER then left as it was. Ended by SIGTERM, SIGINT or
// SIGHUP, it first removes what it had unpacked ("FOLDER.part-XXXXXX") and then ends by that
// signal.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bin/unpack.h"

namespace {

bool ReadNumber(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (!end || *end != '\0' || end == text || text[0] == '-') return false;
  out = value;
  return true;
}

int Usage() {
  std::fputs("usage: ostrell [--max-entry BYTES] [--max-total BYTES] [--max-entries COUNT] ARCHIVE [FOLDER]\n", stderr);
  return 1;
}

// The signals that ask the unpacker to stop, held back from the start and read when it looks,
// so that it ends only where it can still take away what it made.
class CStopSignals {
 public:
  CStopSignals() {
    sigemptyset(&m_set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&m_set, sig);
    if (::sigprocmask(SIG_BLOCK, &m_set, &m_before) != 0) return;
    m_fd = ::signalfd(-1, &m_set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Not able to look for them: better ended at once than never.
    if (m_fd < 0) ::sigprocmask(SIG_SETMASK, &m_before, nullptr);
  }
  ~CStopSignals() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CStopSignals(const CStopSignals&) = delete;
  CStopSignals& operator=(const CStopSignals&) = delete;

  // The first stop signal that came, 0 while none has.
  int Received() {
    signalfd_siginfo info{};
    if (m_received == 0 && m_fd >= 0 && ::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      m_received = static_cast<int>(info.ssi_signo);
    return m_received;
  }

  // Ends the process as the signal received would have.
  [[noreturn]] void EndByReceived() {
    std::fflush(stderr);
    ::signal(m_received, SIG_DFL);
    ::raise(m_received);  // held back until the mask below lets it through
    ::sigprocmask(SIG_SETMASK, &m_before, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, m_received);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::_Exit(128 + m_received);
  }

 private:
  sigset_t m_set{};
  sigset_t m_before{};
  int m_fd = -1;
  int m_received = 0;
};

}  // namespace

int main(int argc, char** argv) {
  CStopSignals stop;
  // Names in the archive come back as UTF-8, whatever the starter's locale.
  if (!std::setlocale(LC_ALL, "C.UTF-8")) std::setlocale(LC_ALL, "");
  unpack::SLimits limits;
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::uint64_t* limit = arg == "--max-entry"     ? &limits.maxEntryBytes
                           : arg == "--max-total"   ? &limits.maxTotalBytes
                           : arg == "--max-entries" ? &limits.maxEntries
                                                    : nullptr;
    if (limit && i + 1 < argc) {
      if (!ReadNumber(argv[++i], *limit)) return Usage();
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.empty() || plain.size() > 2) return Usage();
  const std::string folder = plain.size() == 2 ? plain[1] : unpack::DefaultFolder(plain[0]);
  if (folder.empty()) {
    std::fprintf(stderr, "ostrell: refused archive \"%s\": no folder name before \".tar.gz\"\n", plain[0].c_str());
    return 2;
  }
  const unpack::SOutcome outcome = unpack::UnpackFile(plain[0], folder, limits, [&stop] { return stop.Received() != 0; });
  if (outcome.result == unpack::EResult::Done) return 0;
  std::fprintf(stderr, "ostrell: %s\n", outcome.message.c_str());
  if (outcome.result == unpack::EResult::Stopped) stop.EndByReceived();
  return 2;
}
