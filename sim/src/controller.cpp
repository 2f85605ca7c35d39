#include "controller.h"

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "pusher.h"

namespace qzsim {

namespace {

// Limit handed to ReadStr for client strings, and the largest key length OtherInfo accepts before
// it allocates a buffer of that size.
constexpr size_t kMaxText = 4096;
constexpr int32_t kTokenRejected = -10;
// Bytes of one system-error record on the wire, whatever the length of its text.
constexpr size_t kErrorRecord = 80;
// Tokens do not expire: a place becomes free only by a logout or a reboot request.
constexpr size_t kMaxSessions = 4096;  // like a real device, a full session table refuses logins

std::string Quote(const std::string& text) { return "'" + text + "'"; }

std::string Failed(const char* what, EIo io) { return std::string(what) + ": " + IoText(io) + ", closed"; }

// Only the last path element of the device-side name, so that no upload leaves its folder.
std::string StoredName(const std::string& name) {
    // Both kinds of slash separate, since the name comes from another machine: "logs\a.bin" and
    // "logs/a.bin" both give "a.bin". A name without a slash stays whole.
    std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    // What is left may still be no file name: "logs/" leaves nothing, "logs/.." leaves "..", and a
    // NUL would end the path early in fopen. All of these share one fixed name, so a later upload
    // of this kind replaces an earlier one.
    if (base.empty() || base == "." || base == ".." || base.find('\0') != std::string::npos) return "upload.bin";
    return base;
}

}  // namespace

struct CSimController::SReply {
    SReply() = default;
    SReply(std::string text, std::function<std::string()> push = {}, std::string lastBytes = {})
        : outcome(std::move(text)), afterClose(std::move(push)), last(std::move(lastBytes)) {}

    std::string outcome;
    std::function<std::string()> afterClose;  // a push the device makes once the request is done
    // The answer's last bytes, sent only after the request's line is logged: a client that has
    // its answer finds the line, and its next request's line comes after it.
    std::string last;
};

// cfg, log and stop are kept as references and must outlive the controller; self and otherIp are
// its own copies.
CSimController::CSimController(const SSimConfig& cfg, SEndpoint self, std::string otherIp, CRequestLog& log,
                               const std::atomic<bool>& stop)
    : m_cfg(cfg), m_self(std::move(self)), m_otherIp(std::move(otherIp)), m_log(log), m_stop(stop),
      m_random(std::random_device{}()) {}

void CSimController::Serve(CSocket sock) {
    const std::string peer = PeerText(sock.Fd());
    const std::string peerIp = PeerIp(sock.Fd());
    CWireConn conn(std::move(sock), m_cfg.ioTimeoutMs, m_stop);
    int32_t command = 0;
    EIo io = conn.ReadInt32(command);
    if (io != EIo::Ok) {
        conn.Close();
        m_log.Event(m_self.Text(), "from " + peer + " no command: " + IoText(io));
        return;
    }
    SReply reply = Dispatch(conn, command, peerIp);
    m_log.Request(m_self.Text(), peer, command, reply.outcome);
    if (!reply.last.empty()) conn.WriteAll(reply.last.data(), reply.last.size());
    conn.Close();
    if (reply.afterClose) m_log.Event(m_self.Text(), reply.afterClose());
}

// Only the command word has been read here, so a handler starts at the token or, for a login, at
// the user name. An unlisted number gets no status word, just the close.
CSimController::SReply CSimController::Dispatch(CWireConn& conn, int32_t command, const std::string& peerIp) {
    SReply reply;
    switch (command) {
    case 0: return KeepSession(conn);
    case 1:
    // Both commands log in; 188 carries one more int32, the mode, after the password.
    case 188:
        return Login(conn, command == 188, peerIp);
    case 2: return Logout(conn);
    case 3: return SystemErrors(conn);
    case 30: return Upload(conn);
    case 33: return SystemControl(conn);
    case 221: return Download(conn, m_cfg.syslogFile);
    case 223: return Download(conn, m_cfg.raidlogFile);
    // 224 and 658 get the same status answer, but only 224 can be followed by a push-back.
    case 224: return MaintainLog(conn, true, peerIp);
    case 658: return MaintainLog(conn, false, peerIp);
    case 630: return ProductType(conn);
    case 656: return IsCluster(conn);
    case 657: return OtherInfo(conn);
    case 671: return OtherInfoEx(conn);
    default: reply.outcome = "unknown command, closed"; return reply;
    }
}

// Has three results. With nullopt the reply already holds the log text and the caller returns it
// at once; false is a token that was read but names no login; true is a live one. KeepSession,
// SystemControl and Upload read their remaining fields before they act on false, so the rejection
// follows the whole request.
std::optional<bool> CSimController::ReadToken(CWireConn& conn, SReply& reply) {
    std::string token;
    EIo io = conn.ReadStr(token, kMaxText);
    if (io != EIo::Ok) {
        reply.outcome = Failed("token", io);
        return std::nullopt;
    }
    // Locked only after the read, so a slow client does not hold up the session checks of other
    // connections. The answer holds for this moment: another connection may drop the token while
    // this request goes on.
    std::lock_guard lock(m_sessionLock);
    return m_tokens.count(token) != 0;
}

CSimController::SReply CSimController::Reject(const std::string& what) {
    return {what + " token rejected, status -10", {}, WireInt32(kTokenRejected)};
}

std::string CSimController::NewToken() {
    // One lock covers the count, the generator and the insert, so logins at the same time cannot
    // pass the limit together or disturb the generator's state. An empty result means the table is
    // full.
    std::lock_guard lock(m_sessionLock);
    if (m_tokens.size() >= kMaxSessions) return {};
    char text[33];
    // Two 64-bit numbers, each padded to 16 hex digits, make 32 characters; with the NUL they fill
    // text exactly.
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(m_random()),
                  static_cast<unsigned long long>(m_random()));
    m_tokens.insert(text);
    return text;
}

