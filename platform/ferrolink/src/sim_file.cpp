/*
 * Turns the text file named by an environment variable into a list of simulated devices. The file
 * is read whole and taken line by line: a device line appends an entry, and the other known keys
 * change the entry appended last, so the order of lines matters. Nothing is kept between calls;
 * each load returns a fresh list.
 */
#include "sim_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ferrolink {
namespace {

bool ParseInt(const std::string& word, int& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  // Text left after the digits, as in 12x, is refused. A number too big for long comes back as its
  // limit and fails the range test, so the cast to int is exact.
  if (*end != '\0' || v < -1000000 || v > 1000000) return false;
  out = static_cast<int>(v);
  return true;
}

// A pair is consumed as a whole, so two backslashes followed by n give one backslash and an n, not
// a newline. Other escapes and a lone backslash at the end stay as written.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
      out += s[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

void ParseLine(const std::string& line, std::vector<SimDevice>& devices) {
  std::istringstream in(line);
  std::string key;
  in >> key;
  if (key == "device") {
    SimDevice d;
    int port = 0;
    std::string portWord;
    in >> d.ip >> portWord >> d.user >> d.password;
    if (d.ip.empty() || !ParseInt(portWord, port) || port <= 0 || port > 65535) return;
    d.port = static_cast<uint16_t>(port);
    devices.push_back(std::move(d));
    return;
  }
  if (devices.empty()) return;
  SimDevice& d = devices.back();
  if (key == "upgrade") {
    std::vector<int> states;
    for (std::string w; in >> w;) {
      int v = 0;
      // One bad word drops the whole line; the states are collected apart, so the device keeps
      // what it had.
      if (!ParseInt(w, v)) return;
      states.push_back(v);
    }
    // An empty list is not stored, because the polling calls take the last entry of the sequence.
    if (!states.empty()) d.upgradeStates = states;
  } else if (key == "download") {
    std::vector<DownloadStep> steps;
    for (std::string w; in >> w;) {
      const auto colon = w.find(':');
      DownloadStep s;
      if (colon == std::string::npos || !ParseInt(w.substr(0, colon), s.state) ||
          !ParseInt(w.substr(colon + 1), s.percent))
        return;
      steps.push_back(s);
    }
    if (!steps.empty()) d.downloadSteps = steps;
  } else if (key == "archive") {
    std::string rest;
    std::getline(in, rest);
    rest = Trim(rest);
    if (!rest.empty()) d.archivePath = rest;
  } else if (key == "reboot") {
    std::string w;
    in >> w;
    if (w == "accept" || w == "refuse") d.rebootAccepted = (w == "accept");
  } else if (key == "xml") {
    std::string rest;
    std::getline(in, rest);
    // The first arrow splits the line, so a later one belongs to the reply.
    const auto arrow = rest.find(" => ");
    if (arrow == std::string::npos) return;
    const std::string request = Trim(rest.substr(0, arrow));
    if (request.empty()) return;
    // Trimmed before unescaping, so a newline written as an escape at the end of the reply
    // survives. A repeated request replaces the earlier reply.
    d.xmlReplies[request] = Unescape(Trim(rest.substr(arrow + 4)));
  }
}

}  // namespace

std::vector<SimDevice> ParseSimText(const std::string& text) {
  std::vector<SimDevice> devices;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    ParseLine(t, devices);
  }
  return devices;
}

std::vector<SimDevice> LoadSimDevices() {
  const char* path = std::getenv("FERROLINK_SIM");
  if (!path || !*path) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseSimText(text.str());
}

}  // namespace ferrolink
