// Code-page conversion over iconv: the one place where texts change encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

constexpr unsigned kCpUtf8 = 65001;
constexpr unsigned kCpGbk = 936;
constexpr unsigned kCpWestern = 1252;
constexpr unsigned kCpUtf16Le = 1200;
constexpr unsigned kCpUtf16Be = 1201;
constexpr unsigned kCpUtf32Le = 12000;
constexpr unsigned kCpUtf32Be = 12001;

// iconv name of a Windows code-page number; empty when the number is unknown.
std::string IconvName(unsigned cp);

// The process's ANSI code page: UTF-8 in this port; tests may set 936 or 1252.
unsigned AnsiCodePage();
void SetAnsiCodePage(unsigned cp);

// True for a lead byte of a double-byte code page (936, 950, 949, 932); false otherwise.
bool IsLeadByte(unsigned cp, unsigned char b);
// Byte length of the character starting at s[i] in code page cp (1 or 2 for DBCS, 1..4 for UTF-8).
size_t CharLength(unsigned cp, std::string_view s, size_t i);

bool IsValidUtf8(std::string_view s);

// Strict conversion: nullopt when the input is not valid in `from` or cannot be written in `to`.
std::optional<std::string> Convert(std::string_view in, unsigned from, unsigned to);
// Lenient conversion: invalid input becomes U+FFFD (or '?' in a target that lacks it),
// characters the target lacks become '?', as the Windows conversions do.
std::string ConvertLossy(std::string_view in, unsigned from, unsigned to);

inline std::string ToUtf8(std::string_view in, unsigned cp) { return ConvertLossy(in, cp, kCpUtf8); }
inline std::string FromUtf8(std::string_view in, unsigned cp) { return ConvertLossy(in, kCpUtf8, cp); }

// Bytes at the end of `in` that begin a character of code page cp without finishing it; nullopt
// for a page the module cannot convert (and for the Unicode forms, which callers judge themselves).
std::optional<size_t> IncompleteTail(std::string_view in, unsigned cp);

// A text file shared with the Windows tool: UTF-8 when its bytes are valid UTF-8,
// else decoded from the file code page. A leading UTF-8 byte-order mark is dropped.
std::string DecodeFileText(std::string_view bytes, unsigned file_cp);

}  // namespace text
