#include "pages/base_advice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/packages.h"
#include "pages/base_up_texts.h"
#include "pages/log_tree_text.h"
#include "text/codepage.h"

namespace {

namespace fs = std::filesystem;
namespace t = base_texts;

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Deep enough for any download tree; a bound all the same.
constexpr int kMaxDepth = 32;

// One found serves the whole recursion. A return ends only its own folder, so the caller goes on
// and a later match overwrites an earlier one.
void Walk(const fs::path& folder, const std::string& ip, std::string& found, int depth) {
  if (depth > kMaxDepth) return;
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // A folder that cannot be opened counts as empty, and an error midway keeps the entries read so
  // far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  // The iterator promises no order; without the sort the winning file could differ between
  // systems.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& entry : entries) {
    if (entry.is_symlink(ec)) continue;  // nothing outside the log folder is read
    const std::string path = entry.path().string();
    if (entry.is_directory(ec)) {
      // The whole path is tested, not just this folder's own name.
      if (!Has(path, "manipulate.log")) Walk(entry.path(), ip, found, depth + 1);
      continue;
    }
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (Has(name, ".log.txt") && NameHoldsAddress(name, ip)) {
      found = path;
      return;
    }
  }
}

// A digit, or a dot between digits, next to the address makes it part of a longer one.
bool ExtendsAddress(std::string_view name, size_t at, int step) {
  const auto inside = [&](size_t i) { return i < name.size(); };
  if (!inside(at)) return false;
  if (IsDigit(name[at])) return true;
  // In "10.0.0.1.log" the dot is followed by a letter, so the address ends there; in "10.0.0.1.5"
  // it goes on.
  if (name[at] != '.') return false;
  // At position 0 with step -1 the sum wraps to the largest size_t, which inside rejects, so the
  // start of the name needs no check of its own.
  const size_t beyond = at + static_cast<size_t>(step);
  return inside(beyond) && IsDigit(name[beyond]);
}

}  // namespace

// The first rule that applies decides. Only the last three results carry the version into the
// cells; a failed reading, a missing version or a SAN one leaves that cell empty.
SAdviceCells ApplyAdviceRules(int result, const std::string& version, const std::string& advice,
                              const std::string& osVersion, const std::string& latest) {
  if (result == -1) return {"", t::kNoAnalysis, ""};
  if (version.empty()) return {"", t::kNoVersion, ""};
  if (Has(version, "SAN")) return {"", t::kNotQmb, ""};
  const std::string target = Has(osVersion, "9.1.2") ? t::kTarget912 : latest;
  // Measured against latest even where the proposed target is the 9.1.2 one. With an empty latest
  // every version counts as up to date.
  const bool atLatest = version.compare(latest) >= 0;
  if (Has(advice, t::kFaulty)) return atLatest ? SAdviceCells{version, t::kLatestFaulty, ""} : SAdviceCells{version, advice, target};
  if (Has(advice, t::kNormal))
    return atLatest ? SAdviceCells{version, t::kLatestNormal, ""} : SAdviceCells{version, t::kAdviseLatest, target};
  return {version, "", ""};
}

bool NameHoldsAddress(std::string_view name, std::string_view ip) {
  if (ip.empty()) return false;
  for (size_t at = name.find(ip); at != std::string_view::npos; at = name.find(ip, at + 1)) {
    const bool before = at > 0 && ExtendsAddress(name, at - 1, -1);
    const bool after = ExtendsAddress(name, at + ip.size(), 1);
    if (!before && !after) return true;
  }
  return false;
}

std::string FindAnalysisFile(const std::string& folder, const std::string& ip) {
  std::string found;
  if (!folder.empty()) Walk(fs::path(folder), ip, found, 0);
  return found;
}

namespace {

// One line of an analysed-log text; false once the version line has ended the reading.
bool ReadAdviceLine(std::string_view line, const std::string& latest, std::string& version, std::string& advice,
                    std::string& model) {
  if (Has(line, t::kFaulty)) {
    advice = t::kAdviseFaulty;
  } else if (Has(line, t::kNormal)) {
    advice = t::kAdviseNormal;
  } else if (Has(line, "TQ-R")) {
    // From the model's own name, so a label before it stays out of the cell.
    if (Has(model, "UNKOWN")) model = std::string(line.substr(line.find("TQ-R")));
  } else if (Has(line, "QMB V")) {
    version = "QMB" + std::string(line.substr(line.rfind('V')));
    // The health read so far stays beside it: the rules for a device at the latest version
    // still tell a faulty storage from a sound one.
    if (version.compare(latest) >= 0) advice = t::kAtLatest + advice;
    return false;
  } else if (Has(line, "SAN")) {
    version = std::string(line.substr(line.find('S')));
    return false;
  }
  return true;
}

// An analyser's line is not cut as a device file's is; a line past this comes in pieces.
constexpr size_t kAdviceLineBytes = 64 * 1024;

}  // namespace

void ReadAdviceText(std::string_view text, const std::string& latest, std::string& version, std::string& advice,
                    std::string& model) {
  // The file's own reader, so that a text in memory is cut into lines as the file is.
  ForEachLogLineOf(
      text, text::kCpUtf8,
      [&](const SLogPiece& piece) { return ReadAdviceLine(piece.text, latest, version, advice, model); },
      kAdviceLineBytes);
}

int ReadDeviceAdvice(const std::string& folder, const std::string& ip, const std::string& latest,
                     unsigned fileCodePage, std::string& version, std::string& advice, std::string& model,
                     std::string& file) {
  file = FindAnalysisFile(folder, ip);
  if (file.empty()) return -1;
  // A line at a time: the text may be of any size.
  ForEachLogLine(
      file, fileCodePage,
      [&](const SLogPiece& piece) { return ReadAdviceLine(piece.text, latest, version, advice, model); },
      kAdviceLineBytes);
  return 0;
}

std::string LatestBaselineVersion(const std::string& base, const std::vector<std::string>& systems,
                                  const std::vector<std::string>& services) {
  std::string latest;
  for (const std::string& system : systems) {
    // Names not above the best so far are skipped before any disk access, which also drops empty
    // names.
    if (system.compare(latest) <= 0) continue;
    for (const std::string& service : services) {
      std::error_code ec;
      if (fs::is_regular_file(tessaly::GetBaselineComIniPath(base, system + "_" + service).m_strComIni, ec)) {
        latest = system;
        // One service with its ini file is enough for the system to count.
        break;
      }
    }
  }
  return latest;
}
