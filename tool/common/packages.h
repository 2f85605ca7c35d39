// The two fixed package names and the baseline package sets beside the program folder.
#pragma once

#include <string>
#include <vector>

#include "text/codepage.h"

namespace tessaly {

// One baseline version's package set.
struct SBaselineSet {
  std::string m_strFolder;      // base folder + "/" + version text
  std::string m_strComIni;      // m_strFolder + "/COM.ini"
  std::string m_strPackageDir;  // m_strFolder + "/ALLPAG/" (with the trailing separator)
  int m_nPackageCount = 0;      // read from COM.ini by CheckBaselinePackages
  std::vector<std::string> m_arrPackages;  // package file names in COM.ini order
};

// The clear-system package, uploaded first by the upgrade workers when present.
std::string ClearSystemPackageName();
// The scan package of the scan page.
std::string ScanPackageName();
// The three paths of a version's set; count 0, no names.
SBaselineSet GetBaselineComIniPath(const std::string& base, const std::string& version);
// Reads COM.ini ([TOTALNUM] num, [PAGk] name) and checks every package file; false with a text
// ending "\r\n" in error on the first fault, keeping the names read before it.
bool CheckBaselinePackages(std::string& error, SBaselineSet& set, unsigned file_cp = text::kCpGbk);

}  // namespace tessaly
