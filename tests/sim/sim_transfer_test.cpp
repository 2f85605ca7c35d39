// Package upload, the maintenance-log push-back and pushed alarms of the simulated appliance.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "fixtures/sim_process.h"
#include "sim/raw_peer.h"

using simtest::CRawConn;
using simtest::CRawListener;
using tessaly::test::CSimProcess;
using tessaly::test::SSimSettings;

namespace {

// The text in extra holds one directive per line, so a caller ends each with a newline; settings
// not named here keep their defaults.
SSimSettings Settings(std::vector<std::string> addresses, std::string extra) {
    SSimSettings s;
    s.addresses = std::move(addresses);
    s.extra = std::move(extra);
    return s;
}

// The fixed seed makes the bytes the same on each run. They may include zeros and line ends, so a
// text-mode copy would show.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen());
    return out;
}

// A file that cannot be opened reads as an empty string, just like an empty file, so existence has
// to be tested separately.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Token(const CSimProcess& sim, size_t controller = 0) {
    return simtest::Login(sim.Address(controller), sim.Port(), "power_admin", "simpass").value_or("");
}

}  // namespace

// The request is the command 30, token, file name, size and bytes, in that order. Two answers
// follow, first the status of the transfer and then the configured verdict; a verdict of -5 does
// not undo the storing.
TEST(SimUpload, StoresWhatArrivesAndAnswersTheVerdict) {
    CSimProcess sim(Settings({"127.0.0.2"}, "upload_verdict -5\n"));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string token = Token(sim);
    ASSERT_FALSE(token.empty());
    struct Case {
        const char* name;
        const char* stored;
        size_t size;
    };
    // The last part of the name is used, whichever slash divides it: '../../escape.bin' is stored
    // as 'escape.bin' and 'C:\pkg\win.bin' as 'win.bin'. The name '..' leaves nothing usable and
    // becomes 'upload.bin'. A size of 0 must still create a file.
    const Case cases[] = {
        {"patch_v2.bin", "patch_v2.bin", 300000},
        {"empty.bin", "empty.bin", 0},
        {"../../escape.bin", "escape.bin", 17},
        {"C:\\pkg\\win.bin", "win.bin", 5},
        {"..", "upload.bin", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = RandomBytes(c.size, static_cast<unsigned>(c.size));
        CRawConn conn(sim.Address(), sim.Port());
        conn.Int32(30).Str(token).Str(c.name).Int32(static_cast<int32_t>(bytes.size())).Bytes(bytes);
        EXPECT_EQ(conn.ReadInt32(), 0);
        EXPECT_EQ(conn.ReadInt32(), -5);
        const auto stored = sim.UploadDir() / sim.Address() / c.stored;
        // ReadFile would return the expected empty string for a missing empty.bin, so existence
        // has to be settled first.
        ASSERT_TRUE(std::filesystem::exists(stored));
        EXPECT_EQ(ReadFile(stored), bytes);
    }
    EXPECT_FALSE(std::filesystem::exists(sim.Folder() / "escape.bin"));
    EXPECT_TRUE(sim.WaitForLog("cmd 30 upload 'patch_v2.bin' size 300000 stored", std::chrono::seconds(5)));
}

// The client sends its 200000 bytes before it reads, so the simulator has to take in the body
// although the token in front of it is already wrong. The -10 then comes over the same connection.
TEST(SimUpload, RejectedTokenIsAnsweredAfterTheWholeFile) {
    CSimProcess sim(Settings({"127.0.0.2"}, ""));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string bytes = RandomBytes(200000, 1);
    CRawConn conn(sim.Address(), sim.Port());
    conn.Int32(30).Str("not-a-token").Str("p.bin").Int32(static_cast<int32_t>(bytes.size())).Bytes(bytes);
    EXPECT_EQ(conn.ReadInt32(), -10);
    EXPECT_FALSE(std::filesystem::exists(sim.UploadDir() / sim.Address() / "p.bin"));
}

TEST(SimUpload, VerdictFollowsTheStatusAfterTheDelay) {
    CSimProcess sim(Settings({"127.0.0.2"}, "upload_delay_ms 600\nupload_verdict -200\n"));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string token = Token(sim);
    CRawConn conn(sim.Address(), sim.Port());
    conn.Int32(30).Str(token).Str("slow.bin").Int32(4).Bytes("abcd");
    EXPECT_EQ(conn.ReadInt32(), 0);
    // The clock starts when the status has been read. Part of the 600 ms may have passed by then,
    // so the lower bound below is 500.
    auto sent = std::chrono::steady_clock::now();
    EXPECT_FALSE(conn.ReadInt32(200).has_value()) << "the verdict must not come before the delay";
    EXPECT_EQ(conn.ReadInt32(), -200);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(500));
}

TEST(SimUpload, AnnouncedSizesOutOfRangeAreRefused) {
    CSimProcess sim(Settings({"127.0.0.2"}, "upload_max_bytes 1000\n"));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const std::string token = Token(sim);
    // 1001 is one past the configured limit. No body is sent, so the refusal must rest on the
    // announced size alone.
    for (int32_t size : {1001, -1, INT32_MIN}) {
        SCOPED_TRACE(size);
        CRawConn conn(sim.Address(), sim.Port());
        conn.Int32(30).Str(token).Str("big.bin").Int32(size);
        EXPECT_TRUE(conn.PeerClosed()) << "closed without a status";
    }
    CRawConn cut(sim.Address(), sim.Port());
    cut.Int32(30).Str(token).Str("cut.bin").Int32(900).Bytes(std::string(100, 'x'));
    cut.Close();
    // The log line shows that the broken upload has been dealt with; without this wait the next
    // check could pass merely by running too early.
    EXPECT_TRUE(sim.WaitForLog("cut short after 100 bytes", std::chrono::seconds(5)));
    EXPECT_FALSE(std::filesystem::exists(sim.UploadDir() / sim.Address() / "cut.bin")) << "no partial package kept";
}

