// Child processes of the install tests: an argument vector, an environment of the test's
// choosing, output to a file, a bounded wait.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace install_test {

using Environment = std::map<std::string, std::string>;

// The test process's own environment.
Environment InheritedEnvironment();

class CChild {
 public:
  // Starts argv[0] (a path) with the environment; stdout and stderr go to `output`.
  CChild(const std::vector<std::string>& argv, const Environment& env, const std::filesystem::path& output);
  // Kills a child still running and reaps it.
  ~CChild();
  CChild(const CChild&) = delete;
  CChild& operator=(const CChild&) = delete;

  bool Started() const { return m_pid > 0; }
  bool Running();
  // The exit code, or -1 when the child did not end within the timeout (it is then killed)
  // or ended by a signal.
  int Wait(std::chrono::milliseconds timeout);
  // Ends the child by SIGTERM (SIGKILL when it does not go) and reaps it.
  void Stop();

 private:
  pid_t m_pid = -1;
  int m_status = -1;
  bool m_reaped = false;
};

// Runs a program to its end; its exit code, -1 on a time-out. `output` receives what it wrote.
int RunProgram(const std::vector<std::string>& argv, const Environment& env, std::string& output,
        std::chrono::seconds timeout = std::chrono::seconds(120));

std::string ReadFile(const std::filesystem::path& path);

}  // namespace install_test
