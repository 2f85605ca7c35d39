// Arbitrary bytes as each file of an unpacked maintenance-log tree: the summary reads them all
// and writes one whole line.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "pages/device_log_summary.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFiles[] = {
    "ifconfig",
    "keldoslog/sysinfo/global.php",
    "all_version",
    "sys_id",
    "fdisk",
    "keldoslog/log/disk_smart_log_bak",
    "keldoslog/log/QzBurn/burntestdisk.log",
    "mdstat",
    "keldoslog/config/spare.conf",
    "keldoslog/config/disk_sleep_status.conf",
    "keldoslog/sysinfo/global_var.php",
    "top",
    "ifcfg-bond3",
};

const fs::path& Device() {
  static const fs::path device = [] {
    std::string pattern = (fs::temp_directory_path() / "summary-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return device;
}

}  // namespace

// The input is the files' bytes one after the other, split at each "\x00\xFF"; a missing
// part leaves its file out of the tree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const fs::path tree = Device() / "manipulate.log";
  std::error_code ec;
  fs::remove_all(tree, ec);
  for (const char* name : kFiles) {
    if (rest.empty()) break;
    const size_t cut = rest.find(std::string_view("\x00\xFF", 2));
    const std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
    const fs::path file = tree / name;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::binary).write(part.data(), static_cast<std::streamsize>(part.size()));
  }
  const std::string line = BuildDeviceSummary(Device().string() + "/", 936).m_strLine;
  if (line.size() < 3 || line.compare(line.size() - 3, 3, " ,\n") != 0) std::abort();
  return 0;
}