// The request connection carries a status and closes; the archive arrives on a second connection,
// opened by the controller. The listener is made first because its port goes into the
// configuration.
TEST(SimPushBack, ArchiveComesFromEachControllersOwnAddress) {
    CRawListener workstation;
    const std::string archive = RandomBytes(70000, 7);
    CSimProcess sim(Settings({"127.0.0.2", "127.0.0.3"},
                             "pushback 127.0.0.1:" + std::to_string(workstation.Port()) + "\nlog_archive maintain.tar.gz\n"));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    // The archive is read when the device pushes, so it may be put in place after the start.
    std::ofstream(sim.Folder() / "maintain.tar.gz", std::ios::binary) << archive;

    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(sim.Address(i));
        CRawConn request(sim.Address(i), sim.Port());
        request.Int32(224).Str(Token(sim, i));
        EXPECT_EQ(request.ReadInt32(), 0);
        EXPECT_TRUE(request.PeerClosed()) << "status only";

        std::string from;
        CRawConn push = workstation.Accept(from);
        ASSERT_TRUE(push.Connected());
        EXPECT_EQ(from, sim.Address(i));
        // The status word is read as raw bytes because its byte order differs from that of the
        // size after it.
        EXPECT_EQ(push.Read(4), std::string(4, '\0'));
        EXPECT_EQ(push.ReadStr(), archive) << "int32 big-endian size, then the archive";
        EXPECT_TRUE(push.PeerClosed());
    }
    EXPECT_TRUE(sim.WaitForLog("status 0 archive 70000 bytes", std::chrono::seconds(5)));
}

TEST(SimPushBack, StatusWordTravelsLeastSignificantByteFirst) {
    struct Case {
        std::string config;
        std::string word;
    };
    // 249 is 0xF9 and travels as F9 00 00 00. 16777216 is 0x01000000 and travels as 00 00 00 01,
    // which the other byte order would read as 1. The explicit length of 4 is needed because a
    // plain literal would end at its first zero byte.
    const Case cases[] = {
        {"pushback_status 249\n", std::string("\xF9\x00\x00\x00", 4)},
        {"pushback_status 16777216\n", std::string("\x00\x00\x00\x01", 4)},
        {"pushback_status -1\n", std::string("\xFF\xFF\xFF\xFF", 4)},
        {"log_archive missing.tar.gz\n", std::string("\x01\x00\x00\x00", 4)},  // no archive to send
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        CRawListener workstation;
        CSimProcess sim(Settings({"127.0.0.2"}, "pushback " + std::to_string(workstation.Port()) + "\n" + c.config));
        ASSERT_TRUE(sim.Started()) << sim.Error();
        // A bare port: the device connects back to the requester's address.
        CRawConn request(sim.Address(), sim.Port());
        request.Int32(224).Str(Token(sim));
        EXPECT_EQ(request.ReadInt32(), 0);
        std::string from;
        CRawConn push = workstation.Accept(from);
        ASSERT_TRUE(push.Connected());
        EXPECT_EQ(from, "127.0.0.2");
        EXPECT_EQ(push.Read(4), c.word);
        EXPECT_TRUE(push.PeerClosed()) << "nothing follows a failure word";
    }
}

TEST(SimPushBack, RefusedRequestPushesNothing) {
    CRawListener workstation;
    CSimProcess sim(Settings({"127.0.0.2"}, "log_request_status -3\npushback 127.0.0.1:" +
                                                std::to_string(workstation.Port()) + "\n"));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    CRawConn request(sim.Address(), sim.Port());
    request.Int32(224).Str(Token(sim));
    EXPECT_EQ(request.ReadInt32(), -3);
    std::string from;
    // That nothing is pushed can be seen only by waiting, here for 1000 ms.
    EXPECT_FALSE(workstation.Accept(from, 1000).Connected());
}

// One simulator pushes because of a login. The other has that turned off and pushes from its
// timer; two accepted connections show that the timer repeats.
TEST(SimAlarm, PushedFromTheControllerAfterLoginAndOnATimer) {
    CRawListener onLogin;
    // The configuration text holds \x00 and a doubled backslash, which the simulator turns into
    // one zero byte and one backslash: 4 + 1 + 4 + 1 + 1 = 11 bytes, the length given in the check
    // below.
    CSimProcess sim(Settings({"127.0.0.3"}, "alarm_target 127.0.0.1:" + std::to_string(onLogin.Port()) +
                                                "\nalarm_payload disk\\x00fail\\\\1\n"));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    ASSERT_FALSE(Token(sim).empty());
    std::string from;
    CRawConn alarm = onLogin.Accept(from);
    ASSERT_TRUE(alarm.Connected());
    EXPECT_EQ(from, "127.0.0.3");
    EXPECT_EQ(alarm.ReadStr(), std::string("disk\0fail\\1", 11));

    CRawListener timed;
    CSimProcess ticking(Settings({"127.0.0.2"}, "alarm_target 127.0.0.1:" + std::to_string(timed.Port()) +
                                                    "\nalarm_on_login no\nalarm_interval_ms 200\n"));
    ASSERT_TRUE(ticking.Started()) << ticking.Error();
    for (int i = 0; i < 2; ++i) {
        CRawConn tick = timed.Accept(from);
        ASSERT_TRUE(tick.Connected());
        EXPECT_EQ(from, "127.0.0.2");
        EXPECT_EQ(tick.ReadStr(), "alarm");
    }
}