void CSimController::ForgetAllSessions() {
    std::lock_guard lock(m_sessionLock);
    m_tokens.clear();
}

CSimController::SReply CSimController::Login(CWireConn& conn, bool withMode, const std::string& peerIp) {
    std::string user, password;
    EIo io = conn.ReadStr(user, kMaxText);
    if (io == EIo::Ok) io = conn.ReadStr(password, kMaxText);
    int32_t mode = 0;
    if (io == EIo::Ok && withMode) io = conn.ReadInt32(mode);
    if (io != EIo::Ok) return {Failed("login request", io), {}};

    bool match = false;
    for (const SAccount& account : m_cfg.accounts) {
        if (account.user == user && account.password == password) match = true;
    }
    std::string who = "login user " + Quote(user) + (withMode ? " mode " + std::to_string(mode) : "");
    if (!match) {
        return {who + " refused, status " + std::to_string(m_cfg.loginFailStatus), {},
                WireInt32(m_cfg.loginFailStatus)};
    }
    std::string token = NewToken();
    if (token.empty()) {
        return {who + " refused (too many sessions), status " + std::to_string(m_cfg.loginFailStatus), {},
                WireInt32(m_cfg.loginFailStatus)};
    }
    bool sent = conn.WriteInt32(0) && conn.WriteStr(token);
    SReply reply{who + (sent ? " ok" : " accepted, reply not sent"), {}};
    if (sent && m_cfg.alarmPort != 0 && m_cfg.alarmOnLogin) {
        SEndpoint to{m_cfg.alarmIp.empty() ? peerIp : m_cfg.alarmIp, m_cfg.alarmPort};
        reply.afterClose = [this, to] {
            return PushAlarm(m_self.ip, to, m_cfg.alarmPayload, m_cfg.ioTimeoutMs, m_stop);
        };
    }
    return reply;
}

CSimController::SReply CSimController::Logout(CWireConn& conn) {
    std::string token;
    EIo io = conn.ReadStr(token, kMaxText);
    if (io != EIo::Ok) return {Failed("logout token", io), {}};
    size_t erased = 0;
    {
        std::lock_guard lock(m_sessionLock);
        erased = m_tokens.erase(token);
    }
    if (erased == 0) return Reject("logout");
    return {"logout ok", {}, WireInt32(0)};
}

CSimController::SReply CSimController::KeepSession(CWireConn& conn) {
    SReply reply;
    auto known = ReadToken(conn, reply);
    if (!known) return reply;
    int32_t word = 0;
    EIo io = conn.ReadInt32(word);
    if (io != EIo::Ok) return {Failed("keep-session word", io), {}};
    if (!*known) return Reject("keep-session");
    return {"keep-session ok", {}, WireInt32(0)};
}

