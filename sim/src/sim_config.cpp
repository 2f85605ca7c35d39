/*
 * Turns a text of key-and-value lines into one SSimConfig. Each line is trimmed and split at its
 * first blank, the key is looked up in a table of setters, and the setter checks the value and
 * stores it in the config being built. The small parsers report a bad value only as false or
 * nullopt; the line loop adds the line number and the key to the message. The first bad line ends
 * the parse and drops the half-filled config, so a caller gets a whole config or none.
 */
#include "sim_config.h"

#include <charconv>
#include <functional>
#include <map>

namespace qzsim {

namespace {

// Strips '\r' as well, so a file with CRLF line ends reads the same. Text made only of blanks
// gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

template <typename T>
bool ParseNumber(const std::string& text, T& out, T lo, T hi) {
    // from_chars skips no blanks and takes no leading '+', and the check of end refuses trailing
    // text: "12x" stops at the 'x' and fails. A number too big for T comes back as an error in ec,
    // not wrapped. out is written only on success.
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) return false;
    out = value;
    return true;
}

bool ParseInt32(const std::string& t, int32_t& out) { return ParseNumber<int32_t>(t, out, INT32_MIN, INT32_MAX); }
// The range is 0 to 86,400,000 ms, one day.
bool ParseMillis(const std::string& t, int& out) { return ParseNumber<int>(t, out, 0, 24 * 3600 * 1000); }

bool ParseBool(const std::string& t, bool& out) {
    // The comma expression sets out and then yields true as the function's result, which says the
    // text was understood, not what it said.
    if (t == "yes" || t == "1" || t == "on") return out = true, true;
    if (t == "no" || t == "0" || t == "off") return out = false, true;
    return false;
}

// "ADDR:PORT" or a bare "PORT" (address left empty).
bool ParseTarget(const std::string& t, std::string& ip, uint16_t& port) {
    // Port 0 is refused in both forms, so alarmPort can only be 0, meaning no alarms, when its key
    // is left out. A bare "7000" sets the port and clears an address given by an earlier line.
    SEndpoint ep;
    if (t.find(':') != std::string::npos) {
        if (!ParseEndpoint(t, ep, false)) return false;
        ip = ep.ip;
        port = ep.port;
        return true;
    }
    uint16_t p = 0;
    if (!ParseNumber<uint16_t>(t, p, 1, 65535)) return false;
    ip.clear();
    port = p;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // -1 lies outside 0 to 15, so callers can test for a hex digit with >= 0.
    return -1;
}

}  // namespace

std::optional<std::string> DecodeEscapes(const std::string& text) {
    std::string out;
    // Works left to right, so an escaped backslash is used up before what follows it is looked at:
    // two backslashes and "x41" give one backslash and the plain text x41.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            // Steps over the second backslash; the loop's own ++i steps over the first.
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
                   HexDigit(text[i + 3]) >= 0) {
            // Two digits make one byte: "\x41" gives 4 * 16 + 1 = 65, the letter A. The test of i
            // + 3 above keeps both digits inside the text.
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            // A backslash at the end, an unknown letter or a missing hex digit refuses the whole
            // text; nothing is passed through half decoded.
            return std::nullopt;
        }
    }
    return out;
}

