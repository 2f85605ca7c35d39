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

int UpgradePatchTask(CPatchUpEngine* page, std::string& out, CPatchUpTask& task) {
  namespace t = patch_texts;
  auto fail = [&task](int code) {
    task.m_nStatus = -1;
    return code;
  };
  if (!page || !task.m_pDevice) {
    out = t::kParameterError;
    return fail(-1);
  }
  tessaly::IClock& clock = page->Clock();
  const std::string clear = tessaly::ClearSystemPackageName();
  const std::string clearPath = page->PackageFolder() + clear;
  if (PathExists(clearPath)) {
    task.m_pDevice->Upgrade(clear, clearPath, out);
    clock.Pause(Millis(2000));
  }

  const std::string ini = tessaly::JoinPath(page->RunDir(), "COM.ini");
  const tessaly::CIniFile com = tessaly::CIniFile::Load(ini, page->FileCodePage());
  const int total = com.GetInt("TOTALNUM", "num", 0);
  if (total <= 0) {
    out = t::kNoPackageCount;
    return fail(-3);
  }
  std::string notes;
  bool anyMissing = false;
  for (int k = 1; k <= total; ++k) {
    const std::string name = com.GetString("PAG" + std::to_string(k), "name", "");
    if (name.empty()) {
      out = notes;
      return fail(-4);
    }
    if (!PathExists(tessaly::JoinPath(page->RunDir(), name))) {
      notes += FillText(anyMissing ? t::kMismatchMore : t::kMismatchFirst, {name});
      anyMissing = true;
    }
  }

  long long size = 0;
  CDeviceInfo* controllers[] = {task.m_pDevice.get(), task.m_pDevice->m_pPeer.get()};
  for (CDeviceInfo* c : controllers) {
    if (!c) continue;
    for (const std::string& pkg : task.m_arrPackages) {
      const std::string path = tessaly::JoinPath(task.m_strDir, pkg);
      if (!PathExists(path)) {
        out = FillText(t::kPackageMissing, {task.m_strIp, pkg});
        return fail(-2);
      }
      page->SetStatus(task.m_strIp + t::kUploading + pkg);
      std::error_code ec;
      const auto bytes = fs::file_size(fs::path(path), ec);
      if (!ec) size = static_cast<long long>(bytes);
      if (size > kClearSystemThreshold) {
        c->Upgrade(clear, clearPath, out);
        clock.Pause(Millis(5000));
      }
      const int r = c->Upgrade(pkg, path, out);
      if (r != 0) {
        out = FillText(t::kUploadFailed, {task.m_strIp, pkg, Number(r)});
        return fail(-3);
      }
      page->SetStatus(FillText(t::kUploaded, {task.m_strIp, pkg}));
      clock.Pause(Millis(4000));
    }
    clock.Pause(Millis(5000));
    if (page->Restart()) {
      page->SetStatus(FillText(t::kWaitingRestart, {task.m_strIp}));
      std::string ignored;
      c->Reboot("reboot", ignored);
      clock.Pause(Millis(c->m_pPeer ? 300000 : 3000));
    }
  }
  task.m_nStatus = 1;
  return 0;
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
