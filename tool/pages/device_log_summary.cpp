#include "pages/device_log_summary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/dir_list.h"
#include "pages/log_summary_texts.h"
#include "pages/log_tree_text.h"
#include "text/codepage.h"

namespace {

namespace t = summary_texts;

// A spreadsheet cell holds at most 32,767 characters: a list cell stops at its last whole item
// below that, so that no device file makes the line, or the memory it takes, grow with it.
constexpr size_t kCellBytes = 32 * 1024;

class CListCell {
 public:
  void Add(std::string_view item) {
    if (m_bFull || m_text.size() + item.size() > kCellBytes) {
      m_bFull = true;
      return;
    }
    m_text += item;
  }
  bool IsFull() const { return m_bFull; }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
  bool m_bFull = false;
};

std::string WithSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

// The tree's own folder inside D.
std::string TreeFolder(const std::string& D) { return WithSeparator(D) + "manipulate.log/"; }

// Every line (piece) of a file of the tree in turn; false when the file is missing.
bool EachTreeLine(const std::string& D, const char* relative, unsigned cp, const std::function<void(std::string_view)>& fn) {
  if (D.empty()) return false;
  return ForEachLogLine(TreeFolder(D) + relative, cp, [&fn](const SLogPiece& piece) {
    fn(piece.text);
    return true;
  });
}

// The first line of a file of the tree holding key (any line when key is empty); false when
// the file is missing.
bool FirstTreeLine(const std::string& D, const char* relative, unsigned cp, std::string_view key,
                   std::optional<std::string>& found) {
  if (D.empty()) return false;
  return ForEachLogLine(TreeFolder(D) + relative, cp, [&](const SLogPiece& piece) {
    if (piece.text.find(key) == std::string_view::npos) return true;
    found = std::string(piece.text);
    return false;
  });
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
void AddAddress(std::string& line, const std::string& D, unsigned cp) {
  std::optional<std::string> found;
  if (!FirstTreeLine(D, "ifconfig", cp, "inet addr", found)) {
    line += t::kBlankCell;
    return;
  }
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

// The quoted value of a global.php key's line: from the first quote after the key to the next
// one, or to the line's end when no quote closes it.
std::optional<std::string> QuotedValue(const std::optional<std::string>& found, std::string_view key) {
  if (!found) return std::nullopt;
  std::string_view rest = *After(*found, key);
  const size_t open = rest.find('"');
  if (open == std::string_view::npos) return std::string();
  rest.remove_prefix(open + 1);
  return std::string(rest.substr(0, rest.find('"')));
}

// Columns 2 to 4 and the device's text, from one reading of global.php.
void AddGlobal(std::string& line, std::string& text, const std::string& D, unsigned cp) {
  constexpr std::string_view kKeys[] = {"$model", "$version", "$use_enclosure"};
  std::optional<std::string> found[3];
  const bool present = !D.empty() && ForEachLogLine(TreeFolder(D) + "keldoslog/sysinfo/global.php", cp,
                                                    [&](const SLogPiece& piece) {
                                                      bool all = true;
                                                      for (size_t k = 0; k < 3; ++k) {
                                                        if (!found[k] && Contains(piece.text, kKeys[k]))
                                                          found[k] = std::string(piece.text);
                                                        all = all && found[k];
                                                      }
                                                      return !all;
                                                    });
  if (!present) {
    line += " , , ,";
    return;
  }
  const std::optional<std::string> model = QuotedValue(found[0], kKeys[0]);
  const std::optional<std::string> version = QuotedValue(found[1], kKeys[1]);
  line += model ? *model + "," : t::kEmptyCell;
  line += version ? *version + "," : t::kEmptyCell;
  line += found[2] ? std::to_string(IntAfterEquals(*After(*found[2], kKeys[2]))) + "," : t::kEmptyCell;
  if (model) text += t::kModelLine + *model + "\n";
  if (version) text += t::kVersionLine + *version + "\n";
}

// Column 5: the first "QVX:" line that names "Keldos" after it.
void AddOsVersion(std::string& line, const std::string& D, unsigned cp) {
  if (!D.empty()) {
    ForEachLogLine(TreeFolder(D) + "all_version", cp, [&line](const SLogPiece& piece) {
      const std::optional<std::string_view> rest = After(piece.text, "QVX:");
      const size_t at = rest ? rest->find("Keldos") : std::string_view::npos;
      if (at == std::string_view::npos) return true;
      line += rest->substr(at);
      return false;
    });
  }
  line += t::kBlankCell;
}

// Column 6: the first line.
void AddSerial(std::string& line, const std::string& D, unsigned cp) {
  std::optional<std::string> first;
  if (!FirstTreeLine(D, "sys_id", cp, "", first)) line += t::kBlankCell;
  else if (!first) line += t::kEmptyCell;
  else line += *first + ",";
}

// Column 7: the lines naming a disk.
void AddDiskCount(std::string& line, const std::string& D, unsigned cp) {
  long long count = 0;
  if (!EachTreeLine(D, "fdisk", cp, [&count](std::string_view l) { count += Contains(l, "/dev/sd") ? 1 : 0; })) {
    line += t::kBlankCell;
    return;
  }
  line += std::to_string(count) + ",";
}

// Column 8: each ">>==" line's text up to and including its "]" (or the line's end).
void AddDiskModels(std::string& line, const std::string& D, unsigned cp) {
  CListCell cell;
  const bool present = EachTreeLine(D, "keldoslog/log/disk_smart_log_bak", cp, [&cell](std::string_view l) {
    const std::optional<std::string_view> rest = After(l, ">>==");
    if (!rest || cell.IsFull()) return;
    const size_t close = rest->find(']');
    cell.Add(FirstCommaTo(rest->substr(0, close == std::string_view::npos ? rest->size() : close + 1), ':') +
             t::kListEnd);
  });
  line += present ? cell.Text() + "," : t::kBlankCell;
}

// Column 11: each "md" line from the sixth character after "md".
void AddRaid(std::string& line, const std::string& D, unsigned cp) {
  CListCell cell;
  bool any = false;
  const bool present = EachTreeLine(D, "mdstat", cp, [&](std::string_view l) {
    const size_t at = l.find("md");
    if (at == std::string_view::npos) return;
    any = true;
    if (!cell.IsFull()) cell.Add(std::string(at + 6 < l.size() ? l.substr(at + 6) : std::string_view()) + t::kListEnd);
  });
  if (!present) {
    line += t::kUnknownCell;
    return;
  }
  line += cell.Text();
  if (!any) line += t::kNoRaid;
  line += t::kBlankCell;
}

// Column 12: each line with its first comma as ":".
void AddSpares(std::string& line, const std::string& D, unsigned cp) {
  CListCell cell;
  bool anyComma = false;
  const bool present = EachTreeLine(D, "keldoslog/config/spare.conf", cp, [&](std::string_view l) {
    anyComma = anyComma || Contains(l, ",");
    if (!cell.IsFull()) cell.Add(FirstCommaTo(l, ':') + t::kListEnd);
  });
  if (!present) {
    line += t::kUnknownCell;
    return;
  }
  line += cell.Text();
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

int ReadBurnTestLog(std::string& line, const std::string& D, unsigned fileCodePage) {
  int grade = 0;
  std::string serial;
  std::vector<SBurnEntry> entries;
  size_t listed = 0;  // bytes the entries take in the cell
  const bool present = EachTreeLine(D, "keldoslog/log/QzBurn/burntestdisk.log", fileCodePage, [&](std::string_view l) {
    const std::optional<std::string_view> afterGrade = After(l, "[Grade]");
    if (!afterGrade) return;
    ScanInt(*afterGrade, grade);
    if (grade != 1 && grade != 2) return;
    if (std::optional<std::string_view> afterSn = After(l, "[model.sn]")) {
      std::string_view s = *afterSn;
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
      size_t end = 0;
      while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != '\r') ++end;
      if (end > 0) serial = std::string(s.substr(0, end));
    }
    bool known = false;
    for (const SBurnEntry& e : entries) known = known || e.serial == serial;
    // Past the cell's room a disk is neither listed nor counted: no appliance holds that many.
    if (known || listed + serial.size() + 20 > kCellBytes) return;
    listed += serial.size() + 20;
    entries.push_back({serial, grade == 1 ? summary_texts::kBadDisk : summary_texts::kWarningDisk});
  });
  if (!present) {
    line += "UNKNOWN,UNKNOWN,";
    return -2;
  }
  if (entries.empty()) {
    line += summary_texts::kDisksFine;
    return 0;
  }
  for (const SBurnEntry& e : entries) line += e.serial + " :" + e.kind + " ;";
  line += " ," + std::to_string(entries.size()) + ",";
  return 0;
}

int ReadDiskSleepStatus(std::string& line, const std::string& D, unsigned fileCodePage) {
  CListCell cell;
  const bool present = EachTreeLine(D, "keldoslog/config/disk_sleep_status.conf", fileCodePage, [&](std::string_view l) {
    int value = 0;
    ScanInt(l, value);
    if (value == 0) cell.Add(summary_texts::kSleepOff);
    else if (value == 1) cell.Add(summary_texts::kSleepOn);
  });
  if (!present) {
    line += summary_texts::kUnknownCell;
    return -2;
  }
  line += cell.Text() + ",";
  return 0;
}

int ReadAlarmStatus(std::string& line, const std::string& D, unsigned fileCodePage) {
  CListCell cell;
  const bool present = EachTreeLine(D, "keldoslog/sysinfo/global_var.php", fileCodePage, [&](std::string_view l) {
    for (const SAlarmKey& k : kAlarmKeys) {
      const std::optional<std::string_view> rest = After(l, k.key);
      if (rest && IntAfterEquals(*rest) != 0) cell.Add(k.text);
    }
  });
  if (!present) {
    line += summary_texts::kUnknownCell;
    return -2;
  }
  line += cell.Text() + summary_texts::kBlankCell;
  return 0;
}

int ReadTopStats(std::string& line, const std::string& D, unsigned fileCodePage) {
  CListCell iowait;
  std::string head;  // the first "Cpu" and the first "Mem" text, in the file's order
  bool cpuSeen = false, memSeen = false;
  const bool present = EachTreeLine(D, "top", fileCodePage, [&](std::string_view l) {
    const size_t cpu = l.find("Cpu");
    if (cpu != std::string_view::npos) {
      const std::string_view fromCpu = l.substr(cpu);
      const size_t wa = fromCpu.find("wa");
      if (wa != std::string_view::npos) {
        const size_t waAt = cpu + wa;
        double value = 0;
        ScanDecimal(l.substr(waAt >= 5 ? waAt - 5 : 0), value);
        iowait.Add(OneDecimal(value) + "%" + " ;");
      }
      if (!cpuSeen) head += CommasToBlanks(fromCpu) + " & ";
      cpuSeen = true;
    }
    const size_t mem = l.find("Mem");
    if (mem != std::string_view::npos && !memSeen) {
      memSeen = true;
      head += CommasToBlanks(l.substr(mem));
    }
  });
  if (!present) {
    line += "UNKNOWN,UNKNOWN,";
    return -2;
  }
  line += head + " ," + iowait.Text() + " ,";
  return 0;
}
int ReadBondConfig(std::string& line, const std::string& D) {
  bool any = false;
  if (!D.empty()) {
    for (const tessaly::SDirEntry& entry : tessaly::ListFolder(TreeFolder(D))) {
      if (entry.m_bFolder) continue;
      const std::optional<std::string_view> rest = After(entry.m_strName, "ifcfg-bond");
      if (!rest) continue;
      int number = 0;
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

SDeviceSummary BuildDeviceSummary(const std::string& D, unsigned cp) {
  SDeviceSummary out;
  std::string& line = out.m_strLine;
  AddAddress(line, D, cp);
  AddGlobal(line, out.m_strText, D, cp);
  AddOsVersion(line, D, cp);
  AddSerial(line, D, cp);
  AddDiskCount(line, D, cp);
  AddDiskModels(line, D, cp);
  ReadBurnTestLog(line, D, cp);
  AddRaid(line, D, cp);
  AddSpares(line, D, cp);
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
  if (!table.IsOpen()) return kSummaryTableBusy;
  if (!table.Write(SharedFileBytes(summary_texts::kHeader, options.fileCodePage))) return kSummaryTableBusy;
  if (D.empty()) return kSummaryTextFailed;
  // Made by its full path; a link planted under its name is not followed.
  CFile text(WithSeparator(D) + textName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
  if (!text.IsOpen()) return kSummaryTextFailed;
  const SDeviceSummary summary = BuildDeviceSummary(D, options.fileCodePage);
  const bool textWritten = text.Write(SharedFileBytes(summary.m_strText, options.fileCodePage));
  // A line that did not reach the table is no summary.
  if (!table.Write(SharedFileBytes(summary.m_strLine, options.fileCodePage))) return kSummaryTableBusy;
  return textWritten ? 0 : kSummaryTextFailed;
}