std::optional<SSimConfig> ParseSimConfig(std::istream& in, const std::filesystem::path& baseDir,
                                         std::string& error) {
    SSimConfig cfg;
    auto path = [&](const std::string& v) {
        std::filesystem::path p(v);
        return p.is_absolute() ? p : baseDir / p;
    };
    using Setter = std::function<bool(const std::string&)>;
    // The setters hold references to cfg and path, so the table must not outlive this call. A
    // repeated controller, account or system_error line adds an entry; for the other keys the last
    // line wins.
    const std::map<std::string, Setter> keys = {
        {"controller", [&](const std::string& v) {
             SEndpoint ep;
             // Port 0 is allowed here because CSimulator then picks a free port. A third
             // controller line is a bad value.
             if (!ParseEndpoint(v, ep, true) || cfg.controllers.size() >= 2) return false;
             cfg.controllers.push_back(ep);
             return true;
         }},
        {"account", [&](const std::string& v) {
             // The user name ends at the first blank; the rest is the password, which may hold
             // blanks inside but loses those around it.
             size_t sp = v.find_first_of(" \t");
             if (sp == std::string::npos) return false;
             cfg.accounts.push_back({v.substr(0, sp), Trim(v.substr(sp))});
             return true;
         }},
        {"login_fail_status", [&](const std::string& v) { return ParseInt32(v, cfg.loginFailStatus) && cfg.loginFailStatus != 0; }},
        {"product_type", [&](const std::string& v) { return ParseInt32(v, cfg.productType); }},
        {"peer_query", [&](const std::string& v) {
             if (v != "direct" && v != "extended") return false;
             cfg.peerQueryExtended = v == "extended";
             return true;
         }},
        {"upload_dir", [&](const std::string& v) { cfg.uploadDir = path(v); return true; }},
        {"upload_verdict", [&](const std::string& v) { return ParseInt32(v, cfg.uploadVerdict); }},
        {"upload_delay_ms", [&](const std::string& v) { return ParseMillis(v, cfg.uploadDelayMs); }},
        {"upload_max_bytes", [&](const std::string& v) { return ParseNumber<int64_t>(v, cfg.uploadMaxBytes, 0, INT32_MAX); }},
        {"control_result", [&](const std::string& v) { return ParseInt32(v, cfg.controlResult); }},
        {"log_request_status", [&](const std::string& v) { return ParseInt32(v, cfg.logRequestStatus); }},
        {"pushback", [&](const std::string& v) { return ParseTarget(v, cfg.pushbackIp, cfg.pushbackPort); }},
        {"pushback_status", [&](const std::string& v) { return ParseInt32(v, cfg.pushbackStatus); }},
        {"log_archive", [&](const std::string& v) { cfg.logArchive = path(v); return true; }},
        {"pushback_delay_ms", [&](const std::string& v) { return ParseMillis(v, cfg.pushbackDelayMs); }},
        {"pushback_wait_ms", [&](const std::string& v) { return ParseMillis(v, cfg.pushbackWaitMs); }},
        {"alarm_target", [&](const std::string& v) { return ParseTarget(v, cfg.alarmIp, cfg.alarmPort); }},
        {"alarm_payload", [&](const std::string& v) {
             auto decoded = DecodeEscapes(v);
             // The limit applies to the decoded bytes, so "\x41" counts as one, not four.
             if (!decoded || decoded->size() > 65536) return false;
             cfg.alarmPayload = *decoded;
             return true;
         }},
        {"alarm_on_login", [&](const std::string& v) { return ParseBool(v, cfg.alarmOnLogin); }},
        {"alarm_interval_ms", [&](const std::string& v) { return ParseMillis(v, cfg.alarmIntervalMs); }},
        {"system_error", [&](const std::string& v) {
             if (v.size() > 80 || cfg.systemErrors.size() >= 512) return false;
             cfg.systemErrors.push_back(v);
             return true;
         }},
        {"syslog_file", [&](const std::string& v) { cfg.syslogFile = path(v); return true; }},
        {"raidlog_file", [&](const std::string& v) { cfg.raidlogFile = path(v); return true; }},
        {"io_timeout_ms", [&](const std::string& v) { return ParseMillis(v, cfg.ioTimeoutMs) && cfg.ioTimeoutMs > 0; }},
    };

    std::string line;
    // Blank and comment lines are counted too, so the number in an error is the one an editor
    // shows.
    for (int number = 1; std::getline(in, line); ++number) {
        std::string text = Trim(line);
        // '#' starts a comment only at the beginning of a line; further along it belongs to the
        // value.
        if (text.empty() || text[0] == '#') continue;
        size_t sp = text.find_first_of(" \t");
        // With no blank in the line sp is npos, and substr then takes the whole text as the key.
        std::string key = text.substr(0, sp);
        std::string value = sp == std::string::npos ? std::string() : Trim(text.substr(sp));
        auto it = keys.find(key);
        if (it == keys.end()) {
            error = "line " + std::to_string(number) + ": unknown key '" + key + "'";
            return std::nullopt;
        }
        // A key without a value arrives as an empty string, which the number, boolean and target
        // parsers refuse.
        if (!it->second(value)) {
            error = "line " + std::to_string(number) + ": bad value for '" + key + "'";
            return std::nullopt;
        }
    }
    // Text without any settings succeeds with the defaults and no controllers; CSimulator::Start
    // refuses that later.
    return cfg;
}

}  // namespace qzsim
