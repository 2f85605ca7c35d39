/*
 * Opens the appliance's outgoing connections, sends its data on them and returns a line for the
 * log; failures come back in that text. PushBack waits for the configured delay, settles the
 * status word by looking at the archive, connects with retries and sends the word and, after 0,
 * the archive. PushAlarm makes a single attempt and sends one payload with its length. Both work
 * on the caller's thread, and the stop flag ends their pauses early.
 */
#include "pusher.h"

#include <chrono>
#include <fstream>
#include <vector>

#include "wire_conn.h"

namespace qzsim {

namespace {

constexpr int kConnectStepMs = 1000;
constexpr int kRetryPauseMs = 100;

// The receiver may not listen yet when the device is quick; retry until the wait ends.
CSocket ConnectWithRetry(const std::string& fromIp, const SEndpoint& to, int waitMs,
                         const std::atomic<bool>& stop, std::string& err) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        CSocket sock = ConnectFrom(fromIp, to, kConnectStepMs, err);
        if (sock.Valid()) return sock;
        // The deadline is tested after a failed attempt, so even a wait of 0 gives one try, and
        // the last try may run past the deadline by about kConnectStepMs. The pause keeps an
        // immediate refusal from turning this into a busy loop.
        if (std::chrono::steady_clock::now() >= until || !PauseUnlessStopped(kRetryPauseMs, stop)) return {};
    }
}

bool SendArchive(CWireConn& conn, std::ifstream& file, int32_t size) {
    // The size goes out first and commits the sender to exactly that many bytes.
    if (!conn.WriteInt32(size)) return false;
    std::vector<char> chunk(64 * 1024);
    int64_t left = size;
    while (left > 0) {
        auto want = static_cast<std::streamsize>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
        file.read(chunk.data(), want);
        // The file gave less than the size taken earlier, so the announced length cannot be met
        // and sending ends.
        if (file.gcount() != want) return false;
        if (!conn.WriteAll(chunk.data(), static_cast<size_t>(want))) return false;
        left -= want;
    }
    return true;
}

}  // namespace

std::string PushBack(const SSimConfig& cfg, const std::string& fromIp, const SEndpoint& to,
                     const std::atomic<bool>& stop) {
    if (cfg.pushbackDelayMs > 0 && !PauseUnlessStopped(cfg.pushbackDelayMs, stop)) return "push-back: stopped";

    int32_t status = cfg.pushbackStatus;
    std::ifstream archive;
    int64_t size = 0;
    std::string note;
    // A configured failure status is sent as it stands, and the archive is not even opened.
    if (status == 0) {
        std::error_code ec;
        size = cfg.logArchive.empty() ? -1 : static_cast<int64_t>(std::filesystem::file_size(cfg.logArchive, ec));
        if (!cfg.logArchive.empty() && !ec) archive.open(cfg.logArchive, std::ios::binary);
        // The size must fit the int32 that announces it, so a larger archive counts as unreadable
        // too.
        if (cfg.logArchive.empty() || ec || !archive || size > INT32_MAX) {
            // A device that cannot build its log says so with a failure word instead of an archive.
            status = 1;
            note = " (archive unreadable: " + cfg.logArchive.string() + ")";
        }
    }

    // The address is checked first, so a bad one does not use up the whole retry time.
    if (!IsDottedIpv4(to.ip)) return "push-back: no address to connect to";
    std::string err;
    CSocket sock = ConnectWithRetry(fromIp, to, cfg.pushbackWaitMs, stop, err);
    if (!sock.Valid()) return "push-back to " + to.Text() + " failed: " + err;
    CWireConn conn(std::move(sock), cfg.ioTimeoutMs, stop);

    auto word = static_cast<uint32_t>(status);
    // Split by hand, so the byte order does not depend on the host: status 1 goes out as 01 00 00
    // 00, and -2 as FE FF FF FF.
    unsigned char lsbFirst[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                 static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
    if (!conn.WriteAll(lsbFirst, sizeof lsbFirst)) return "push-back to " + to.Text() + ": status word not sent";
    // After a failure word nothing more is sent; note is filled only when the archive was the
    // cause.
    if (status != 0) return "push-back to " + to.Text() + " status " + std::to_string(status) + note;
    if (!SendArchive(conn, archive, static_cast<int32_t>(size))) {
        return "push-back to " + to.Text() + " status 0: archive cut short";
    }
    return "push-back to " + to.Text() + " status 0 archive " + std::to_string(size) + " bytes";
}

std::string PushAlarm(const std::string& fromIp, const SEndpoint& to, const std::string& payload,
                      int timeoutMs, const std::atomic<bool>& stop) {
    if (!IsDottedIpv4(to.ip)) return "alarm: no address to connect to";
    std::string err;
    // The connection attempt is capped at 3 seconds even when the timeout for the transfer is
    // longer.
    CSocket sock = ConnectFrom(fromIp, to, std::min(timeoutMs, 3000), err);
    if (!sock.Valid()) return "alarm to " + to.Text() + " failed: " + err;
    CWireConn conn(std::move(sock), timeoutMs, stop);
    if (!conn.WriteStr(payload)) return "alarm to " + to.Text() + " cut short";
    return "alarm to " + to.Text() + " " + std::to_string(payload.size()) + " bytes";
}

}  // namespace qzsim
