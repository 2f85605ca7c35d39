#pragma once
// The appliance's side of the wire: big-endian integers, length-prefixed texts and
// sized files, with every receive bounded in length and in time.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "socket_util.h"

namespace qzsim {

enum class EIo { Ok, Closed, TimedOut, Failed, Stopped, TooLong };
const char* IoText(EIo io);

// The bytes that WriteInt32 and WriteStr send, for an answer that is sent later.
std::string WireInt32(int32_t value);
std::string WireStr(std::string_view text);

class CWireConn {
public:
    CWireConn(CSocket sock, int timeoutMs, const std::atomic<bool>& stop);
    ~CWireConn() { Close(); }
    CWireConn(const CWireConn&) = delete;
    CWireConn& operator=(const CWireConn&) = delete;

    int Fd() const { return m_sock.Fd(); }

    EIo ReadExact(void* buf, size_t n);
    EIo ReadInt32(int32_t& value);
    // A stated length below 0 or above maxLen is refused unread.
    EIo ReadStr(std::string& out, size_t maxLen);
    // Receives `size` bytes into sink (null: discarded); `got` counts what arrived.
    EIo ReadInto(std::FILE* sink, uint64_t size, uint64_t& got);

    bool WriteAll(const void* buf, size_t n);
    bool WriteInt32(int32_t value);
    bool WriteStr(std::string_view text);

    // Ends our side and closes. Input left unread would make the close reset the
    // connection and could destroy the reply in flight, so such input is drained first.
    void Close();

private:
    EIo WaitReadable();
    bool WaitWritable();

    CSocket m_sock;
    int m_timeoutMs;
    const std::atomic<bool>& m_stop;
};

}  // namespace qzsim
