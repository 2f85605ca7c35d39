// The patch-upgrade page's own texts, UTF-8; "%s" and "%d" are filled in order by FillText.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/fill_text.h"

namespace patch_texts {

inline constexpr const char* kChooseFolderTitle = "Please select upgrade patch directory.";
inline constexpr const char* kInvalidFolder = "Invalid directory. Program uses original directory.";
inline constexpr const char* kNoPackage = "Upgrade patch not selected. Please check to select.";
inline constexpr const char* kPreparing = "Preparing for upgrade...";
// Shown when the run had no row to try, as opposed to kAllFailed, where each login tried has
// failed.
inline constexpr const char* kNoDevice = "Check to select device IP to upgrade.";
inline constexpr const char* kAllFailed = "Failed to connect to any device.";
inline constexpr const char* kWorking = "Upgrading connected device\u2026 Result will show later.\r\n";

// The engine puts this straight after "[INFO] " and the IP, with no space between.
inline constexpr const char* kStartWord = "Upgrade\r\n";
// Reaches the log because the task also returns -1; the engine logs out only for a nonzero result.
inline constexpr const char* kParameterError = "[ERR] Parameter passing error\r\n";
inline constexpr const char* kNoPackageCount = "Number of upgrade patch is 0 or unavailable.\r\n";
// Used for the first missing file only; later ones take kMismatchMore, so two missing files give
// one heading and two FileName lines.
inline constexpr const char* kMismatchFirst = "The upgrade package does not match the configuration file\r\nFileName:%s\r\n";
inline constexpr const char* kMismatchMore = "FileName:%s\r\n";
inline constexpr const char* kPackageMissing = "[ERR] %s:Upgrading failed. Failed to find upgrade patch::%s\r\n";
inline constexpr const char* kUploading = "Uploading upgrade patch:";
// Values are filled by position, so reordering the placeholders means reordering the values passed
// in as well.
inline constexpr const char* kUploadFailed = "[ERR] Failed to upgrade %s. Failed to upload upgrade patch: %s.ret: %d\r\n";
inline constexpr const char* kUploaded = "Upgrade patch %s:%s uploaded.";
inline constexpr const char* kWaitingRestart = "%sUpgraded. Waiting for restart...\r\n";

inline constexpr const char* kSummaryHeader = "Upgrade task results are as below:\r\n";
// Follows the IP directly in the summary, so the line break here is what separates the devices.
inline constexpr const char* kUpgraded = "Upgraded.\r\n";
inline constexpr const char* kUpgradeFailed = "Upgrade failed.\r\n";
inline constexpr const char* kLoginFailedHeader = "Error occurred when logging in to following devices:\r\n";

}  // namespace patch_texts
