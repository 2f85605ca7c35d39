/*
 * Reads simulated devices from a text of key = value lines and supplies the text helpers for their
 * fixed-size fields. The parser fills one device at a time: each key is looked up in a table whose
 * entry converts the value and stores it in the right field, and the device joins the list when
 * the next one begins or the text ends. A value that fails as a number leaves its field as it was.
 */
#include "sim_devices.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace olvo_sim {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

template <typename T>
bool ParseNumber(std::string_view s, T& out) {
  long long v = 0;
  // The whole text must be a number, so 12x, +5 and an empty value are refused. Parsing into a
  // wide type first lets the range test see what would not fit: 256 for a uint8_t is refused, not
  // stored as 0.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
      v > static_cast<long long>(std::numeric_limits<T>::max()))
    return false;
  out = static_cast<T>(v);
  return true;
}

template <typename A, typename B>
bool ParsePair(std::string_view s, A& first, B& second) {
  const size_t slash = s.find('/');
  if (slash == std::string_view::npos) return false;
  A a{};
  B b{};
  // Both halves are parsed before either is stored, so 12/x changes neither field.
  if (!ParseNumber(Trim(s.substr(0, slash)), a) || !ParseNumber(Trim(s.substr(slash + 1)), b)) return false;
  first = a;
  second = b;
  return true;
}

SSimDevice NewDevice() {
  SSimDevice d;
  d.record.event = 1;
  d.record.listed = 1;
  d.record.kind = 2;
  d.self_check.size = sizeof(SelfCheckRecord);
  // -1 stands for none reported, so a device without a disks or ports line differs from one that
  // reports 0.
  d.self_check.disks_total = -1;
  d.self_check.disks_normal = -1;
  d.self_check.ports_total = -1;
  d.self_check.ports_up = -1;
  return d;
}

// The field argument is an expression on the lambda's own parameter d, and it must name a char
// array, since sizeof gives CopyText its room. The lambdas capture nothing, which lets them
// convert to the plain function pointer in SKey.
#define OLVO_TEXT(name, field) {name, [](SSimDevice& d, std::string_view v) { CopyText(field, sizeof field, v); return true; }}
#define OLVO_NUMBER(name, field) {name, [](SSimDevice& d, std::string_view v) { return ParseNumber(v, field); }}

struct SKey {
  const char* name;
  bool (*set)(SSimDevice&, std::string_view);
};

// A new key needs only an entry here. Names are compared exactly, including letter case.
const SKey kKeys[] = {
    OLVO_TEXT("mac", d.record.mac),
    OLVO_TEXT("serial", d.record.serial),
    OLVO_TEXT("ip", d.record.ipv4),
    OLVO_TEXT("version", d.record.version),
    OLVO_TEXT("model", d.record.model),
    OLVO_TEXT("text340", d.record.text340),
    OLVO_TEXT("text386", d.record.text386),
    OLVO_TEXT("memory", d.self_check.memory),
    OLVO_NUMBER("event", d.record.event),
    OLVO_NUMBER("listed", d.record.listed),
    OLVO_NUMBER("kind", d.record.kind),
    OLVO_NUMBER("unit", d.record.unit),
    OLVO_NUMBER("controller", d.record.controller),
    OLVO_NUMBER("value116", d.record.value116),
    OLVO_NUMBER("byte432", d.record.byte432),
    OLVO_NUMBER("value436", d.record.value436),
    OLVO_NUMBER("progress", d.self_check.progress),
    OLVO_NUMBER("temperature", d.self_check.temperature),
    OLVO_NUMBER("fan", d.self_check.fan),
    OLVO_NUMBER("power", d.self_check.power),
    {"disks", [](SSimDevice& d, std::string_view v) { return ParsePair(v, d.self_check.disks_total, d.self_check.disks_normal); }},
    {"ports", [](SSimDevice& d, std::string_view v) { return ParsePair(v, d.self_check.ports_total, d.self_check.ports_up); }},
    {"selfcheck", [](SSimDevice& d, std::string_view v) { d.answers_self_check = v != "no"; return v == "yes" || v == "no"; }},
    {"netparam", [](SSimDevice& d, std::string_view v) { d.accepts_netparam = v != "refuse"; return v == "accept" || v == "refuse"; }},
};

#undef OLVO_TEXT
#undef OLVO_NUMBER

}  // namespace

// Leaves the field NUL-terminated, cutting text that is too long. The text must not point into the
// field itself, which is cleared before the copy.
void CopyText(char* field, size_t size, std::string_view text) {
  if (size == 0) return;
  text = text.substr(0, text.find('\0'));
  size_t n = std::min(text.size(), size - 1);
  // Steps back so that a cut never splits a UTF-8 character. For a field of 4 and the text ab plus
  // a two-byte character, n starts at 3, where the character's second byte stands, and goes back
  // to 2, so only ab is copied.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  // Clears the rest as well, so a shorter text leaves no tail of a longer one.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), n);
}

// A field without a NUL is taken at its full size and never read beyond it.
std::string FieldText(const char* field, size_t size) {
  const void* nul = std::memchr(field, '\0', size);
  return std::string(field, nul ? static_cast<const char*>(nul) - field : size);
}

// Only the case of ASCII letters is ignored; separators must agree, so 00:1A matches 00:1a but not
// 00-1a. Empty text matches nothing, not even another empty text.
bool SameMac(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::vector<SSimDevice> ParseSimDevices(std::string_view text) {
  std::vector<SSimDevice> devices;
  bool open = false;
  SSimDevice current;
  // Closes the current device and drops it if it has no MAC, as no call could find it. It is
  // needed once more after the loop, because no device line follows the last one.
  auto finish = [&] {
    if (open && current.record.mac[0] != '\0') devices.push_back(current);
    open = false;
  };
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = Trim(text.substr(0, nl));
    // A last line without a newline is still handled; the text then becomes empty and ends the
    // loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line == "device") {
      finish();
      current = NewDevice();
      open = true;
      continue;
    }
    const size_t eq = line.find('=');
    // Settings before the first device line have no device to go to and are skipped.
    if (!open || eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    for (const SKey& k : kKeys)
      if (key == k.name) k.set(current, value);
  }
  finish();
  return devices;
}

std::vector<SSimDevice> LoadSimDevices() {
  const char* path = std::getenv("OLVO_SIM");
  if (!path || !*path) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream buf;
  buf << in.rdbuf();
  return ParseSimDevices(buf.str());
}

}  // namespace olvo_sim
