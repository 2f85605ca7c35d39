// The program's own texts, UTF-8.
#pragma once

#include <string>

namespace res {

inline constexpr const char* kAppName = "Tessaly";

// String table: the text of a string resource, empty when there is none.
std::string LoadString(int id);

// Main window and device list.
inline constexpr const char* kTabUpgradeSystem = "Upgrade System";
inline constexpr const char* kTabBaselineUpgrade = "Baseline Upgrade";
inline constexpr const char* kTabLogDownload = "Log Download";
inline constexpr const char* kTabLogAnalysis = "Log Analysis";
inline constexpr const char* kTabScanDetection = "Scan and Detection";
inline constexpr const char* kTabDocuments = "Documents";
inline constexpr const char* kTabDeviceConfig = "Device Config";
inline constexpr const char* kColumnIp = "IP Address";
inline constexpr const char* kColumnModel = "Device Model";
inline constexpr const char* kColumnOsVersion = "OS Version";
inline constexpr const char* kColumnSerial = "Device Serial No.";
inline constexpr const char* kRowSelectAll = "Select All";
inline constexpr const char* kUnknown = "Unknown";
inline constexpr const char* kIpExisted = "IP:%s existed";
inline constexpr const char* kHelpMenu = "帮助(&H)";

// Login command.
inline constexpr const char* kLoginOk = "登录成功！";
inline constexpr const char* kLoginFailed = "登录失败！";
inline constexpr const char* kLoginUnsupported = "该存储软件版本不支持使用该工具！";
inline constexpr const char* kLoginTooOften = "登录过于频繁，请稍后重试！";
inline constexpr const char* kLoginBadAccount = "用户名、密码或端口号错误！";
inline constexpr const char* kLoginUnknown = "未知原因！";

// Device menu (menu 133); the main window never shows it.
inline constexpr const char* kDeviceMenu = "Device Menu";
inline constexpr const char* kMenuLogin = "Login";
inline constexpr const char* kMenuLogout = "Logout";
inline constexpr const char* kMenuModify = "Modify";

// The device account that the device dialog, discovery and the import fill in.
inline constexpr const char* kDefaultUser = "power_admin";

}  // namespace res