CSimController::SReply CSimController::SystemErrors(CWireConn& conn) {
    SReply reply;
    auto known = ReadToken(conn, reply);
    if (!known) return reply;
    if (!*known) return Reject("system errors");
    bool sent = conn.WriteInt32(0) && conn.WriteInt32(static_cast<int32_t>(m_cfg.systemErrors.size()));
    for (const std::string& text : m_cfg.systemErrors) {
        std::string record = text;
        record.resize(kErrorRecord, '\0');
        sent = sent && conn.WriteAll(record.data(), record.size());
    }
    return {"system errors " + std::to_string(m_cfg.systemErrors.size()) + (sent ? " sent" : " cut short"), {}};
}

CSimController::SReply CSimController::SystemControl(CWireConn& conn) {
    SReply reply;
    auto known = ReadToken(conn, reply);
    if (!known) return reply;
    std::string word;
    EIo io = conn.ReadStr(word, kMaxText);
    if (io != EIo::Ok) return {Failed("system control word", io), {}};
    if (!*known) return Reject("system control");
    if (word == "reboot") {
        // A restarting device drops the connection before its result, and forgets its logins.
        ForgetAllSessions();
        return {"system control 'reboot' status 0, closed, sessions dropped", {}, WireInt32(0)};
    }
    return {"system control " + Quote(word) + " status 0 result " + std::to_string(m_cfg.controlResult), {},
            WireInt32(0) + WireInt32(m_cfg.controlResult)};
}

CSimController::SReply CSimController::Upload(CWireConn& conn) {
    SReply reply;
    auto known = ReadToken(conn, reply);
    if (!known) return reply;
    std::string name;
    EIo io = conn.ReadStr(name, kMaxText);
    if (io != EIo::Ok) return {Failed("upload name", io), {}};
    int32_t size = 0;
    io = conn.ReadInt32(size);
    if (io != EIo::Ok) return {Failed("upload size", io), {}};
    std::string what = "upload " + Quote(name) + " size " + std::to_string(size);
    if (size < 0 || size > m_cfg.uploadMaxBytes) return {what + " refused, closed", {}};

    std::filesystem::path stored;
    std::FILE* sink = nullptr;
    if (*known && !m_cfg.uploadDir.empty()) {
        std::error_code ec;
        std::filesystem::path dir = m_cfg.uploadDir / m_self.ip;
        std::filesystem::create_directories(dir, ec);
        stored = dir / StoredName(name);
        sink = std::fopen(stored.c_str(), "wbe");
    }
    const bool storeFailed = !stored.empty() && !sink;
    uint64_t got = 0;
    io = conn.ReadInto(sink, static_cast<uint64_t>(size), got);
    bool writeFailed = sink && std::fclose(sink) != 0;
    if (io != EIo::Ok) {
        std::error_code ec;
        if (sink) std::filesystem::remove(stored, ec);
        return {what + " cut short after " + std::to_string(got) + " bytes: " + IoText(io) + ", closed", {}};
    }
    if (!*known) return Reject(what);

    if (!conn.WriteInt32(0)) return {what + " status not sent", {}};
    if (m_cfg.uploadDelayMs > 0 && !PauseUnlessStopped(m_cfg.uploadDelayMs, m_stop)) {
        return {what + " status 0, stopped before the verdict", {}};
    }
    int32_t verdict = (storeFailed || writeFailed) ? -1 : m_cfg.uploadVerdict;
    std::string where = stored.empty() ? "dropped" : (storeFailed || writeFailed) ? "not stored" : "stored " + stored.string();
    return {what + " " + where + ", status 0 verdict " + std::to_string(verdict), {},
            WireInt32(verdict)};
}

CSimController::SReply CSimController::Download(CWireConn& conn, const std::filesystem::path& file) {
    SReply reply;
    auto known = ReadToken(conn, reply);
    if (!known) return reply;
    if (!*known) return Reject("download");
    std::error_code ec;
    auto size = file.empty() ? 0 : std::filesystem::file_size(file, ec);
    std::FILE* in = file.empty() || ec || size > INT32_MAX ? nullptr : std::fopen(file.c_str(), "rbe");
    if (!in) {
        return {"download: no file, status -1", {}, WireInt32(-1)};
    }
    bool sent = conn.WriteInt32(0) && conn.WriteInt32(static_cast<int32_t>(size));
    std::vector<char> chunk(64 * 1024);
    uint64_t left = size;
    while (sent && left > 0) {
        size_t n = std::fread(chunk.data(), 1, static_cast<size_t>(std::min<uint64_t>(left, chunk.size())), in);
        if (n == 0) break;
        sent = conn.WriteAll(chunk.data(), n);
        left -= n;
    }
    std::fclose(in);
    return {"download status 0 file " + std::to_string(size) + " bytes" + (sent && left == 0 ? "" : " cut short"), {}};
}

