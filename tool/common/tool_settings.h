// The settings record, read once from UPGRADEVER.INI and PATHCONFIG.INI of the config folder
// (the program folder, or the user's own folder of an installed program).
#pragma once

#include <string>
#include <vector>

#include "common/device_password.h"
#include "common/program_folders.h"

namespace tessaly {

// This port's own keys, in PATHCONFIG.INI section [TESSALY]; the Windows tool ignores them.
constexpr const char* kPortSection = "TESSALY";
// The host part of the schema namespace in the detection API's request bodies.
constexpr const char* kDefaultXmlSchemaHost = "http://www.keldos.com";

struct SToolSettings {
  int m_nVerCountA = 0;                      // [TOTAL_VERA] num
  std::vector<std::string> m_arrVerNameA;    // non-empty [VER_NAMEA] v1..vN
  int m_nVerCountB = 0;                      // [TOTAL_VERB] num
  std::vector<std::string> m_arrVerNameB;    // non-empty [VER_NAMEB] x1..xN
  std::string m_strPathConfig;               // config folder + "/PATHCONFIG.INI"
  std::string m_strNewLogPath;               // [NEWLOGPATH] path, else m_strDefaultLogFolder
  std::string m_strDownloadPath;             // [DOWNLOADPATH] path, else m_strDefaultLogFolder
  int m_nForceCount = 0;                     // [FORCEBEFORJOB] packages
  std::vector<std::string> m_arrForcePackage;  // non-empty [FORCEBEFORJOB] p1..pN
  std::string m_strSoftVersion;              // [SOFTVERSION] version, empty when absent

  unsigned m_nFileCodePage = 936;            // [TESSALY] FILECODEPAGE: shared text files and INI writes
  int m_nSdkWaitMinutes = 60;                // [TESSALY] SDKWAITMINUTES: longest SDK upgrade or download wait
  std::string m_strAnalyserPath;             // [TESSALY] ANALYSER, default <program>/bin/KeldosAnalysisTool.exe
  std::string m_strDefaultLogFolder;         // [TESSALY] LOGFOLDER, default ~/新建文件夹
  std::string m_strDefaultAnalysisFolder;    // [TESSALY] ANALYSISFOLDER, default ~/qzlogdownload
  int m_nPingWaitSeconds = 1800;             // [TESSALY] PINGWAITSECONDS: longest wait for a restarted controller
  std::string m_strXmlSchemaHost;            // [TESSALY] XMLSCHEMAHOST, default kDefaultXmlSchemaHost
  int m_nUnpackEntryMb = 128;                // [TESSALY] UNPACKENTRYMB: largest file of a log archive
  int m_nUnpackTotalMb = 512;                // [TESSALY] UNPACKTOTALMB: most a log archive unpacks to
  int m_nUnpackEntries = 100000;             // [TESSALY] UNPACKENTRIES: most entries a log archive holds

  // Keeps the folder and writes it as [DOWNLOADPATH] path of m_strPathConfig; false when the
  // file could not be written (the folder is kept all the same).
  bool SaveDownloadPath(const std::string& folder);
  // The default device password, read afresh (environment, then its own file); empty when unset.
  std::string DefaultDevicePassword() const;
};

// Fills record from the INI files of program_folder, with default folders under the home
// folder; always true.
bool LoadToolSettings(SToolSettings& record, const std::string& program_folder);
// Fills record from the INI files of the layout's config folder; relative programs are taken
// from its program folder and default folders lie in its user folder. Always true.
bool LoadToolSettings(SToolSettings& record, const SProgramLayout& layout);
// Fills the process's record from the folders of this process's layout; always true.
bool LoadToolSettings();
// The process's record, made and loaded on the first call; used on the UI thread.
SToolSettings* GetToolSettings();

}  // namespace tessaly
