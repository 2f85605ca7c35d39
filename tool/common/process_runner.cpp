#include "common/process_runner.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessaly {

struct CChildScope::SState {
  explicit SState(std::chrono::milliseconds g) : grace(g) {}
  const std::chrono::milliseconds grace;
  std::mutex lock;  // guards ending and children
  std::condition_variable left;
  bool ending = false;
  std::vector<pid_t> children;  // started and not yet ended; each leads its own process group
};

namespace {

void SignalGroup(pid_t pid, int sig) {
  ::kill(-pid, sig);
  ::kill(pid, sig);
}

void KillGroup(pid_t pid) { SignalGroup(pid, SIGKILL); }

// A helper asked to end may remove what it leaves half made (an unpacker's partial folder).
void AskGroupToEnd(pid_t pid) { SignalGroup(pid, SIGTERM); }

// A child's place in its scope; a child outside any scope has an empty one.
class CScopeEntry {
 public:
  CScopeEntry(CChildScope* scope, pid_t pid) : m_state(scope ? scope->State() : nullptr), m_pid(pid) {
    if (!m_state) return;
    std::lock_guard hold(m_state->lock);
    m_state->children.push_back(pid);
    // The end's grace may be over already: no later kill would reach this one.
    if (m_state->ending) KillGroup(pid);
  }
  ~CScopeEntry() { Leave(); }
  CScopeEntry(const CScopeEntry&) = delete;
  CScopeEntry& operator=(const CScopeEntry&) = delete;

  bool Ending() const {
    if (!m_state) return false;
    std::lock_guard hold(m_state->lock);
    return m_state->ending;
  }
  // Called once the child has ended but before it is reaped, so that its id, still taken, is
  // never killed as another's.
  void Leave() {
    if (!m_state) return;
    {
      std::lock_guard hold(m_state->lock);
      auto& c = m_state->children;
      c.erase(std::remove(c.begin(), c.end(), m_pid), c.end());
    }
    m_state->left.notify_all();
    m_state.reset();
  }

 private:
  std::shared_ptr<CChildScope::SState> m_state;
  pid_t m_pid;
};

using SteadyClock = std::chrono::steady_clock;

// Sole owner of a descriptor, with -1 for none; a copy would close the same number twice.
class CFd {
 public:
  explicit CFd(int fd = -1) : m_fd(fd) {}
  ~CFd() { Reset(); }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_fd; }
  void Reset() {
    if (m_fd >= 0) ::close(m_fd);
    // Cleared so that the destructor does not close a number the system may have given out again.
    m_fd = -1;
  }

 private:
  int m_fd;
};

// Remembers which of the two spawn objects were initialised, since only those may be destroyed.
class CSpawnSetup {
 public:
  CSpawnSetup() {
    m_bActions = ::posix_spawn_file_actions_init(&m_actions) == 0;
    m_bAttr = ::posix_spawnattr_init(&m_attr) == 0;
  }
  ~CSpawnSetup() {
    if (m_bActions) ::posix_spawn_file_actions_destroy(&m_actions);
    if (m_bAttr) ::posix_spawnattr_destroy(&m_attr);
  }
  CSpawnSetup(const CSpawnSetup&) = delete;
  CSpawnSetup& operator=(const CSpawnSetup&) = delete;

  // Own process group, default signal handling and an empty mask, whatever the parent set.
  bool Prepare() {
    if (!m_bActions || !m_bAttr) return false;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Each flag switches on one attribute set below. Group 0 makes the child's pid its group id,
    // which the kill of -pid in Run relies on.
    return ::posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                   POSIX_SPAWN_SETSIGDEF) == 0 &&
           ::posix_spawnattr_setpgroup(&m_attr, 0) == 0 && ::posix_spawnattr_setsigmask(&m_attr, &none) == 0 &&
           ::posix_spawnattr_setsigdefault(&m_attr, &all) == 0 &&
           ::posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0) == 0;
  }
  posix_spawn_file_actions_t* Actions() { return &m_actions; }
  posix_spawnattr_t* Attr() { return &m_attr; }

 private:
  posix_spawn_file_actions_t m_actions{};
  posix_spawnattr_t m_attr{};
  bool m_bActions = false;
  bool m_bAttr = false;
};

bool Spawn(const std::string& program, const std::vector<std::string>& args, CSpawnSetup& setup, pid_t& pid) {
  if (program.empty()) return false;
  std::vector<std::string> argv_text;
  argv_text.reserve(args.size() + 1);
  argv_text.push_back(program);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_text, so it must be complete before they are taken and outlive the
  // spawn call.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const bool by_path = program.find('/') == std::string::npos;
  const int rc = by_path ? ::posix_spawnp(&pid, program.c_str(), setup.Actions(), setup.Attr(), argv.data(), environ)
                         : ::posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attr(), argv.data(), environ);
  return rc == 0;
}

// True once the child has ended, leaving it unreaped.
bool HasEnded(pid_t pid, bool block) {
  for (;;) {
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    if (r == 0) return info.si_pid == pid;
    if (errno == EINTR) continue;
    return true;  // ECHILD: nothing left to wait for
  }
}

// Returns true once the child has ended, with its status.
bool Reaped(pid_t pid, int& status, bool block) {
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno == EINTR) continue;
    // ECHILD: someone else reaped it; treat it as ended with no known status.
    if (r < 0) {
      // A marker that Run tests before it decodes the status.
      status = -1;
      return true;
    }
    // Reached when waitpid gives 0: under WNOHANG the child is still running.
    return false;
  }
}

