// A FERROLINK_SIM file for one test, removed with the object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace devtest {

// The pid and the name in the folder keep test processes running side by side, and objects within
// one process, out of each other's files.
class CSdkSim {
 public:
  explicit CSdkSim(const std::string& name) {
    m_dir = std::filesystem::temp_directory_path() / ("sdk_sim_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::create_directories(m_dir);
  }
  ~CSdkSim() {
    ::unsetenv("FERROLINK_SIM");
    std::filesystem::remove_all(m_dir);
  }
  void Use(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is complete on disk
    // before the variable points to it.
    std::ofstream(m_dir / "sim.txt") << text;
    ::setenv("FERROLINK_SIM", (m_dir / "sim.txt").c_str(), 1);
  }
  std::string Folder() const { return m_dir.string() + "/"; }
  const std::filesystem::path& Dir() const { return m_dir; }

 private:
  std::filesystem::path m_dir;
};

}  // namespace devtest
