// The baseline-upgrade run: the packages of the chosen version's set go, in COM.ini order, to
// each controller of every connected device; each controller restarts, and the second waits
// until the first answers a ping again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pages/base_up_task.h"
#include "pages/run_engine.h"
#include "res/ids.h"

inline constexpr int kBaseLogControl = res::IDC_BASE_LOG;
inline constexpr int kBaseStatusControl = res::IDC_BASE_STATUS;

// True when the address answers a ping, or when the probe cannot tell.
using PingProbe = std::function<bool(const std::string& address)>;

struct SBaseRunOptions {
  std::string baseFolder;     // holds the version folders
  std::string packageFolder;  // holds the clear-system package, with a trailing separator
  unsigned fileCodePage = 936;  // of COM.ini when it is not UTF-8
  PingProbe ping;             // none: the system ping
  tessaly::Millis pingWait{1800000};  // longest wait for a restarted controller
};

class CBaseUpEngine final : public CRunEngine<CBaseUpTask> {
 public:
  enum class EStart { Refused, NoVersion, SetUnusable, Started };

  CBaseUpEngine(IRunView& view, DeviceConnector connect, tessaly::IClock& clock, SBaseRunOptions options);
  ~CBaseUpEngine() override;

  // UI thread. system, service: the names chosen in the two version lists (empty: none chosen);
  // rows are read only when the set passes. Refused while the last run still works.
  EStart StartBaseUpgrade(const std::string& system, const std::string& service,
                          const std::function<std::vector<SRunDevice>()>& rows);

  const SBaseRunOptions& Options() const { return m_options; }
  const std::vector<std::string>& Packages() const { return m_arrPackages; }
  const std::string& RunDir() const { return m_strRunDir; }
  // Worker thread: true once the address answers, false when the wait of the options ran out.
  bool WaitForPing(const std::string& address);

 protected:
  int Work(std::string& out, CBaseUpTask& task) override;
  void ConnectionsDone() override;

 private:
  const SBaseRunOptions m_options;
  // Written on the UI thread before the workers start, read by them.
  std::vector<std::string> m_arrPackages;
  std::string m_strRunDir;
};

// The per-device work of one task.
int UpgradeBaseTask(CBaseUpEngine* page, std::string& out, CBaseUpTask& task);

// The run's texts and controls.
SRunTexts BaseRunTexts();
