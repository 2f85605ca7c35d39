#include "pages/upgrade_steps.h"

#include <filesystem>
#include <system_error>

#include "common/dir_list.h"
#include "common/fill_text.h"
#include "common/packages.h"
#include "common/program_folders.h"

namespace {

namespace fs = std::filesystem;
using tessaly::Millis;

// The error_code overload reports a failed read through ec instead of throwing; the caller's
// previous size is then returned.
long long FileSizeOr(const std::string& path, long long last) {
  std::error_code ec;
  const auto bytes = fs::file_size(fs::path(path), ec);
  return ec ? last : static_cast<long long>(bytes);
}

}  // namespace

void SendClearSystemIfPresent(const SUploadSteps& steps, CDeviceInfo& device, std::string& out) {
  if (!tessaly::IsRegularFile(steps.clearPath)) return;
  device.Upgrade(tessaly::ClearSystemPackageName(), steps.clearPath, out);
  steps.clock.Pause(Millis(2000));
}

int SendPackages(const SUploadSteps& steps, const std::string& ip, const std::string& controllerIp,
                 const std::vector<std::string>& packages, const std::string& dir, CDeviceInfo& controller,
                 long long& size, std::string& out) {
  const SUploadTexts& t = steps.texts;
  for (const std::string& pkg : packages) {
    const std::string path = tessaly::JoinPath(dir, pkg);
    if (!tessaly::IsRegularFile(path)) {
      out = FillText(t.missing, {controllerIp, pkg});
      return -2;
    }
    steps.status(ip + t.uploading + pkg);
    size = FileSizeOr(path, size);
    if (size > kClearSystemThreshold) {
      controller.Upgrade(tessaly::ClearSystemPackageName(), steps.clearPath, out);
      steps.clock.Pause(t.bigPackagePause);
    }
    const int r = controller.Upgrade(pkg, path, out);
    if (r != 0) {
      out = FillText(t.uploadFailed, {controllerIp, pkg, std::to_string(r)});
      return -3;
    }
    steps.status(FillText(t.uploaded, {ip, pkg}));
    steps.clock.Pause(Millis(4000));
  }
  return 0;
}
