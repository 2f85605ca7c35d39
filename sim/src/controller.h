#pragma once
// One simulated controller: its logins and the answer to each request it accepts.

#include <atomic>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "request_log.h"
#include "sim_config.h"
#include "wire_conn.h"

namespace qzsim {

class CSimController {
public:
    // otherIp: the second controller of a dual-controller unit, empty for a single one.
    CSimController(const SSimConfig& cfg, SEndpoint self, std::string otherIp, CRequestLog& log,
                   const std::atomic<bool>& stop);

    const SEndpoint& Self() const { return m_self; }

    // Serves one request on an accepted connection and closes it.
    void Serve(CSocket sock);
    void PushTimedAlarm();

private:
    struct SReply;
    SReply Dispatch(CWireConn& conn, int32_t command, const std::string& peerIp);

    SReply Login(CWireConn& conn, bool withMode, const std::string& peerIp);
    SReply Logout(CWireConn& conn);
    SReply KeepSession(CWireConn& conn);
    SReply SystemErrors(CWireConn& conn);
    SReply SystemControl(CWireConn& conn);
    SReply Upload(CWireConn& conn);
    SReply Download(CWireConn& conn, const std::filesystem::path& file);
    SReply MaintainLog(CWireConn& conn, bool pushBack, const std::string& peerIp);
    SReply ProductType(CWireConn& conn);
    SReply IsCluster(CWireConn& conn);
    SReply OtherInfo(CWireConn& conn);
    SReply OtherInfoEx(CWireConn& conn);

    // Reads the head's token: whether it names a login, or nullopt (reply set) when unread.
    std::optional<bool> ReadToken(CWireConn& conn, SReply& reply);
    SReply Reject(const std::string& what);
    std::string NewToken();
    void ForgetAllSessions();

    const SSimConfig& m_cfg;
    SEndpoint m_self;
    std::string m_otherIp;
    CRequestLog& m_log;
    const std::atomic<bool>& m_stop;

    std::mutex m_sessionLock;  // guards m_tokens and m_random
    std::set<std::string> m_tokens;
    std::mt19937_64 m_random;
};

}  // namespace qzsim
