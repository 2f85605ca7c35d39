// The baseline device list's reading of analysed maintenance logs, and the rules that turn a
// device's version and state into an advice and a target version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The cells a rule gives: current version, problems and advice, target version.
struct SAdviceCells {
  std::string version;
  std::string advice;
  std::string target;
  bool operator==(const SAdviceCells&) const = default;
};

// result: what ReadDeviceAdvice returned; latest: the newest baseline version (byte comparison).
SAdviceCells ApplyAdviceRules(int result, const std::string& version, const std::string& advice,
                              const std::string& osVersion, const std::string& latest);

// True when the name holds ip as a whole address (10.0.0.1 is not found in 10.0.0.15).
bool NameHoldsAddress(std::string_view name, std::string_view ip);

// The analysed-log text of ip in the tree under folder: a file whose name holds the address and
// ".log.txt", outside folders named manipulate.log. Links are not followed. Entries are taken in
// name order; within one folder the first match ends that folder, and the match met last in the
// walk wins. Empty when none.
std::string FindAnalysisFile(const std::string& folder, const std::string& ip);

// The lines of an analysed-log text that matter: advice lines, the model line (taken only when
// model holds "UNKOWN") and the version line, which ends the reading.
void ReadAdviceText(std::string_view text, const std::string& latest, std::string& version, std::string& advice,
                    std::string& model);

// -1 when no analysed-log text lies under folder for ip, else 0 with the file read; file gets
// the path read. The text is UTF-8 or in fileCodePage.
int ReadDeviceAdvice(const std::string& folder, const std::string& ip, const std::string& latest,
                     unsigned fileCodePage, std::string& version, std::string& advice, std::string& model,
                     std::string& file);

// The greatest list-A name whose set (A_B, any B of list B, with its COM.ini) lies in base.
std::string LatestBaselineVersion(const std::string& base, const std::vector<std::string>& systems,
                                  const std::vector<std::string>& services);
