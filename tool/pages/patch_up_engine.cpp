#include "pages/patch_up_engine.h"

#include <filesystem>
#include <system_error>

#include "common/dir_list.h"
#include "common/ini_file.h"
#include "common/packages.h"
#include "common/program_folders.h"
#include "pages/patch_up_texts.h"
#include "pages/upgrade_steps.h"

namespace {

namespace fs = std::filesystem;
using tessaly::Millis;

}  // namespace

// startControl and summaryControl keep their 0, so the start lines and the summary go to the log
// control too.
SRunTexts PatchRunTexts() {
  SRunTexts t;
  t.logControl = kPatchLogControl;
  t.statusControl = kPatchStatusControl;
  t.startWord = patch_texts::kStartWord;
  t.summaryHeader = patch_texts::kSummaryHeader;
  t.successWord = patch_texts::kUpgraded;
  t.failureWord = patch_texts::kUpgradeFailed;
  t.failedHeader = patch_texts::kLoginFailedHeader;
  t.noDeviceBox = patch_texts::kNoDevice;
  t.allFailedBox = patch_texts::kAllFailed;
  t.workingStatus = patch_texts::kWorking;
  return t;
}

CPatchUpEngine::CPatchUpEngine(IRunView& view, DeviceConnector connect, tessaly::IClock& clock,
                               std::string packageFolder, unsigned fileCodePage)
    : CRunEngine(view, std::move(connect), clock, PatchRunTexts()),
      m_strPackageFolder(std::move(packageFolder)),
      m_nFileCodePage(fileCodePage) {}

// The workers call Work on this object: they end before it goes.
CPatchUpEngine::~CPatchUpEngine() { WaitForRun(); }

CPatchUpEngine::EStart CPatchUpEngine::StartPatchUpgrade(const std::vector<std::string>& checked,
                                                         const std::string& patchDir,
                                                         const std::function<std::vector<SRunDevice>()>& rows) {
  // A refused start returns before a member changes, so the run still working keeps its folder and
  // verdict.
  if (!BeginRun()) return EStart::Refused;
  m_arrPackages = checked;
  if (m_arrPackages.empty()) {
    ShowMessage(patch_texts::kNoPackage);
    SetStatus("");
    // Without this the state would stay Starting and BeginRun would refuse each later start.
    EndStartEarly();
    return EStart::NoPackage;
  }
  m_strRunDir = patchDir;
  {
    std::lock_guard hold(m_comIniLock);
    // BeginRun has joined the last workers, so nobody still holds a reference to the old verdict.
    m_comIni.reset();  // read again, once, by the first worker of this run
  }
  SetStatus(patch_texts::kPreparing);
  // Without a row reader the list is empty: no device is tried, and the engine ends the start with
  // the no-device box.
  std::vector<SRunDevice> devices = rows ? rows() : std::vector<SRunDevice>();
  const std::vector<std::string> packages = m_arrPackages;
  const std::string dir = m_strRunDir;
  // The starter thread calls this with the run lock held, so it must not call engine methods that
  // take that lock. It uses its own copies of the names and folder.
  Launch(std::move(devices), [packages, dir](const std::string& ip, std::shared_ptr<CDeviceInfo> device) {
    return CPatchUpTask(ip, 0, packages, dir, std::move(device));
  });
  return EStart::Started;
}

// Called without the run lock, which lets the task's own SetStatus calls take it.
int CPatchUpEngine::Work(std::string& out, CPatchUpTask& task) { return UpgradePatchTask(this, out, task); }

