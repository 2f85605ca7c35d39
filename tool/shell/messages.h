// Message texts with one IP in them.
#pragma once

#include <string>
#include <string_view>

#include "common/fill_text.h"
#include "res/texts.h"

// Shown when a typed or edited address is no dotted IPv4 address.
inline constexpr const char* kIpInvalid = "IP:%s invalid";

// The device list file.
inline constexpr const char* kSaveListFilter = "存储信息文件 (*.csv)|*.csv|所有文件 (*.*)|*.*||";
inline constexpr const char* kImportFilter = "Describe Files (*.csv)|*.csv|All Files (*.*)|*.*||";
// An import says what it took and what it left; one that added nothing is no success.
inline constexpr const char* kImportDone = "导入成功，共导入%d台设备，跳过%d行";
inline constexpr const char* kImportNothing = "未导入任何设备，跳过%d行";
inline constexpr const char* kImportNotAFile = "导入失败：%s不是普通文件";
inline constexpr const char* kImportTooLarge = "导入失败：文件%s超过16MB，不是设备列表文件";
inline constexpr const char* kImportReadFailed = "导入失败：读取文件%s出错";
// A save that failed: the list is not in the file.
inline constexpr const char* kSaveListFailed = "设备列表保存失败：%s";

// The text with its "%s" filled by the IP.
inline std::string FormatIpMessage(std::string_view pattern, std::string_view ip) {
  return FillText(pattern, {std::string(ip)});
}

// Shown once when a device is added without an account and the default password cannot be had;
// %s is the password file.
inline constexpr const char* kPasswordNotSet =
    "No default device password is set, so a device added without user and password cannot log in. "
    "Set it in the environment variable TESSALY_DEVICE_PASSWORD, or as the only line of the file %s "
    "(mode 0600).";
inline constexpr const char* kPasswordFileRefused =
    "The default device password file %s is not used: it must be a regular file of your own with mode "
    "0600, not a link. Until it is, a device added without user and password cannot log in (the "
    "environment variable TESSALY_DEVICE_PASSWORD may set the password instead).";
