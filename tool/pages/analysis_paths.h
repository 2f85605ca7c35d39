// The names the log-analysis page works out from an archive's path: the analyser's report, the
// folder the archive unpacks into, the run's result folder. Only the archive's own file name is
// rewritten, never the folders above it.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// The text after the last separator.
std::string FileNameOf(const std::string& path);
// The text up to and including the last separator; empty when there is none.
std::string FolderOf(const std::string& path);

// "maintain_10.0.0.1.log.tar.gz" -> "maintain_10.0.0.1.log.txt" (".tar.gz.tar" names alike).
std::string ReportNameOf(const std::string& archiveName);
// Where the analyser leaves its report: the archive's device folder, then the report name; empty
// when the archive has no device folder.
std::string ReportPathOf(const std::string& archivePath);
// The folder the archive unpacks into, beside it: its file name without the last ".tar.gz".
// Empty when that leaves no folder of the archive's own (".tar.gz", "..tar.gz", "x.tgz"), which
// would be the archive's folder, the one above it or the archive itself.
std::string DeviceFolderOf(const std::string& archivePath);
// An unpacker's partial folder of that device folder: "<device folder>.part-" and six letters
// or digits, as mkdtemp makes them.
bool IsPartialUnpackOf(const std::string& deviceFolder, const std::string& entryName);

// The local time as "20160305_142301_Dirode_Result"; empty when it cannot be formatted.
std::string ResultFolderName(std::time_t time);

// The archives of a folder, by file name in listing order: files whose name holds ".tar.gz".
std::vector<std::string> LogFilesOf(const std::string& folder);
// An entry's full path: the entry itself when it holds a separator, else folder + "/" + entry.
std::string FullPathOf(const std::string& entry, const std::string& folder);
// A dropped path joins the list when it names an archive no entry names already (whole paths,
// compared without ASCII case), so "..10.0.0.1.." never stands for "..10.0.0.15..".
bool TakesDroppedPath(const std::vector<std::string>& entries, const std::string& folder, const std::string& path);
