/*
 * Reduces the unpacked log tree of one device to a single comma-separated line and a short text.
 * SummarizeDeviceLog opens the table, writes the header, makes the device's text file and only
 * then calls BuildDeviceSummary, whose helpers append their cells to one shared string. The
 * columns exist only as the order of those calls, so a helper whose file is missing must still
 * append placeholder cells, or the later values shift. SharedFileBytes turns the UTF-8 text into
 * the file code page just before it is written.
 */
#include "pages/device_log_summary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "common/dir_list.h"
#include "pages/log_summary_texts.h"
#include "pages/log_tree_text.h"
#include "text/codepage.h"

namespace {

namespace t = summary_texts;
using Lines = std::vector<std::string>;

std::string WithSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

// The tree's own folder inside D.
std::string TreeFolder(const std::string& D) { return WithSeparator(D) + "manipulate.log/"; }

// Without the test for an empty D the path would start at manipulate.log/ in the current directory
// and read some other tree.
std::optional<Lines> TreeFile(const std::string& D, const char* relative, unsigned cp) {
  if (D.empty()) return std::nullopt;
  return ReadLogLines(TreeFolder(D) + relative, cp);
}

const std::string* FirstLineWith(const Lines& lines, std::string_view key) {
  for (const std::string& line : lines) {
    if (line.find(key) != std::string::npos) return &line;
  }
  return nullptr;
}

bool Contains(std::string_view line, std::string_view key) { return line.find(key) != std::string_view::npos; }

std::string FirstCommaTo(std::string_view text, char with) {
  std::string out(text);
  const size_t comma = out.find(',');
  if (comma != std::string::npos) out[comma] = with;
  return out;
}

std::string CommasToBlanks(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ',') c = ' ';
  }
  return out;
}

// The longest finite value, a negative one near the double limit, takes 312 characters with one
// decimal, so it fits.
std::string OneDecimal(double value) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

// Column 1: the first "inet addr" line's address, 0 for each part that cannot be read.
void AddAddress(std::string& line, const std::optional<Lines>& file) {
  if (!file) {
    line += t::kBlankCell;
    return;
  }
  const std::string* found = FirstLineWith(*file, "inet addr");
  if (!found) {
    line += t::kEmptyCell;
    return;
  }
  int parts[4] = {0, 0, 0, 0};
  if (std::optional<std::string_view> rest = After(*found, "inet addr:")) {
    std::string_view s = *rest;
    for (int i = 0; i < 4; ++i) {
      if (i > 0) {
        if (s.empty() || s.front() != '.') break;
        s.remove_prefix(1);
      }
      const size_t used = ScanInt(s, parts[i]);
      if (used == 0) break;
      s.remove_prefix(used);
    }
  }
  line += std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
          std::to_string(parts[3]) + ",";
}

// The quoted value of a global.php key: from the first quote after the key to the next one, or
// to the line's end when no quote closes it.
std::optional<std::string> QuotedValue(const Lines& file, std::string_view key) {
  const std::string* found = FirstLineWith(file, key);
  if (!found) return std::nullopt;
  // The dereference relies on FirstLineWith having found the same key in this line.
  std::string_view rest = *After(*found, key);
  const size_t open = rest.find('"');
  // A key without a quoted value yields an empty string, which still fills its cell; only an
  // absent key yields nullopt.
  if (open == std::string_view::npos) return std::string();
  rest.remove_prefix(open + 1);
  return std::string(rest.substr(0, rest.find('"')));
}

// Columns 2 to 4 and the device's text.
void AddGlobal(std::string& line, std::string& text, const std::optional<Lines>& file) {
  if (!file) {
    line += " , , ,";
    return;
  }
  const std::optional<std::string> model = QuotedValue(*file, "$model");
  const std::optional<std::string> version = QuotedValue(*file, "$version");
  line += model ? *model + "," : t::kEmptyCell;
  line += version ? *version + "," : t::kEmptyCell;
  if (const std::string* found = FirstLineWith(*file, "$use_enclosure")) {
    line += std::to_string(IntAfterEquals(*After(*found, "$use_enclosure"))) + ",";
  } else {
    line += t::kEmptyCell;
  }
  if (model) text += t::kModelLine + *model + "\n";
  if (version) text += t::kVersionLine + *version + "\n";
}

