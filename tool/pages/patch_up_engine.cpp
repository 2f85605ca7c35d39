#include "pages/patch_up_engine.h"

#include <filesystem>
#include <system_error>

#include "common/dir_list.h"
#include "common/ini_file.h"
#include "common/packages.h"
#include "common/program_folders.h"
#include "pages/patch_up_texts.h"

namespace {

namespace fs = std::filesystem;
using tessaly::Millis;

bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::path(path), ec);
}

std::string Number(long long value) { return std::to_string(value); }

}  // namespace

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
  if (!BeginRun()) return EStart::Refused;
  m_arrPackages = checked;
  if (m_arrPackages.empty()) {
    ShowMessage(patch_texts::kNoPackage);
    SetStatus("");
    EndStartEarly();
    return EStart::NoPackage;
  }
  m_strRunDir = patchDir;
  {
    std::lock_guard hold(m_comIniLock);
    m_comIni.reset();  // read again, once, by the first worker of this run
  }
  SetStatus(patch_texts::kPreparing);
  std::vector<SRunDevice> devices = rows ? rows() : std::vector<SRunDevice>();
  const std::vector<std::string> packages = m_arrPackages;
  const std::string dir = m_strRunDir;
  Launch(std::move(devices), [packages, dir](const std::string& ip, std::shared_ptr<CDeviceInfo> device) {
    return CPatchUpTask(ip, 0, packages, dir, std::move(device));
  });
  return EStart::Started;
}

int CPatchUpEngine::Work(std::string& out, CPatchUpTask& task) { return UpgradePatchTask(this, out, task); }

namespace {

namespace t = patch_texts;

int ParameterError(std::string& out) {
  out = t::kParameterError;
  return -1;
}

std::string ClearSystemPath(const CPatchUpEngine& page) {
  return page.PackageFolder() + tessaly::ClearSystemPackageName();
}

// The clear-system package goes first when the program folder holds it; its result is not used.
void SendClearSystemIfPresent(CPatchUpEngine& page, CDeviceInfo& device, std::string& out) {
  const std::string clearPath = ClearSystemPath(page);
  if (!PathExists(clearPath)) return;
  device.Upgrade(tessaly::ClearSystemPackageName(), clearPath, out);
  page.Clock().Pause(Millis(2000));
}

// COM.ini decides only whether a task runs: -3 without a count, -4 at an empty name, whose out
// is then the notes of the names whose files are missing.
int CheckComIni(CPatchUpEngine& page, std::string& out) {
  const CPatchUpEngine::SComIniVerdict& verdict = page.ComIniVerdict();
  if (verdict.code == -3) out = t::kNoPackageCount;
  if (verdict.code == -4) out = verdict.notes;
  return verdict.code;
}

long long FileSizeOr(const std::string& path, long long last) {
  std::error_code ec;
  const auto bytes = fs::file_size(fs::path(path), ec);
  return ec ? last : static_cast<long long>(bytes);
}

// The checked packages to one controller, in list order; size carries the size read last.
int SendPackages(CPatchUpEngine& page, CPatchUpTask& task, CDeviceInfo& controller, long long& size,
                 std::string& out) {
  for (const std::string& pkg : task.m_arrPackages) {
    const std::string path = tessaly::JoinPath(task.m_strDir, pkg);
    if (!PathExists(path)) {
      out = FillText(t::kPackageMissing, {task.m_strIp, pkg});
      return -2;
    }
    page.SetStatus(task.m_strIp + t::kUploading + pkg);
    size = FileSizeOr(path, size);
    if (size > kClearSystemThreshold) {
      controller.Upgrade(tessaly::ClearSystemPackageName(), ClearSystemPath(page), out);
      page.Clock().Pause(Millis(5000));
    }
    const int r = controller.Upgrade(pkg, path, out);
    if (r != 0) {
      out = FillText(t::kUploadFailed, {task.m_strIp, pkg, Number(r)});
      return -3;
    }
    page.SetStatus(FillText(t::kUploaded, {task.m_strIp, pkg}));
    page.Clock().Pause(Millis(4000));
  }
  return 0;
}

// A restart's result is not used; the wait is long only when the unit's other controller follows.
void RestartController(CPatchUpEngine& page, const CPatchUpTask& task, CDeviceInfo& controller) {
  page.SetStatus(FillText(t::kWaitingRestart, {task.m_strIp}));
  std::string ignored;
  controller.Reboot("reboot", ignored);
  page.Clock().Pause(Millis(controller.m_pPeer ? 300000 : 3000));
}

// Each controller in turn: the device, then its peer.
int UpgradeControllers(CPatchUpEngine& page, CPatchUpTask& task, std::string& out) {
  long long size = 0;
  for (CDeviceInfo* controller : {task.m_pDevice.get(), task.m_pDevice->m_pPeer.get()}) {
    if (!controller) continue;
    if (const int r = SendPackages(page, task, *controller, size, out); r != 0) return r;
    page.Clock().Pause(Millis(5000));
    if (page.Restart()) RestartController(page, task, *controller);
  }
  return 0;
}

int UpgradeDevice(CPatchUpEngine& page, CPatchUpTask& task, std::string& out) {
  SendClearSystemIfPresent(page, *task.m_pDevice, out);
  if (const int r = CheckComIni(page, out); r != 0) return r;
  return UpgradeControllers(page, task, out);
}

}  // namespace

// A failed task stops at its failure; later packages and the peer's pass are skipped.
int UpgradePatchTask(CPatchUpEngine* page, std::string& out, CPatchUpTask& task) {
  const int result = page && task.m_pDevice ? UpgradeDevice(*page, task, out) : ParameterError(out);
  task.m_nStatus = result == 0 ? 1 : -1;
  return result;
}

const CPatchUpEngine::SComIniVerdict& CPatchUpEngine::ComIniVerdict() {
  std::lock_guard hold(m_comIniLock);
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
    if (!PathExists(tessaly::JoinPath(m_strRunDir, name))) {
      verdict.notes += FillText(anyMissing ? t::kMismatchMore : t::kMismatchFirst, {name});
      anyMissing = true;
    }
  }
  return verdict;
}

std::optional<std::vector<std::string>> ListPatchFiles(const std::string& folder, std::string& patchDir) {
  if (folder.empty()) return std::nullopt;
  std::string base = folder;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::vector<std::string> names;
  for (const tessaly::SDirEntry& entry : tessaly::ListFolder(folder, tessaly::EDirFilter::Files)) {
    const std::string path = base + "/" + entry.m_strName;
    patchDir = tessaly::CutBeforeLastSeparator(path);
    if (path.find(".bin") != std::string::npos) names.push_back(entry.m_strName);
  }
  return names;
}
