// Arbitrary bytes as the program's INI files: the first byte picks the file code page, the rest
// is the file. Every read the program makes, a write and the written bytes read back, then the
// settings loader and the baseline package check on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini_file.h"
#include "common/packages.h"
#include "common/tool_settings.h"
#include "temp_folder.h"
#include "text/codepage.h"

namespace {

using tessaly::CIniFile;

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "ini_fuzz: %s\n", what);
  std::abort();
}

// The name inside the first "[...]" line and the key of the first "k=v" line after it, as raw bytes.
void NamesFromInput(std::string_view bytes, std::string& section, std::string& key) {
  size_t start = 0;
  while (start < bytes.size() && (section.empty() || key.empty())) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    if (section.empty() && !line.empty() && line.front() == '[') {
      const size_t close = line.rfind(']');
      if (close != std::string_view::npos && close > 1) section = std::string(line.substr(1, close - 1));
    } else if (!section.empty()) {
      const size_t eq = line.find('=');
      if (eq != std::string_view::npos && eq > 0) key = std::string(line.substr(0, eq));
    }
    start = end + 1;
  }
}

void CheckReads(const CIniFile& ini, const std::string& section, const std::string& key) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, tessaly::kIniBufferSize}) {
    const std::string v = ini.GetString(section, key, "  default  ", size);
    // The buffer counts the file's bytes; one of them becomes at most three of UTF-8.
    Require(size == 0 ? v.empty() : v.size() <= 3 * (size - 1), "value longer than its buffer");
    Require(text::IsValidUtf8(v), "value is not UTF-8");
  }
  const std::string whole = ini.GetString(section, key, "");
  const int n = ini.GetInt(section, key, -7);
  Require(!whole.empty() || n == -7, "empty value did not give the default");
  for (const std::string& name : ini.KeyNames(section)) {
    Require(!name.empty() && text::IsValidUtf8(name), "bad key name");
    Require(ini.HasSection(section), "keys of a missing section");
    (void)ini.GetString(section, name, "");
  }
}

void CheckWrite(std::string_view bytes, unsigned cp, const std::string& section, const std::string& key,
                std::string_view value) {
  CIniFile ini = CIniFile::FromBytes(bytes, cp);
  if (!ini.SetString(section, key, value)) return;
  Require(ini.GetString(section, key, "", 4096) == value, "written value not read back");
  const std::string out = ini.Bytes();
  // Reading back decides UTF-8 against the code page from the whole file; when the write turned
  // the file from one into the other, its other lines may read differently, as on Windows.
  auto ascii = [](std::string_view s) {
    for (unsigned char c : s)
      if (c >= 0x80) return false;
    return true;
  };
  if (!ascii(section) || !ascii(key) || !ascii(value) || text::IsValidUtf8(out) != text::IsValidUtf8(bytes)) return;
  Require(CIniFile::FromBytes(out, cp).GetString(section, key, "", 4096) == value, "written value lost in the file");
}

const CTempFolder& Folder() {
  static const CTempFolder folder;
  return folder;
}

void CheckFiles(const std::string& bytes, unsigned cp) {
  const CTempFolder& folder = Folder();
  if (folder.Path().empty()) return;
  folder.Write("PATHCONFIG.INI", bytes);
  folder.Write("UPGRADEVER.INI", bytes);
  tessaly::SToolSettings settings;
  tessaly::LoadToolSettings(settings, folder.Path());
  Require(settings.m_arrVerNameA.size() <= static_cast<size_t>(std::max(settings.m_nVerCountA, 0)), "too many A names");
  Require(settings.m_arrVerNameB.size() <= static_cast<size_t>(std::max(settings.m_nVerCountB, 0)), "too many B names");
  Require(settings.m_arrForcePackage.size() <= static_cast<size_t>(std::max(settings.m_nForceCount, 0)),
          "too many packages");

  tessaly::SBaselineSet set = tessaly::GetBaselineComIniPath(folder.Path(), "base");
  static const bool made = [&folder] {
    folder.Write("base/ALLPAG/a.bin", "package");
    return true;
  }();
  (void)made;
  folder.Write("base/COM.ini", bytes);
  std::string error;
  if (tessaly::CheckBaselinePackages(error, set, cp))
    Require(error.empty() && set.m_arrPackages.size() == static_cast<size_t>(set.m_nPackageCount), "bad package list");
  else
    Require(error.size() >= 2 && error.compare(error.size() - 2, 2, "\r\n") == 0, "error text without line end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned cp = (data[0] & 1) ? text::kCpUtf8 : text::kCpGbk;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const CIniFile ini = CIniFile::FromBytes(bytes, cp);
  Require(ini.Bytes() == bytes, "unchanged file not written byte for byte");

  std::string rawSection, rawKey;
  NamesFromInput(bytes, rawSection, rawKey);
  const std::string section = text::ToUtf8(rawSection, cp);
  const std::string key = text::ToUtf8(rawKey, cp);
  std::vector<std::string> sections = {section, rawSection, "TOTALNUM", "TESSALY", "PAG1", "VER_NAMEA", ""};
  for (const std::string& s : sections) {
    CheckReads(ini, s, key);
    CheckReads(ini, s, "num");
    const std::vector<std::string> names = ini.KeyNames(s);
    if (!names.empty()) CheckReads(ini, s, names.back());
  }

  CheckWrite(bytes, cp, section.empty() ? "S" : section, key.empty() ? "k" : key, "v1");
  CheckWrite(bytes, cp, "TOTALNUM", "num", "3");
  CheckWrite(bytes, cp, "新建", "路径", "值");

  if (size <= 64 * 1024) CheckFiles(bytes, cp);
  return 0;
}
