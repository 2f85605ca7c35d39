#include "pages/base_up_engine.h"

#include "common/fill_text.h"
#include "common/packages.h"
#include "common/ping.h"
#include "pages/base_up_texts.h"
#include "pages/upgrade_steps.h"

namespace {

namespace t = base_texts;
using tessaly::Millis;

// Built on the first call. Workers may arrive here together, and the language guarantees a single
// initialisation of a local static.
const SUploadTexts& BaseUploadTexts() {
  static const SUploadTexts texts{t::kPackageMissing, t::kUploading, t::kUploadFailed, t::kUploaded, Millis(3000)};
  return texts;
}

}  // namespace

// Called while the base class is still being constructed, so it may read constants only and
// nothing of the engine object.
SRunTexts BaseRunTexts() {
  SRunTexts r;
  r.logControl = kBaseLogControl;
  r.statusControl = kBaseStatusControl;
  r.startWord = t::kStartWord;
  r.summaryHeader = t::kSummaryHeader;
  r.successWord = t::kUpgraded;
  r.failureWord = t::kUpgradeFailed;
  r.failedHeader = t::kLoginFailedHeader;
  r.noDeviceBox = t::kNoDevice;
  r.allFailedBox = t::kAllFailed;
  r.workingStatus = t::kWorking;
  return r;
}

CBaseUpEngine::CBaseUpEngine(IRunView& view, DeviceConnector connect, tessaly::IClock& clock,
                             SBaseRunOptions options)
    : CRunEngine(view, std::move(connect), clock, BaseRunTexts()), m_options(std::move(options)) {}

// The workers call Work on this object: they end before it goes.
CBaseUpEngine::~CBaseUpEngine() { WaitForRun(); }

// Once BeginRun has accepted, each path must end either in Launch or in endEarly, otherwise the
// start stays open and the next one would be refused.
CBaseUpEngine::EStart CBaseUpEngine::StartBaseUpgrade(const std::string& system, const std::string& service,
                                                      const std::function<std::vector<SRunDevice>()>& rows) {
  if (!BeginRun()) return EStart::Refused;
  auto endEarly = [this](const std::string& box, EStart why) {
    ShowMessage(box);
    SetStatus("");
    EndStartEarly();
    return why;
  };
  if (system.empty() || service.empty()) return endEarly(t::kChooseVersion, EStart::NoVersion);
  // Both names are needed because the set is looked up under the joined one: "A" and "B" give
  // "A_B".
  tessaly::SBaselineSet set = tessaly::GetBaselineComIniPath(m_options.baseFolder, system + "_" + service);
  std::string error;
  if (!tessaly::CheckBaselinePackages(error, set, m_options.fileCodePage)) return endEarly(error, EStart::SetUnusable);
  m_arrPackages = set.m_arrPackages;
  m_strRunDir = set.m_strPackageDir;
  SetStatus(t::kPreparing);
  std::vector<SRunDevice> devices = rows ? rows() : std::vector<SRunDevice>();
  // The function keeps its own copies of the list and the folder, so building a task does not
  // depend on the members.
  Launch(std::move(devices), [packages = m_arrPackages, dir = m_strRunDir](const std::string& ip,
                                                                            std::shared_ptr<CDeviceInfo> device) {
    return CBaseUpTask(ip, 0, packages, dir, std::move(device));
  });
  return EStart::Started;
}

// The line that the workers are about to start goes to the log, not the status line.
void CBaseUpEngine::ConnectionsDone() { AppendLog(t::kWorking); }

int CBaseUpEngine::Work(std::string& out, CBaseUpTask& task) { return UpgradeBaseTask(this, out, task); }

// Pings follow one another without a pause: each one waits for its own answer.
bool CBaseUpEngine::WaitForPing(const std::string& address) {
  // The deadline is tested only after a failed ping, so at least one ping is sent even with a wait
  // of 0. The last ping may begin just before the deadline, so the whole wait can last longer by
  // that ping.
  tessaly::IClock& clock = Clock();
  const Millis deadline = clock.Now() + m_options.pingWait;
  for (;;) {
    if (m_options.ping ? m_options.ping(address) : tessaly::PingHost(address)) return true;
    if (clock.Now() >= deadline) return false;
  }
}

namespace {

int Fail(CBaseUpTask& task, int code) {
  task.m_nStatus = -1;
  return code;
}

// The restart's result is not used. The unit's second controller waits until the first answers.
int RestartController(CBaseUpEngine& page, CBaseUpTask& task, CDeviceInfo& controller, std::string& out) {
  page.SetStatus(FillText(t::kWaitingRestart, {task.m_strIp}));
  std::string ignored;
  controller.Reboot("reboot", ignored);
  // A controller without a peer of its own gets a fixed 3 seconds. One with a peer has to answer a
  // ping before the loop in UpgradeDevice moves on to the other.
  if (!controller.m_pPeer) {
    page.Clock().Pause(Millis(3000));
    return 0;
  }
  page.Clock().Pause(Millis(1000));
  if (page.WaitForPing(task.m_strIp)) return 0;
  // The text shows whole seconds: the default of 1800000 ms reads as 1800, and a fraction is cut
  // off.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(page.Options().pingWait).count();
  out = FillText(t::kNoPingAnswer, {task.m_strIp, std::to_string(seconds)});
  return -4;
}

int UpgradeDevice(CBaseUpEngine& page, CBaseUpTask& task, std::string& out) {
  const SUploadSteps steps{page.Clock(), [&page](const std::string& text) { page.SetStatus(text); },
                           page.Options().packageFolder + tessaly::ClearSystemPackageName(), BaseUploadTexts()};
  SendClearSystemIfPresent(steps, *task.m_pDevice, out);
  long long size = 0;
  for (CDeviceInfo* controller : {task.m_pDevice.get(), task.m_pDevice->m_pPeer.get()}) {
    if (!controller) continue;
    const std::string& controllerIp = ControllerIp(task.m_strIp, *task.m_pDevice, *controller);
    if (const int r = SendPackages(steps, task.m_strIp, controllerIp, task.m_arrPackages, task.m_strDir, *controller,
                                   size, out);
        r != 0)
      return r;
    page.Clock().Pause(Millis(5000));
    if (const int r = RestartController(page, task, *controller, out); r != 0) return r;
  }
  return 0;
}

}  // namespace

// A failed task stops at its failure; later packages and the peer's pass are skipped.
int UpgradeBaseTask(CBaseUpEngine* page, std::string& out, CBaseUpTask& task) {
  if (!page || !task.m_pDevice) {
    out = t::kParameterError;
    return Fail(task, -1);
  }
  // Any failure sets the status to -1, while the code keeps the cause: after an unanswered ping,
  // RestartController gives -4, the task's status becomes -1 and the caller receives -4.
  if (const int r = UpgradeDevice(*page, task, out); r != 0) return Fail(task, r);
  task.m_nStatus = 1;
  return 0;
}
