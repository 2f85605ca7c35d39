// Arbitrary archive bytes: whatever the unpacker makes of them stays inside its folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bin/unpack.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Base() {
  static const fs::path base = [] {
    std::string pattern = (fs::temp_directory_path() / "unpack-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path out = Base() / "out";
  std::error_code ec;
  fs::remove_all(out, ec);
  unpack::SLimits limits;
  limits.maxEntryBytes = 1 << 20;
  limits.maxTotalBytes = 4 << 20;
  unpack::UnpackMemory(std::string_view(reinterpret_cast<const char*>(data), size), out.string(), limits);
  // Only the folder itself may have appeared beside nothing else.
  for (const auto& entry : fs::directory_iterator(Base(), ec)) {
    if (entry.path() != out) std::abort();
  }
  return 0;
}