namespace {

namespace t = patch_texts;

int ParameterError(std::string& out) {
  out = t::kParameterError;
  return -1;
}

std::string ClearSystemPath(const CPatchUpEngine& page) {
  // No separator is added here; it has to come with the folder text or the name.
  return page.PackageFolder() + tessaly::ClearSystemPackageName();
}

const SUploadTexts& PatchUploadTexts() {
  static const SUploadTexts texts{t::kPackageMissing, t::kUploading, t::kUploadFailed, t::kUploaded, Millis(5000)};
  return texts;
}

SUploadSteps StepsOf(CPatchUpEngine& page) {
  // The callback holds the page by reference, so the steps must not outlive it.
  return SUploadSteps{page.Clock(), [&page](const std::string& text) { page.SetStatus(text); }, ClearSystemPath(page),
                      PatchUploadTexts()};
}

// COM.ini decides only whether a task runs: -3 without a count, -4 at an empty name, whose out
// is then the notes of the names whose files are missing.
int CheckComIni(CPatchUpEngine& page, std::string& out) {
  const CPatchUpEngine::SComIniVerdict& verdict = page.ComIniVerdict();
  if (verdict.code == -3) out = t::kNoPackageCount;
  if (verdict.code == -4) out = verdict.notes;
  return verdict.code;
}

// A restart's result is not used; the wait is long only when the unit's other controller follows.
void RestartController(CPatchUpEngine& page, const CPatchUpTask& task, CDeviceInfo& controller) {
  page.SetStatus(FillText(t::kWaitingRestart, {task.m_strIp}));
  std::string ignored;
  controller.Reboot("reboot", ignored);
  // The waits are 300 s and 3 s. With restart on and a peer that has no m_pPeer of its own, the
  // pauses add up to 5 + 300 + 5 + 3 = 313 s besides the uploads.
  page.Clock().Pause(Millis(controller.m_pPeer ? 300000 : 3000));
}

// Each controller in turn: the device, then its peer.
int UpgradeControllers(CPatchUpEngine& page, CPatchUpTask& task, std::string& out) {
  const SUploadSteps steps = StepsOf(page);
  long long size = 0;
  for (CDeviceInfo* controller : {task.m_pDevice.get(), task.m_pDevice->m_pPeer.get()}) {
    if (!controller) continue;
    const std::string& controllerIp = ControllerIp(task.m_strIp, *task.m_pDevice, *controller);
    if (const int r = SendPackages(steps, task.m_strIp, controllerIp, task.m_arrPackages, task.m_strDir, *controller,
                                   size, out);
        r != 0)
      return r;
    page.Clock().Pause(Millis(5000));
    if (page.Restart()) RestartController(page, task, *controller);
  }
  return 0;
}

int UpgradeDevice(CPatchUpEngine& page, CPatchUpTask& task, std::string& out) {
  // Comes before the COM.ini check, and no result of it is looked at, so it cannot end the task
  // here.
  SendClearSystemIfPresent(StepsOf(page), *task.m_pDevice, out);
  if (const int r = CheckComIni(page, out); r != 0) return r;
  return UpgradeControllers(page, task, out);
}

}  // namespace

// A failed task stops at its failure; later packages and the peer's pass are skipped.
int UpgradePatchTask(CPatchUpEngine* page, std::string& out, CPatchUpTask& task) {
  const int result = page && task.m_pDevice ? UpgradeDevice(*page, task, out) : ParameterError(out);
  // The engine copies this status back under its lock; the summary waits until no task is at 0.
  task.m_nStatus = result == 0 ? 1 : -1;
  return result;
}

const CPatchUpEngine::SComIniVerdict& CPatchUpEngine::ComIniVerdict() {
  std::lock_guard hold(m_comIniLock);
  // The file is read with the lock held, so other workers wait for the one result. The reference
  // stays valid after the lock is released, because only the next start resets it.
  if (!m_comIni) m_comIni = ReadComIni();
  return *m_comIni;
}

CPatchUpEngine::SComIniVerdict CPatchUpEngine::ReadComIni() const {
  const tessaly::CIniFile com = tessaly::CIniFile::Load(tessaly::JoinPath(m_strRunDir, "COM.ini"), m_nFileCodePage);
  SComIniVerdict verdict;
  const int total = com.GetInt("TOTALNUM", "num", 0);
  if (total <= 0) {
    verdict.code = -3;
    return verdict;
  }
  bool anyMissing = false;
  for (int k = 1; k <= total; ++k) {
    const std::string name = com.GetString("PAG" + std::to_string(k), "name", "");
    if (name.empty()) {
      verdict.code = -4;
      return verdict;
    }
    if (!tessaly::IsRegularFile(tessaly::JoinPath(m_strRunDir, name))) {
      verdict.notes += FillText(anyMissing ? t::kMismatchMore : t::kMismatchFirst, {name});
      anyMissing = true;
    }
  }
  return verdict;
}

std::optional<std::vector<std::string>> ListPatchFiles(const std::string& folder, std::string& patchDir) {
  if (folder.empty()) return std::nullopt;
  // Trailing slashes go, so that "/p/fw//" and "a.bin" join as "/p/fw/a.bin".
  std::string base = folder;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::vector<std::string> names;
  for (const tessaly::SDirEntry& entry : tessaly::ListFolder(folder, tessaly::EDirFilter::Files)) {
    const std::string path = base + "/" + entry.m_strName;
    // Set by every listed file, also one that is not a package; a folder without files leaves
    // patchDir as it was.
    patchDir = tessaly::CutBeforeLastSeparator(path);
    if (path.find(".bin") != std::string::npos) names.push_back(entry.m_strName);
  }
  return names;
}
