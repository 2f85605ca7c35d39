#pragma once
// What the simulated appliance answers; read from a small line-oriented text file.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "socket_util.h"

namespace qzsim {

struct SAccount {
    std::string user;
    std::string password;
};

struct SSimConfig {
    std::vector<SEndpoint> controllers;       // one, or two for a dual-controller unit
    std::vector<SAccount> accounts;
    int32_t loginFailStatus = -1;
    int32_t productType = 1;
    bool peerQueryExtended = false;           // answer the peer through command 671 only
    std::filesystem::path uploadDir;          // empty: uploads are received and dropped
    int32_t uploadVerdict = 0;
    int uploadDelayMs = 0;
    int64_t uploadMaxBytes = int64_t{1} << 30;
    int32_t controlResult = 0;
    int32_t logRequestStatus = 0;
    std::string pushbackIp;                   // empty: the requester's address
    uint16_t pushbackPort = 19998;
    int32_t pushbackStatus = 0;
    std::filesystem::path logArchive;
    int pushbackDelayMs = 0;
    int pushbackWaitMs = 10000;
    std::string alarmIp;                      // empty: the login's peer, or 127.0.0.1
    uint16_t alarmPort = 0;                   // 0: no alarms
    std::string alarmPayload = "alarm";
    bool alarmOnLogin = true;
    int alarmIntervalMs = 0;
    std::vector<std::string> systemErrors;
    std::filesystem::path syslogFile;
    std::filesystem::path raidlogFile;
    int ioTimeoutMs = 30000;
};

// Relative paths are taken from baseDir. On a bad line: nullopt and "line N: ..." in error.
std::optional<SSimConfig> ParseSimConfig(std::istream& in, const std::filesystem::path& baseDir,
                                         std::string& error);

// "\xNN" and "\\" escapes of payload texts.
std::optional<std::string> DecodeEscapes(const std::string& text);

}  // namespace qzsim
