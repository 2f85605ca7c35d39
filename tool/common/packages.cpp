#include "common/packages.h"

#include "common/dir_list.h"
#include "common/ini_file.h"
#include "common/program_folders.h"

namespace tessaly {
namespace {

// A package name names a file inside the package folder, never one elsewhere.
bool IsPlainFileName(const std::string& name) {
  // An empty name would pass here; the caller refuses it beforehand.
  return name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

}  // namespace

std::string ClearSystemPackageName() { return "keldos-201312171001-C-Clear_system-R7.bin"; }

std::string ScanPackageName() { return "keldos-201508261907-SCAN_DEV-suse_x64-91X.bin"; }

SBaselineSet GetBaselineComIniPath(const std::string& base, const std::string& version) {
  SBaselineSet set;
  set.m_strFolder = JoinPath(base, version);
  set.m_strComIni = set.m_strFolder + "/COM.ini";
  set.m_strPackageDir = set.m_strFolder + "/ALLPAG/";
  return set;
}

bool CheckBaselinePackages(std::string& error, SBaselineSet& set, unsigned file_cp) {
  error.clear();
  set.m_arrPackages.clear();
  if (!IsRegularFile(set.m_strComIni)) {
    error = "所选基线版本不存在基线包配置文件\r\n";
    return false;
  }
  const CIniFile ini = CIniFile::Load(set.m_strComIni, file_cp);
  set.m_nPackageCount = ini.GetInt("TOTALNUM", "num", 0);
  if (set.m_nPackageCount <= 0) {
    error = "所选基线版本基线包数量为0\r\n";
    return false;
  }
  for (int k = 1; k <= set.m_nPackageCount; ++k) {
    const std::string name = ini.GetString("PAG" + std::to_string(k), "name", "");
    if (name.empty()) {
      error = "所选基线版本基线包数量不完整\r\n";
      return false;
    }
    if (!IsPlainFileName(name) || !IsRegularFile(set.m_strPackageDir + name)) {
      error = "所选基线版本基线包文件不存在：" + name + "\r\n";
      return false;
    }
    set.m_arrPackages.push_back(name);
  }
  return true;
}

}  // namespace tessaly