// Column 5: the first "QVX:" line that names "Keldos" after it.
void AddOsVersion(std::string& line, const std::optional<Lines>& file) {
  if (file) {
    for (const std::string& l : *file) {
      const std::optional<std::string_view> rest = After(l, "QVX:");
      if (!rest) continue;
      const size_t at = rest->find("Keldos");
      if (at == std::string_view::npos) continue;
      line += rest->substr(at);
      break;
    }
  }
  line += t::kBlankCell;
}

// Column 6: the first line.
void AddSerial(std::string& line, const std::optional<Lines>& file) {
  if (!file) line += t::kBlankCell;
  else if (file->empty()) line += t::kEmptyCell;
  else line += file->front() + ",";
}

// Column 7: the lines naming a disk.
void AddDiskCount(std::string& line, const std::optional<Lines>& file) {
  if (!file) {
    line += t::kBlankCell;
    return;
  }
  int count = 0;
  for (const std::string& l : *file) count += Contains(l, "/dev/sd") ? 1 : 0;
  line += std::to_string(count) + ",";
}

// Column 8: each ">>==" line's text up to and including its "]" (or the line's end).
void AddDiskModels(std::string& line, const std::optional<Lines>& file) {
  if (!file) {
    line += t::kBlankCell;
    return;
  }
  for (const std::string& l : *file) {
    const std::optional<std::string_view> rest = After(l, ">>==");
    if (!rest) continue;
    const size_t close = rest->find(']');
    // The line ">>==[2,ABC] ok" gives "[2:ABC]"; left as it is, the comma would begin a new cell.
    line += FirstCommaTo(rest->substr(0, close == std::string_view::npos ? rest->size() : close + 1), ':');
    line += t::kListEnd;
  }
  line += ",";
}

// Column 11: each "md" line from the sixth character after "md".
void AddRaid(std::string& line, const std::optional<Lines>& file) {
  if (!file) {
    line += t::kUnknownCell;
    return;
  }
  bool any = false;
  for (const std::string& l : *file) {
    const size_t at = l.find("md");
    if (at == std::string::npos) continue;
    any = true;
    // For "md0 : active raid1" this is "active raid1"; with "md10" it starts with the blank before
    // "active". A shorter line adds only the list end.
    if (at + 6 < l.size()) line += std::string_view(l).substr(at + 6);
    line += t::kListEnd;
  }
  if (!any) line += t::kNoRaid;
  line += t::kBlankCell;
}

// Column 12: each line with its first comma as ":".
void AddSpares(std::string& line, const std::optional<Lines>& file) {
  if (!file) {
    line += t::kUnknownCell;
    return;
  }
  bool anyComma = false;
  for (const std::string& l : *file) {
    // Lines are written whether or not they hold a comma; kNoSpare follows them when none did.
    anyComma = anyComma || Contains(l, ",");
    line += FirstCommaTo(l, ':') + t::kListEnd;
  }
  if (!anyComma) line += t::kNoSpare;
  line += t::kBlankCell;
}

struct SAlarmKey {
  const char* key;
  const char* text;
};

constexpr SAlarmKey kAlarmKeys[] = {
    {"POWER_STATUS", " 电源异常；"},       {"TEMPERATURE_STATUS", " 温度异常；"}, {"FAN_STATUS", " 风扇异常；"},
    {"MEMORY_STATUS", " 内存异常；"},      {"DISK_STATUS", " 磁盘异常；"},        {"RAID_STATUS", " 阵列异常；"},
    {"STORAGE_STATUS", " 存储池异常；"},   {"CLUSTER_STATUS", " 物理卷异常；"},
    {"SYSTEMTIME_STATUS", " 系统时间异常；"},
};

struct SBurnEntry {
  std::string serial;
  const char* kind;
};

}  // namespace

