// The one place that starts external programs: an argument vector, never a shell.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// How long a child asked to end (SIGTERM) has to tidy up before it is killed.
inline constexpr std::chrono::milliseconds kEndGrace{2000};

// The children started under one owner (a page's runs): ending the scope ends them, with their
// process groups, and waits until they are reaped, so that none outlives the program's close.
class CChildScope {
 public:
  explicit CChildScope(std::chrono::milliseconds grace = kEndGrace);
  // Asks every child of the scope to end and kills those still there after the grace (or at the
  // deadline, when that comes first); one started under it later is killed at once. True when
  // all have ended by the deadline.
  bool EndBy(std::chrono::steady_clock::time_point deadline);

  // For the runner: a child joins when started and leaves once it has ended, before it is reaped.
  struct SState;
  const std::shared_ptr<SState>& State() const { return m_state; }

 private:
  std::shared_ptr<SState> m_state;  // shared with the reapers of children not waited for
};

struct SProcessRequest {
  std::string program;             // a path, or a bare name looked up in PATH
  std::vector<std::string> args;   // the arguments after the program name
  std::chrono::milliseconds timeout{10000};  // the child is asked to end after this,
  std::chrono::milliseconds end_grace = kEndGrace;  // then killed and reaped after this more
  size_t output_limit = 64 * 1024;  // bytes of standard output and error (merged) kept
  CChildScope* scope = nullptr;     // when set, ending it ends the child
};

enum class EProcessOutcome {
  Exited,       // ran to its end; exit_code holds its status
  Signalled,    // ended by a signal it did not catch
  TimedOut,     // ended (with its process group) when the time-out passed
  Ended,        // killed because its scope ended
  StartFailed,  // could not be started (no such program, no pipe, ...)
};

struct SProcessResult {
  EProcessOutcome outcome = EProcessOutcome::StartFailed;
  int exit_code = -1;
  std::string output;  // what the child wrote, at most output_limit bytes
};

// A program started and not waited for: how it ended, once it has and has been reaped.
class CLaunchedChild {
 public:
  // Empty while the program runs.
  std::optional<SProcessResult> Result() const;
  // By the child's reaper (or whatever stands in for the program).
  void Finish(SProcessResult result);

 private:
  mutable std::mutex m_lock;  // guards m_result
  std::optional<SProcessResult> m_result;
};

class IProcessRunner {
 public:
  virtual ~IProcessRunner() = default;
  // Starts the program with standard input from /dev/null and waits for it, bounded.
  virtual SProcessResult Run(const SProcessRequest& request) = 0;
  // Starts the program and returns at once; the child is reaped when it ends, or ended with its
  // scope when one is given. Null: not started.
  virtual std::shared_ptr<CLaunchedChild> Launch(const std::string& program, const std::vector<std::string>& args,
                                                 CChildScope* scope) = 0;
};

// posix_spawn with its own process group, so that a time-out ends everything it started.
class CPosixProcessRunner final : public IProcessRunner {
 public:
  SProcessResult Run(const SProcessRequest& request) override;
  std::shared_ptr<CLaunchedChild> Launch(const std::string& program, const std::vector<std::string>& args,
                                         CChildScope* scope) override;
};

// The process's runner, a CPosixProcessRunner.
IProcessRunner& DefaultProcessRunner();

}  // namespace tessaly
