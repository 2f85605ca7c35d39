// The log-analysis page's own texts, UTF-8.
#pragma once

namespace analysis_texts {

// Holds the wording of the page's message boxes, status lines and results field, apart from the
// code that joins it with archive names and paths. kProblemLine is the exception: it is compared
// byte for byte with the start of report lines and not shown, so rewording it changes how reports
// are judged.
inline constexpr const char* kChooseFolderTitle = "请选择维护日志分析目录：";
inline constexpr const char* kInvalidFolder = "无效的目录，程序使用原来目录";
inline constexpr const char* kNothingToAnalyse = "没有勾选需要分析的日志文件，请上方勾选！";
inline constexpr const char* kNothingToSummarise = "没有选择需要分析的日志文件，请重新选择！";

inline constexpr const char* kAnalysing = "解压并分析 ";
// The results texts bring their own line ends, because AddResult joins them with nothing in
// between.
inline constexpr const char* kPleaseWait = "请稍后... 正在尝试检测并读取分析结果，结果将显示在下方\r\n";
inline constexpr const char* kAnalysisFailed = "分析失败\r\n";
inline constexpr const char* kStorageFaulty = "分析完成：存储不正常,具体查看分析报告\r\n";
inline constexpr const char* kStorageSound = "分析完成：存储正常\r\n";
inline constexpr const char* kAnalysisDone = "分析完成";
inline constexpr const char* kProblemLine = "问题：";
inline constexpr const char* kAnalyserNotStarted = "分析工具无法启动：";

inline constexpr const char* kUnpacking = "正在处理";
inline constexpr const char* kUnpackTimedOut = "解压超时";
inline constexpr const char* kUnpacked = "解压完成";
inline constexpr const char* kUnpackFailed = "解压失败";
inline constexpr const char* kTableBusy = "原有结果文件正在被占用";
inline constexpr const char* kDeviceTextFailed = "设备信息文件无法创建：";
inline constexpr const char* kSummarised = "处理完成： ";
inline constexpr const char* kExtracted = "信息摘录完成";
inline constexpr const char* kResultFolderFailed = "结果文件夹无法创建：";
inline constexpr const char* kAllCollected = "信息收集全部完成，请到日志所在文件夹中查看结果。";
inline constexpr const char* kSomeNotCollected = "信息收集结束，%d个日志未能摘录";
inline constexpr const char* kNoDeviceName = "文件名中没有设备名，不予处理";
inline constexpr const char* kUnpackerNotStarted = "解压工具无法启动：";
inline constexpr const char* kExitCode = "退出码";
inline constexpr const char* kEndedAbnormally = "异常终止";

}  // namespace analysis_texts