// Fills two cells, the list of disks and their number. Lines without [Grade], or with a grade
// other than 1 and 2, are skipped; grade 1 is marked kBadDisk and grade 2 kWarningDisk.
int ReadBurnTestLog(std::string& line, const std::string& D, unsigned fileCodePage) {
  const std::optional<Lines> file = TreeFile(D, "keldoslog/log/QzBurn/burntestdisk.log", fileCodePage);
  if (!file) {
    line += "UNKNOWN,UNKNOWN,";
    return -2;
  }
  int grade = 0;
  std::string serial;
  std::vector<SBurnEntry> entries;
  for (const std::string& l : *file) {
    const std::optional<std::string_view> afterGrade = After(l, "[Grade]");
    if (!afterGrade) continue;
    ScanInt(*afterGrade, grade);
    if (grade != 1 && grade != 2) continue;
    if (std::optional<std::string_view> afterSn = After(l, "[model.sn]")) {
      std::string_view s = *afterSn;
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
      size_t end = 0;
      while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != '\r') ++end;
      // serial lives outside the loop, so a graded line without a serial of its own is booked
      // under the last one read.
      if (end > 0) serial = std::string(s.substr(0, end));
    }
    bool known = false;
    // The first grade listed for a serial stands: 2 and later 1 leaves the disk as a warning,
    // counted once.
    for (const SBurnEntry& e : entries) known = known || e.serial == serial;
    if (!known) entries.push_back({serial, grade == 1 ? summary_texts::kBadDisk : summary_texts::kWarningDisk});
  }
  if (entries.empty()) {
    line += summary_texts::kDisksFine;
    return 0;
  }
  for (const SBurnEntry& e : entries) line += e.serial + " :" + e.kind + " ;";
  // Serials S1 and S2 with kinds K1 and K2 give "S1 :K1 ;S2 :K2 ; ,2,": the list's cell, then the
  // count's.
  line += " ," + std::to_string(entries.size()) + ",";
  return 0;
}

int ReadDiskSleepStatus(std::string& line, const std::string& D, unsigned fileCodePage) {
  const std::optional<Lines> file = TreeFile(D, "keldoslog/config/disk_sleep_status.conf", fileCodePage);
  if (!file) {
    line += summary_texts::kUnknownCell;
    return -2;
  }
  for (const std::string& l : *file) {
    // Reset for each line, so one without a number counts as 0 and adds the off text; values other
    // than 0 and 1 add nothing.
    int value = 0;
    ScanInt(l, value);
    if (value == 0) line += summary_texts::kSleepOff;
    else if (value == 1) line += summary_texts::kSleepOn;
  }
  line += ",";
  return 0;
}

int ReadAlarmStatus(std::string& line, const std::string& D, unsigned fileCodePage) {
  const std::optional<Lines> file = TreeFile(D, "keldoslog/sysinfo/global_var.php", fileCodePage);
  if (!file) {
    line += summary_texts::kUnknownCell;
    return -2;
  }
  for (const std::string& l : *file) {
    // Each line is tried against each key, so the texts follow the file's order, and a key
    // repeated with a nonzero value adds its text again.
    for (const SAlarmKey& k : kAlarmKeys) {
      const std::optional<std::string_view> rest = After(l, k.key);
      if (rest && IntAfterEquals(*rest) != 0) line += k.text;
    }
  }
  line += summary_texts::kBlankCell;
  return 0;
}

// Fills two cells: the first Cpu line and the first Mem line joined by " & ", then the wa figure
// of each Cpu line that has one. Commas in the copied lines become blanks to keep them in one
// cell.
int ReadTopStats(std::string& line, const std::string& D, unsigned fileCodePage) {
  const std::optional<Lines> file = TreeFile(D, "top", fileCodePage);
  if (!file) {
    line += "UNKNOWN,UNKNOWN,";
    return -2;
  }
  std::string iowait;
  bool cpuSeen = false, memSeen = false;
  for (const std::string& l : *file) {
    const size_t cpu = l.find("Cpu");
    if (cpu != std::string::npos) {
      const std::string_view fromCpu = std::string_view(l).substr(cpu);
      const size_t wa = fromCpu.find("wa");
      if (wa != std::string_view::npos) {
        const size_t waAt = cpu + wa;
        double value = 0;
        // The figure is sought from five characters before "wa": "12.3%wa" is read as 12.3 and
        // written as "12.3% ;". When "wa" stands closer to the line's start, reading begins at 0,
        // because the unsigned subtraction would wrap.
        ScanDecimal(std::string_view(l).substr(waAt >= 5 ? waAt - 5 : 0), value);
        iowait += OneDecimal(value) + "%" + " ;";
      }
      if (!cpuSeen) {
        cpuSeen = true;
        line += CommasToBlanks(fromCpu) + " & ";
      }
    }
    const size_t mem = l.find("Mem");
    if (mem != std::string::npos && !memSeen) {
      memSeen = true;
      line += CommasToBlanks(std::string_view(l).substr(mem));
    }
  }
  line += " ," + iowait + " ,";
  return 0;
}

