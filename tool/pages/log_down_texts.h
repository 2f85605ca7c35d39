// The log-download page's own texts, UTF-8; "%s" is filled in order by FillText.
#pragma once

namespace logdown_texts {

inline constexpr const char* kChooseFolderTitle = "请选择维护日志下载的目录：";
inline constexpr const char* kInvalidFolder = "无效的目录，程序使用原来目录";
inline constexpr const char* kCreatePathFailed = "创建路径\"%s\"失败！是否继续?";
inline constexpr const char* kFolderUnusable = "下载目录\"%s\"无法创建或写入，请重新选择下载目录！";
inline constexpr const char* kSettingsNotSaved = "配置文件\"%s\"无法读取或写入，下载目录未能保存！";
inline constexpr const char* kLastLogDirNotSaved = "[ERR] 配置文件\"%s\"无法读取或写入，本次日志目录未能记录\r\n";
inline constexpr const char* kPreparing = "下载准备中，尝试连接设备...";
inline constexpr const char* kNoDevice = "请勾选需要下载的设备IP！";
inline constexpr const char* kAllFailed = "所选设备全部连接失败！";
inline constexpr const char* kWorking = "即将对连接成功的设备下载日志，最终结果稍后显示出来\r\n";

inline constexpr const char* kStartWord = "开始下载\r\n";
inline constexpr const char* kParameterError = "[ERR]  参数传递错误\r\n";
inline constexpr const char* kListenFailed = "[ERR ] %s\r\n";
inline constexpr const char* kUnsafeArchiveName = "[ERR] %s的日志文件名会离开下载目录，已拒绝下载\r\n";

inline constexpr const char* kSummaryHeader = "全部下载任务最终结果如下：\r\n";
inline constexpr const char* kDownloaded = "下载成功\r\n";
inline constexpr const char* kDownloadFailed = "下载失败\r\n";
inline constexpr const char* kLoginFailedHeader = "以下设备在尝试登录时，遇到错误：\r\n";

inline constexpr const char* kDefaultFolderName = "新建文件夹";
// A strftime pattern, not one for FillText: FormatRunStamp turns it into a stamp such as
// 2016.03.05_142301. It must stay free of '/', because the stamp becomes a single folder name, and
// its result must fit a 64-byte buffer.
inline constexpr const char* kRunStampFormat = "%Y.%m.%d_%H%M%S";

}  // namespace logdown_texts
