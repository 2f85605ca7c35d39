// The patch-upgrade run: the packages checked at the start go to each controller of every
// connected device, with the clear-system package first where the program folder holds it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pages/patch_up_task.h"
#include "pages/run_engine.h"
#include "pages/upgrade_steps.h"
#include "res/ids.h"

inline constexpr int kPatchLogControl = res::IDC_PATCH_LOG;
inline constexpr int kPatchStatusControl = res::IDC_PATCH_STATUS;

class CPatchUpEngine final : public CRunEngine<CPatchUpTask> {
 public:
  enum class EStart { Refused, NoPackage, Started };

  // packageFolder holds the clear-system package; COM.ini files are read in fileCodePage when
  // they are not UTF-8.
  CPatchUpEngine(IRunView& view, DeviceConnector connect, tessaly::IClock& clock, std::string packageFolder,
                 unsigned fileCodePage);
  ~CPatchUpEngine() override;

  // UI thread. checked: the package names checked, in list order; rows are read only when the
  // packages pass. Refused while the last run still works.
  EStart StartPatchUpgrade(const std::vector<std::string>& checked, const std::string& patchDir,
                           const std::function<std::vector<SRunDevice>()>& rows);

  void SetRestart(bool restart) { m_bRestart = restart; }
  bool Restart() const { return m_bRestart; }
  const std::string& RunDir() const { return m_strRunDir; }
  const std::string& PackageFolder() const { return m_strPackageFolder; }
  unsigned FileCodePage() const { return m_nFileCodePage; }
  const std::vector<std::string>& Packages() const { return m_arrPackages; }

  // What the run's COM.ini says of every task: 0 go on, -3 no package count, -4 an empty name
  // (notes: the names whose files are missing). Read once per run, by the first worker to ask.
  struct SComIniVerdict {
    int code = 0;
    std::string notes;
  };
  const SComIniVerdict& ComIniVerdict();

 protected:
  int Work(std::string& out, CPatchUpTask& task) override;

 private:
  // Written on the UI thread before the workers start, read by them.
  std::vector<std::string> m_arrPackages;
  std::string m_strRunDir;
  const std::string m_strPackageFolder;
  const unsigned m_nFileCodePage;
  // Clicked on the UI thread while workers read it.
  std::atomic<bool> m_bRestart{false};
  std::mutex m_comIniLock;  // guards m_comIni
  std::optional<SComIniVerdict> m_comIni;

  SComIniVerdict ReadComIni() const;
};

// The per-device work of one task.
int UpgradePatchTask(CPatchUpEngine* page, std::string& out, CPatchUpTask& task);

// The package files of a folder, in listing order; patchDir becomes the folder of the files
// listed. Nothing for an empty folder text.
std::optional<std::vector<std::string>> ListPatchFiles(const std::string& folder, std::string& patchDir);

// The run's texts and controls.
SRunTexts PatchRunTexts();
