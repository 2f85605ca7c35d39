// The baseline-upgrade page's own texts, UTF-8; "%s" and "%d" are filled in order by FillText.
#pragma once

namespace base_texts {

inline constexpr const char* kChooseVersion = "请选中某个基线版本！";
// Goes to the status line only, so it has no line end, unlike the log texts.
inline constexpr const char* kPreparing = "升级准备中，尝试连接设备...";
inline constexpr const char* kNoDevice = "请勾选需要升级的设备IP！";
inline constexpr const char* kAllFailed = "所选设备全部连接失败！";
// Used twice, as the run's working status and as the log line from ConnectionsDone, which is why
// it ends with a line break.
inline constexpr const char* kWorking = "即将对连接成功的设备进行升级，最终结果稍后显示出来\r\n";

inline constexpr const char* kStartWord = "开始升级\r\n";
// Has no placeholder: UpgradeBaseTask gives it out when the page or the device is null, without
// filling anything in.
inline constexpr const char* kParameterError = "[ERR]  参数传递错误\r\n";
// The device comes first and the package second. FillText fills by position, so a reworded text
// must keep that order.
inline constexpr const char* kPackageMissing = "[ERR] %s升级失败，没有找到升级包:%s\r\n";
inline constexpr const char* kUploading = "正在上传升级包:";
inline constexpr const char* kUploadFailed = "[ERR] %s升级失败，升级包:%s上传失败\r\n";
inline constexpr const char* kUploaded = "%s升级包：%s上传成功";
// The placeholder takes the task's IP.
inline constexpr const char* kWaitingRestart = "%s升级包打入完毕，等待重启完成\r\n";
// This port's own: the first controller did not answer within the wait of the settings.
inline constexpr const char* kNoPingAnswer = "[ERR] %s升级失败，重启后%d秒内未能ping通设备\r\n";

inline constexpr const char* kSummaryHeader = "全部升级任务最终结果如下：\r\n";
inline constexpr const char* kUpgraded = "升级成功\r\n";
inline constexpr const char* kUpgradeFailed = "升级失败\r\n";
inline constexpr const char* kLoginFailedHeader = "以下设备在尝试登录时，遇到错误：\r\n";

// The device list's columns and advice.
inline constexpr const char* kColumnIp = "IP地址";
inline constexpr const char* kColumnVersion = "当前版本";
inline constexpr const char* kColumnAdvice = "问题及建议";
inline constexpr const char* kColumnTarget = "可升级到";
inline constexpr const char* kColumnModel = "设备型号";

// The same words as kUpgraded without the line end, so the two constants do not compare equal.
inline constexpr const char* kUpgradedMark = "升级成功";
inline constexpr const char* kFaulty = "异常";
inline constexpr const char* kNormal = "正常";
inline constexpr const char* kAdviseFaulty = "【建议升级】存储运行存在异常";
inline constexpr const char* kAdviseNormal = "【不建议升级】存储运行正常";
inline constexpr const char* kAtLatest = "【已是最新版本】";
// Stands for a device whose maintenance log has yet to be analysed; the next text is for one where
// no version was found.
inline constexpr const char* kNoAnalysis = "【未知】请先分析维护日志获取设备信息！！";
inline constexpr const char* kNoVersion = "未分析出版本，请人工核实是否为QMB存储";
inline constexpr const char* kNotQmb = "非QMB存储，暂不支持升级！！";
// This and the next text are the counterparts of kAdviseFaulty and kAdviseNormal for a device
// already at the latest version.
inline constexpr const char* kLatestFaulty = "【版本已最新】存储运行存在异常";
inline constexpr const char* kLatestNormal = "【版本已最新】存储运行正常";
inline constexpr const char* kAdviseLatest = "建议升级最新版本";
inline constexpr const char* kTarget912 = "QMB2.2.0-7";

}  // namespace base_texts