SProcessResult OutcomeOf(int status) {
  SProcessResult result;
  if (status != -1 && WIFEXITED(status)) {
    result.outcome = EProcessOutcome::Exited;
    result.exit_code = WEXITSTATUS(status);
  } else {
    result.outcome = EProcessOutcome::Signalled;
  }
  return result;
}

// Needs a non-blocking descriptor, or the last read would hang. Bytes past the limit are read and
// dropped, so that a full pipe does not stall the child: with limit 1024 and 1000 bytes held, a
// read of 100 keeps 24.
void Drain(int fd, std::string& out, size_t limit, bool& eof) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      const size_t room = out.size() < limit ? limit - out.size() : 0;
      out.append(buf, std::min(room, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) eof = true;
    return;  // EAGAIN: nothing more for now
  }
}

}  // namespace

SProcessResult CPosixProcessRunner::Run(const SProcessRequest& request) {
  SProcessResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return result;
  CFd read_end(fds[0]), write_end(fds[1]);
  // The child's end must block, as programs expect of their standard output.
  if (::fcntl(write_end.Get(), F_SETFL, 0) != 0) return result;
  CSpawnSetup setup;
  if (!setup.Prepare() || ::posix_spawn_file_actions_adddup2(setup.Actions(), write_end.Get(), 1) != 0 ||
      ::posix_spawn_file_actions_adddup2(setup.Actions(), write_end.Get(), 2) != 0)
    return result;
  pid_t pid = -1;
  if (!Spawn(request.program, request.args, setup, pid)) return result;
  write_end.Reset();
  CScopeEntry entry(request.scope, pid);

  auto deadline = SteadyClock::now() + request.timeout;
  bool asked = false;  // the time-out has passed and the child was asked to end
  bool eof = false;
  int status = 0;
  for (;;) {
    if (!eof) Drain(read_end.Get(), result.output, request.output_limit, eof);
    // A grandchild may keep the pipe open: the child's own end decides.
    if (HasEnded(pid, false)) {
      const bool ended = entry.Ending();
      if (ended || asked) KillGroup(pid);  // what it started goes with it
      entry.Leave();
      Reaped(pid, status, true);
      if (!eof) Drain(read_end.Get(), result.output, request.output_limit, eof);
      if (ended || asked) {
        result.outcome = ended ? EProcessOutcome::Ended : EProcessOutcome::TimedOut;
        return result;
      }
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0 && !asked) {
      AskGroupToEnd(pid);
      asked = true;
      deadline = SteadyClock::now() + request.end_grace;
      continue;
    }
    if (left.count() <= 0) {
      KillGroup(pid);
      HasEnded(pid, true);
      entry.Leave();
      Reaped(pid, status, true);
      result.outcome = EProcessOutcome::TimedOut;
      return result;
    }
    pollfd p{read_end.Get(), POLLIN, 0};
    const int wait_ms = static_cast<int>(std::min<long long>(left.count(), 20));
    if (eof) {
      ::usleep(static_cast<useconds_t>(wait_ms) * 1000);
    } else if (::poll(&p, 1, wait_ms) > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) {
      eof = true;
    }
  }
  SProcessResult outcome = OutcomeOf(status);
  outcome.output = std::move(result.output);
  return outcome;
}

std::shared_ptr<CLaunchedChild> CPosixProcessRunner::Launch(const std::string& program,
                                                            const std::vector<std::string>& args,
                                                            CChildScope* scope) {
  CSpawnSetup setup;
  pid_t pid = -1;
  if (!setup.Prepare() || !Spawn(program, args, setup, pid)) return nullptr;
  auto entry = std::make_unique<CScopeEntry>(scope, pid);
  auto child = std::make_shared<CLaunchedChild>();
  try {
    std::thread([pid, entry = std::move(entry), child] {
      HasEnded(pid, true);
      const bool ended = entry->Ending();
      if (ended) KillGroup(pid);
      entry->Leave();
      int status = 0;
      Reaped(pid, status, true);
      SProcessResult result = OutcomeOf(status);
      if (ended) result.outcome = EProcessOutcome::Ended;
      child->Finish(std::move(result));
    }).detach();
  } catch (const std::system_error&) {
    // Without its reaper nobody would ever wait for it: it goes now, as one never started.
    KillGroup(pid);
    int status = 0;
    Reaped(pid, status, true);
    return nullptr;
  }
  return child;
}

std::optional<SProcessResult> CLaunchedChild::Result() const {
  std::lock_guard hold(m_lock);
  return m_result;
}

void CLaunchedChild::Finish(SProcessResult result) {
  std::lock_guard hold(m_lock);
  m_result = std::move(result);
}

CChildScope::CChildScope(std::chrono::milliseconds grace) : m_state(std::make_shared<SState>(grace)) {}

bool CChildScope::EndBy(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock hold(m_state->lock);
  m_state->ending = true;
  const auto none_left = [this] { return m_state->children.empty(); };
  // Sent here, not by the children's reapers, so that they are on their way even when the
  // deadline has passed and the process ends at once.
  for (pid_t pid : m_state->children) AskGroupToEnd(pid);
  const auto kill_at = std::min(deadline, std::chrono::steady_clock::now() + m_state->grace);
  if (!m_state->left.wait_until(hold, kill_at, none_left)) {
    for (pid_t pid : m_state->children) KillGroup(pid);
  }
  return m_state->left.wait_until(hold, deadline, none_left);
}

IProcessRunner& DefaultProcessRunner() {
  // Built on the first call and shared by all callers; the runner holds no state of its own.
  static CPosixProcessRunner runner;
  return runner;
}

}  // namespace tessaly