CSimController::SReply CSimController::MaintainLog(CWireConn& conn, bool pushBack, const std::string& peerIp) {
    SReply reply;
    auto known = ReadToken(conn, reply);
    if (!known) return reply;
    if (!*known) return Reject("maintenance log");
    reply.last = WireInt32(m_cfg.logRequestStatus);
    reply.outcome = "maintenance log status " + std::to_string(m_cfg.logRequestStatus);
    if (pushBack && m_cfg.logRequestStatus == 0) {
        SEndpoint to{m_cfg.pushbackIp.empty() ? peerIp : m_cfg.pushbackIp, m_cfg.pushbackPort};
        reply.afterClose = [this, to] { return PushBack(m_cfg, m_self.ip, to, m_stop); };
    }
    return reply;
}

CSimController::SReply CSimController::ProductType(CWireConn& conn) {
    SReply reply;
    auto known = ReadToken(conn, reply);
    if (!known) return reply;
    if (!*known) return Reject("product type");
    return {"product type " + std::to_string(m_cfg.productType), {}, WireInt32(0) + WireInt32(m_cfg.productType)};
}

CSimController::SReply CSimController::IsCluster(CWireConn& conn) {
    SReply reply;
    auto known = ReadToken(conn, reply);
    if (!known) return reply;
    if (!*known) return Reject("cluster query");
    int32_t result = m_otherIp.empty() ? 0 : 1;
    return {"cluster query result " + std::to_string(result), {}, WireInt32(0) + WireInt32(result)};
}

CSimController::SReply CSimController::OtherInfo(CWireConn& conn) {
    SReply reply;
    auto known = ReadToken(conn, reply);
    if (!known) return reply;
    if (!*known) return Reject("other controller");
    if (!conn.WriteInt32(0)) return {"other controller: status not sent", {}};
    // The key follows the status: int32 length including its terminator, then the bytes.
    int32_t keyLength = 0;
    EIo io = conn.ReadInt32(keyLength);
    if (io != EIo::Ok) return {Failed("other controller key length", io), {}};
    if (keyLength < 0 || static_cast<size_t>(keyLength) > kMaxText) {
        return {"other controller key length " + std::to_string(keyLength) + " refused, closed", {}};
    }
    std::string key(static_cast<size_t>(keyLength), '\0');
    io = conn.ReadExact(key.data(), key.size());
    if (io != EIo::Ok) return {Failed("other controller key", io), {}};
    key = key.substr(0, key.find('\0'));
    if (m_otherIp.empty() || m_cfg.peerQueryExtended) {
        // Result 0: nothing to report here; the client asks the extended query.
        return {"other controller key " + Quote(key) + " result 0", {}, WireInt32(0)};
    }
    return {"other controller key " + Quote(key) + " result 1 " + Quote(m_otherIp), {},
            WireInt32(1) + WireStr(m_otherIp)};
}

CSimController::SReply CSimController::OtherInfoEx(CWireConn& conn) {
    SReply reply;
    auto known = ReadToken(conn, reply);
    if (!known) return reply;
    if (!*known) return Reject("controller pair");
    if (m_otherIp.empty()) {
        return {"controller pair result -2 (single controller)", {}, WireInt32(0) + WireInt32(-2)};
    }
    std::string pair = m_self.ip + ":" + m_otherIp;
    return {"controller pair result 0 " + Quote(pair), {}, WireInt32(0) + WireInt32(0) + WireStr(pair)};
}

void CSimController::PushTimedAlarm() {
    // There is no client whose address could be used, as in Login, so the fallback is loopback.
    SEndpoint to{m_cfg.alarmIp.empty() ? "127.0.0.1" : m_cfg.alarmIp, m_cfg.alarmPort};
    m_log.Event(m_self.Text(), PushAlarm(m_self.ip, to, m_cfg.alarmPayload, m_cfg.ioTimeoutMs, m_stop));
}

}  // namespace qzsim
