#include "common/tool_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "common/ini_file.h"
#include "common/program_folders.h"
#include "text/codepage.h"

namespace tessaly {
namespace {

// Index of a key named prefix + decimal number without leading zeros, any case; 0 when not one.
long long KeyIndex(const std::string& key, char prefix) {
  // At most 11 digits pass, so the largest index, 99999999999, cannot overflow a long long. prefix
  // must be lower case, since only the key's letter is lowered. With prefix 'v', "V12" gives 12,
  // while "v0" and "v01" give 0.
  if (key.size() < 2 || key.size() > 12 || std::tolower(static_cast<unsigned char>(key[0])) != prefix ||
      key[1] == '0')
    return 0;
  long long n = 0;
  for (size_t i = 1; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return 0;
    n = n * 10 + (key[i] - '0');
  }
  return n;
}

// The non-empty values of prefix1 .. prefixN in index order. Only keys the section holds are
// looked at, so a huge count in a hostile file costs nothing.
std::vector<std::string> NumberedValues(const CIniFile& ini, const char* section, char prefix, int count) {
  std::vector<long long> indexes;
  for (const std::string& key : ini.KeyNames(section)) {
    const long long k = KeyIndex(key, prefix);
    // A count of zero or less lets nothing through. With count 3, the keys v7, v3 and v1 leave 3
    // and 1, which the sort turns into 1 and 3.
    if (k >= 1 && k <= count) indexes.push_back(k);
  }
  std::sort(indexes.begin(), indexes.end());
  // unique drops only equal neighbours, so it relies on the sort; should V1 and v1 both be listed,
  // the value is taken once.
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  std::vector<std::string> values;
  for (long long k : indexes) {
    std::string v = ini.GetString(section, std::string(1, prefix) + std::to_string(k), "");
    if (!v.empty()) values.push_back(std::move(v));
  }
  return values;
}

std::string WithDefault(std::string value, const std::string& fallback) {
  return value.empty() ? fallback : value;
}

// An empty path stays empty and an absolute one is kept; "bin/a.exe" with /opt/tool becomes
// /opt/tool/bin/a.exe.
std::string InProgramFolder(const std::string& program_folder, const std::string& path) {
  return (path.empty() || path.front() == '/') ? path : JoinPath(program_folder, path);
}

SToolSettings& GlobalRecord() {
  static SToolSettings record;
  return record;
}

}  // namespace

// The baseline, helper and share folders stay empty here because the loader below does not read
// them.
bool LoadToolSettings(SToolSettings& record, const std::string& program_folder) {
  SProgramLayout layout;
  layout.programFolder = program_folder;
  layout.configFolder = program_folder;
  layout.userFolder = HomeFolder();
  return LoadToolSettings(record, layout);
}

bool LoadToolSettings(SToolSettings& record, const SProgramLayout& layout) {
  record = SToolSettings{};
  const std::string& program_folder = layout.programFolder;
  const std::string ver_path = JoinPath(layout.configFolder, "UPGRADEVER.INI");
  record.m_strPathConfig = JoinPath(layout.configFolder, "PATHCONFIG.INI");

  // The port's keys are ASCII, so they read the same whatever the file's code page.
  CIniFile paths = CIniFile::Load(record.m_strPathConfig, text::kCpGbk);
  const int cp = paths.GetInt(kPortSection, "FILECODEPAGE", static_cast<int>(text::kCpGbk));
  if (cp > 0 && !text::IconvName(static_cast<unsigned>(cp)).empty()) record.m_nFileCodePage = static_cast<unsigned>(cp);
  if (record.m_nFileCodePage != text::kCpGbk) paths = CIniFile::Load(record.m_strPathConfig, record.m_nFileCodePage);

  const int wait = paths.GetInt(kPortSection, "SDKWAITMINUTES", 0);
  if (wait > 0) record.m_nSdkWaitMinutes = wait;
  const int pingWait = paths.GetInt(kPortSection, "PINGWAITSECONDS", 0);
  if (pingWait > 0) record.m_nPingWaitSeconds = pingWait;
  const int unpackEntry = paths.GetInt(kPortSection, "UNPACKENTRYMB", 0);
  if (unpackEntry > 0) record.m_nUnpackEntryMb = unpackEntry;
  const int unpackTotal = paths.GetInt(kPortSection, "UNPACKTOTALMB", 0);
  if (unpackTotal > 0) record.m_nUnpackTotalMb = unpackTotal;
  const int unpackEntries = paths.GetInt(kPortSection, "UNPACKENTRIES", 0);
  if (unpackEntries > 0) record.m_nUnpackEntries = unpackEntries;

  const std::string& home = layout.userFolder;
  record.m_strAnalyserPath = InProgramFolder(
      program_folder, WithDefault(paths.GetString(kPortSection, "ANALYSER", ""), "bin/KeldosAnalysisTool.exe"));
  record.m_strDefaultLogFolder = WithDefault(paths.GetString(kPortSection, "LOGFOLDER", ""), JoinPath(home, "新建文件夹"));
  record.m_strDefaultAnalysisFolder =
      WithDefault(paths.GetString(kPortSection, "ANALYSISFOLDER", ""), JoinPath(home, "qzlogdownload"));
  record.m_strXmlSchemaHost = WithDefault(paths.GetString(kPortSection, "XMLSCHEMAHOST", ""), kDefaultXmlSchemaHost);

  const CIniFile versions = CIniFile::Load(ver_path, record.m_nFileCodePage);
  record.m_nVerCountA = versions.GetInt("TOTAL_VERA", "num", 0);
  record.m_arrVerNameA = NumberedValues(versions, "VER_NAMEA", 'v', record.m_nVerCountA);
  record.m_nVerCountB = versions.GetInt("TOTAL_VERB", "num", 0);
  record.m_arrVerNameB = NumberedValues(versions, "VER_NAMEB", 'x', record.m_nVerCountB);

  record.m_strNewLogPath = WithDefault(paths.GetString("NEWLOGPATH", "path", ""), record.m_strDefaultLogFolder);
  record.m_strDownloadPath = WithDefault(paths.GetString("DOWNLOADPATH", "path", ""), record.m_strDefaultLogFolder);
  record.m_nForceCount = paths.GetInt("FORCEBEFORJOB", "packages", 0);
  record.m_arrForcePackage = NumberedValues(paths, "FORCEBEFORJOB", 'p', record.m_nForceCount);
  record.m_strSoftVersion = paths.GetString("SOFTVERSION", "version", "");
  return true;
}

bool LoadToolSettings() { return LoadToolSettings(GlobalRecord(), GetProgramLayout()); }

SToolSettings* GetToolSettings() {
  // The initialiser of a local static runs once, so the INI files are not read again by later
  // calls.
  static const bool loaded = LoadToolSettings();
  return loaded ? &GlobalRecord() : nullptr;
}

bool SToolSettings::SaveDownloadPath(const std::string& folder) {
  m_strDownloadPath = folder;
  // When the file cannot be written, the new folder holds for this run only.
  return WriteIniString(m_strPathConfig, "DOWNLOADPATH", "path", folder, m_nFileCodePage);
}

std::string SToolSettings::DefaultDevicePassword() const { return LoadDefaultDevicePassword().value; }

}  // namespace tessaly
