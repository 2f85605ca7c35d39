/*
 * Starts programs with posix_spawn and follows them until they are reaped. Running() is the
 * centre: it polls waitpid without blocking and records the exit status, and Wait, Stop and the
 * destructor build on it. RunProgram wraps one child and a temporary file into a single call that
 * returns the exit code and the output.
 */
#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace install_test {

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(20);

}  // namespace

Environment InheritedEnvironment() {
  Environment env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    // The split is at the first '=', so "A=b=c" gives the name A and the value "b=c".
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

CChild::CChild(const std::vector<std::string>& argv, const Environment& env, const std::filesystem::path& output) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  // The pointers are taken only after entries is complete, since a growing vector would move its
  // strings; both must live until the spawn returns.
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Duplicated after the open, so both streams share one file offset and do not overwrite each
  // other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) m_pid = pid;
  posix_spawn_file_actions_destroy(&actions);
}

CChild::~CChild() { Stop(); }

bool CChild::Running() {
  // Once reaped, the pid may belong to another process, so neither waitpid nor kill may use it
  // again.
  if (m_pid <= 0 || m_reaped) return false;
  if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_reaped = true;
  return !m_reaped;
}

int CChild::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPollStep);
  if (Running()) {
    Stop();
    return -1;
  }
  return (m_reaped && WIFEXITED(m_status)) ? WEXITSTATUS(m_status) : -1;
}

void CChild::Stop() {
  if (!Running()) return;
  ::kill(m_pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPollStep);
  if (Running()) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &m_status, 0);
    m_reaped = true;
  }
}

int RunProgram(const std::vector<std::string>& argv, const Environment& env, std::string& output,
        std::chrono::seconds timeout) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/install-test-out-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return -1;
  ::close(fd);
  int code = -1;
  {
    // The inner scope ends the child before its output is read, even after a time-out.
    CChild child(argv, env, pattern);
    if (child.Started()) code = child.Wait(timeout);
  }
  output = ReadFile(pattern);
  ::unlink(pattern.c_str());
  return code;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace install_test