// Works from file names alone: ifcfg-bond1 adds "bond1 ". This is the last column, so it appends
// the line end whatever was found. Only an empty D returns -2; a folder without such files gives
// kNoBond and 0.
int ReadBondConfig(std::string& line, const std::string& D) {
  bool any = false;
  if (!D.empty()) {
    for (const tessaly::SDirEntry& entry : tessaly::ListFolder(TreeFolder(D))) {
      if (entry.m_bFolder) continue;
      const std::optional<std::string_view> rest = After(entry.m_strName, "ifcfg-bond");
      if (!rest) continue;
      int number = 0;
      // A name with no digit right after "bond" counts as number 0, so ifcfg-bond-x gives "bond0
      // ".
      if (!rest->empty() && rest->front() >= '0' && rest->front() <= '9') ScanInt(*rest, number);
      line += "bond" + std::to_string(number) + " ";
      any = true;
    }
  }
  if (!any) line += summary_texts::kNoBond;
  line += summary_texts::kLineEnd;
  return D.empty() ? -2 : 0;
}

// Both "/logs/dev1/" and "/logs/dev1" give dev1 plus the suffix; with its trailing slash kept, the
// first would have an empty last component.
std::string DeviceTextName(const std::string& D) {
  std::string folder = D;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  return (slash == std::string::npos ? folder : folder.substr(slash + 1)) + summary_texts::kDeviceTextSuffix;
}

// The calls must stay in column order: ReadBurnTestLog fills columns 9 and 10, ReadTopStats 15 and
// 16, and ReadBondConfig ends the line. The -2 results can be dropped, since the placeholders are
// already in the line.
SDeviceSummary BuildDeviceSummary(const std::string& D, unsigned cp) {
  SDeviceSummary out;
  std::string& line = out.m_strLine;
  AddAddress(line, TreeFile(D, "ifconfig", cp));
  AddGlobal(line, out.m_strText, TreeFile(D, "keldoslog/sysinfo/global.php", cp));
  AddOsVersion(line, TreeFile(D, "all_version", cp));
  AddSerial(line, TreeFile(D, "sys_id", cp));
  AddDiskCount(line, TreeFile(D, "fdisk", cp));
  AddDiskModels(line, TreeFile(D, "keldoslog/log/disk_smart_log_bak", cp));
  ReadBurnTestLog(line, D, cp);
  AddRaid(line, TreeFile(D, "mdstat", cp));
  AddSpares(line, TreeFile(D, "keldoslog/config/spare.conf", cp));
  ReadDiskSleepStatus(line, D, cp);
  ReadAlarmStatus(line, D, cp);
  ReadTopStats(line, D, cp);
  ReadBondConfig(line, D);
  return out;
}

std::string SharedFileBytes(const std::string& utf8, unsigned fileCodePage) {
  std::string crlf;
  crlf.reserve(utf8.size() + utf8.size() / 16);
  for (char c : utf8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return text::FromUtf8(crlf, fileCodePage);
}

namespace {

// Owns one file descriptor and closes it on leaving scope; copying is barred because two owners
// would close the same number twice. The mode 0644 matters only when open creates the file.
class CFile {
 public:
  CFile(const std::string& path, int flags) : m_fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0644)) {}
  ~CFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  bool IsOpen() const { return m_fd >= 0; }
  // write may take only part of the bytes, so the loop sends the rest. An interrupted call is
  // repeated, while a result of 0 counts as failure instead of looping forever. On false, some
  // bytes may already be in the file.
  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  int m_fd;
};

}  // namespace

int SummarizeDeviceLog(const std::string& D, const std::string& R, const SSummaryOptions& options) {
  const std::string textName = DeviceTextName(D);
  (options.clock ? *options.clock : tessaly::DefaultClock()).Pause(tessaly::Millis(1000));
  // One write per line, so that the table never holds half a line of ours.
  CFile table(WithSeparator(R) + summary_texts::kTableName, O_WRONLY | O_APPEND | O_CREAT);
  if (!table.IsOpen()) return -4;
  // The header goes out on each call that opens the table, and D is tested after it, so an empty D
  // leaves a header with no line.
  if (!table.Write(SharedFileBytes(summary_texts::kHeader, options.fileCodePage)) || D.empty()) return -4;
  // Made by its full path; a link planted under its name is not followed.
  CFile text(WithSeparator(D) + textName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
  if (!text.IsOpen()) return -4;
  const SDeviceSummary summary = BuildDeviceSummary(D, options.fileCodePage);
  // A failed text write does not hold back the table line; it is only reported as -4 at the end.
  const bool textWritten = text.Write(SharedFileBytes(summary.m_strText, options.fileCodePage));
  // A line that did not reach the table is no summary.
  if (!table.Write(SharedFileBytes(summary.m_strLine, options.fileCodePage))) return -4;
  return textWritten ? 0 : -4;
}
