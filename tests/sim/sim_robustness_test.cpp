// Bad input never stops the simulated appliance; its own limits and start-up checks.

#include <gtest/gtest.h>

#include "fixtures/sim_process.h"
#include "sim/raw_peer.h"

using simtest::CRawConn;
using tessaly::test::CSimProcess;
using tessaly::test::SSimSettings;

namespace {

// Four bytes in network order: 999, which is 0x3e7, becomes 00 00 03 e7.
std::string Be(int32_t v) {
    uint32_t be = htonl(static_cast<uint32_t>(v));
    return std::string(reinterpret_cast<const char*>(&be), 4);
}

}  // namespace

TEST(SimRobustness, HostileRequestsCloseTheConnectionOnly) {
    SSimSettings settings;
    // One second is well below the five allowed to EndsWithin. Cases that stop in mid-field keep
    // their connection open, so only this timeout can end them.
    settings.extra = "io_timeout_ms 1000\n";
    CSimProcess sim(settings);
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string token = simtest::Login(sim.Address(), sim.Port(), "power_admin", "simpass").value_or("");
    ASSERT_FALSE(token.empty());
    // The token with its length in front, as it follows the command word in a request.
    const std::string head = Be(static_cast<int32_t>(token.size())) + token;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Lengths are wrong in both directions: negative, far too large, or larger than what follows,
    // as with 40 announced and 3 bytes sent. The half command gives its size explicitly, because a
    // plain literal would end at its first zero byte.
    const Case cases[] = {
        {"unknown command", Be(999) + head},
        {"negative command", Be(-5)},
        {"huge user length", Be(1) + Be(0x7fffffff)},
        {"negative user length", Be(1) + Be(-1)},
        {"huge token length", Be(0) + Be(0x40000000)},
        {"cut inside the head", Be(33) + Be(40) + "abc"},
        {"half a command", std::string("\x00\x00", 2)},
        {"negative key length", Be(657) + head + Be(-1)},
        {"huge key length", Be(657) + head + Be(0x7ffffff0)},
        {"huge control word", Be(33) + head + Be(0x7fffffff)},
        {"garbage", std::string("\xde\xad\xbe\xef\x01\x02\x03", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRawConn conn(sim.Address(), sim.Port());
        conn.Bytes(c.bytes);
        // Whatever status may come first, the connection must end soon.
        EXPECT_TRUE(conn.EndsWithin(5000));
        // A complete login on a second connection shows that the bad request harmed no one else.
        EXPECT_TRUE(simtest::Login(sim.Address(), sim.Port(), "power_admin", "simpass")) << "still serving";
    }
    EXPECT_TRUE(sim.WaitForLog("cmd 999 unknown command, closed", std::chrono::seconds(5)));
    // A zero wait only asks for the present state; -1 stands for no exit yet.
    EXPECT_EQ(sim.WaitForExit(std::chrono::milliseconds(0)), -1) << "the process still runs";
}

TEST(SimRobustness, SilentClientIsDroppedAfterTheTimeout) {
    SSimSettings settings;
    settings.extra = "io_timeout_ms 300\n";
    CSimProcess sim(settings);
    ASSERT_TRUE(sim.Started()) << sim.Error();
    CRawConn silent(sim.Address(), sim.Port());
    // Only the command word is sent, so the simulator is left waiting for the user name.
    // PeerClosed fails on any received byte, so the drop must come without a status word.
    silent.Int32(1);
    EXPECT_TRUE(silent.PeerClosed(3000));
    EXPECT_TRUE(sim.WaitForLog("login request: timed out", std::chrono::seconds(5)));
}

TEST(SimProcess, StopsByItselfAtTheTimeLimit) {
    SSimSettings settings;
    // The limit is one second and the wait below is ten, so an exit code of 0 means the process
    // ended without being told to.
    settings.timeLimitSeconds = 1;
    CSimProcess sim(settings);
    ASSERT_TRUE(sim.Started()) << sim.Error();
    EXPECT_EQ(sim.WaitForExit(std::chrono::seconds(10)), 0);
    EXPECT_NE(sim.ReadLog().find("stopped: time limit reached"), std::string::npos);
}

TEST(SimProcess, BadConfigurationIsReportedAtStart) {
    // Each line is tried alone in a fresh process, so one rejected line cannot hide another. The
    // last one is wrong only because two addresses are already set below.
    const char* const lines[] = {"bogus_key 1\n", "upload_verdict many\n", "login_fail_status 0\n",
                                 "controller 127.0.0.4:0\n" /* a third controller */};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        SSimSettings settings;
        settings.addresses = {"127.0.0.2", "127.0.0.3"};
        settings.extra = line;
        CSimProcess sim(settings);
        EXPECT_FALSE(sim.Started());
        EXPECT_NE(sim.Error().find("line "), std::string::npos) << sim.Error();
    }
}
