// Reading the files of an unpacked maintenance-log tree: whole lines of bounded length, and the
// numbers the summary takes from them, scanned as the device's own tools print them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The longest line piece the summary looks at; a longer line goes on as further pieces.
inline constexpr size_t kLogLineBytes = 1023;
// Files beyond this size are read only this far: a device file of the tree is never that large.
inline constexpr size_t kLogFileBytes = 64u * 1024 * 1024;

// One piece of a line, as the line reader hands it over.
struct SLogPiece {
  std::string_view text;  // UTF-8, without the line end (a CR right before the LF dropped too)
  bool continued;         // a further piece of a line longer than the pieces
};
// Returns false to stop reading.
using LogPieceFn = std::function<bool(const SLogPiece&)>;

// Reads a regular file opened read-only one line at a time, as UTF-8 (the file's bytes when they
// are valid UTF-8, else decoded from fileCodePage), each line in pieces of at most pieceBytes cut
// on character boundaries; only a piece and a few KiB are held, whatever the file. False when
// the file cannot be opened or is not a regular file (a pipe would never end).
bool ForEachLogLine(const std::string& path, unsigned fileCodePage, const LogPieceFn& fn,
                    size_t pieceBytes = kLogLineBytes);
// The same for bytes already in memory.
void ForEachLogLineOf(std::string_view bytes, unsigned fileCodePage, const LogPieceFn& fn,
                      size_t pieceBytes = kLogLineBytes);
// Every piece of the bytes as a line of its own.
std::vector<std::string> SplitLogLines(std::string_view bytes, unsigned fileCodePage);

// A decimal integer after optional white space and a sign, saturated at the int range: the bytes
// it took, or 0 (out unchanged) when no digit follows.
size_t ScanInt(std::string_view text, int& out);
// A decimal number after optional white space: sign, digits, fraction, exponent; as ScanInt.
size_t ScanDecimal(std::string_view text, double& out);
// The integer after optional blanks, an "=" and optional blanks; 0 when any part is missing.
int IntAfterEquals(std::string_view text);
// The text after the first occurrence of key; nothing when the key is absent.
std::optional<std::string_view> After(std::string_view line, std::string_view key);
