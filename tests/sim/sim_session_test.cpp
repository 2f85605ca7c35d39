// The simulated appliance's logins, sessions, restart and controller queries.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "fixtures/sim_process.h"
#include "sim/raw_peer.h"

using simtest::CRawConn;
using tessaly::test::CSimProcess;
using tessaly::test::SSimSettings;

namespace {

// One controller with two accounts; extra carries further configuration lines, and the tests end
// each of those lines with a newline. The space inside "pa ss" has a use: a password cut at the
// space would become "pa", which the login test expects to be refused.
SSimSettings Single(std::string extra = {}) {
    SSimSettings s;
    s.addresses = {"127.0.0.2"};
    s.accounts = {{"power_admin", "pa ss"}, {"viewer", "v1"}};
    s.extra = std::move(extra);
    return s;
}

SSimSettings Dual(std::string extra = {}) {
    SSimSettings s = Single(std::move(extra));
    s.addresses = {"127.0.0.2", "127.0.0.3"};
    return s;
}

// Sends head and optional int32 fields; returns the open connection.
CRawConn Ask(const CSimProcess& sim, size_t controller, int32_t command, const std::string& token) {
    // A request gets a connection of its own, opened with the command number and the
    // length-prefixed token. Fields that belong to one command are sent by the caller on the
    // returned connection, before or after reading the status as that command demands.
    CRawConn c(sim.Address(controller), sim.Port());
    c.Int32(command).Str(token);
    return c;
}

// Command 0 carries one more int32 after the token. The tests use the result as a probe of a
// session: 0 while the token is known, -10 once it is not, nullopt if no answer comes. It asks
// controller 0, so a token from controller 1 can't be probed here.
std::optional<int32_t> KeepSession(const CSimProcess& sim, const std::string& token) {
    CRawConn c = Ask(sim, 0, 0, token);
    c.Int32(0);
    return c.ReadInt32();
}

// The search goes on one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The log's last line of a served request.
std::string LastRequestLine(const std::string& log) {
    // Lines without " cmd " are passed over, so other output after the last request does not hide
    // it. Without any request line the result is empty, which makes the searches in the callers
    // fail and print it.
    std::istringstream lines(log);
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" cmd ") != std::string::npos) last = line;
    }
    return last;
}

}  // namespace

TEST(SimLogin, AccountsOfTheConfigurationDecide) {
    CSimProcess sim(Single());
    ASSERT_TRUE(sim.Started()) << sim.Error();
    struct Case {
        const char* user;
        const char* password;
        bool accepted;
    };
    // Besides the two good pairs: a password cut short, one in the wrong case, an unknown user
    // with another account's password, and empty strings, which travel as a zero length with no
    // bytes.
    const Case cases[] = {
        {"power_admin", "pa ss", true}, {"viewer", "v1", true},       {"power_admin", "pa", false},
        {"power_admin", "PA SS", false}, {"nobody", "pa ss", false},  {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        // A fresh connection per case, because the simulator ends the connection after a refusal.
        CRawConn conn(sim.Address(), sim.Port());
        conn.Int32(1).Str(c.user).Str(c.password);
        auto status = conn.ReadInt32();
        ASSERT_TRUE(status.has_value());
        if (c.accepted) {
            EXPECT_EQ(*status, 0);
            auto token = conn.ReadStr();
            ASSERT_TRUE(token.has_value());
            // An accepted login answers status 0, then a length-prefixed token of 1 to 50 bytes.
            EXPECT_GE(token->size(), 1u);
            EXPECT_LE(token->size(), 50u);
        } else {
            EXPECT_NE(*status, 0);
            // A refusal is the status alone: the next thing the client sees must be the end of the
            // connection, not a token length.
            EXPECT_TRUE(conn.PeerClosed());
        }
    }
    // The mode login of command 188 takes the same accounts, with the mode word last.
    CRawConn ha(sim.Address(), sim.Port());
    ha.Int32(188).Str("viewer").Str("v1").Int32(2);
    EXPECT_EQ(ha.ReadInt32(), 0);
    // The log line may come after the answer, so it is waited for. This also puts the refused
    // attempt of 'nobody', which carried "pa ss", into the log before the search for the password
    // below.
    EXPECT_TRUE(sim.WaitForLog("cmd 1 login user 'nobody' refused", std::chrono::seconds(5)));
    EXPECT_EQ(sim.ReadLog().find("pa ss"), std::string::npos) << "passwords stay out of the log";
}

TEST(SimLogin, RefusalStatusComesFromTheConfiguration) {
    CSimProcess sim(Single("login_fail_status -7\n"));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    int32_t status = 0;
    // Login stores -101 when no status arrives at all, so finding -7 proves that the refusal was
    // really read and not just that the connection failed.
    EXPECT_FALSE(simtest::Login(sim.Address(), sim.Port(), "power_admin", "wrong", &status));
    EXPECT_EQ(status, -7);
}

TEST(SimLogin, TokenServesUntilLogout) {
    CSimProcess sim(Single("system_error disk 3 failed\nsystem_error fan slow\n"));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    auto token = simtest::Login(sim.Address(), sim.Port(), "power_admin", "pa ss");
    ASSERT_TRUE(token);
    auto other = simtest::Login(sim.Address(), sim.Port(), "power_admin", "pa ss");
    ASSERT_TRUE(other);
    EXPECT_NE(*token, *other) << "every login gets its own token";

    // Both probes use the same request and differ in the token alone, so -10 can come from nothing
    // but the unknown token.
    EXPECT_EQ(KeepSession(sim, *token), 0);
    EXPECT_EQ(KeepSession(sim, "made-up"), -10);

    CRawConn errors = Ask(sim, 0, 3, *token);
    EXPECT_EQ(errors.ReadInt32(), 0);
    // After the status comes the number of records, one per system_error line of the
    // configuration.
    EXPECT_EQ(errors.ReadInt32(), 2);
    // Two records of 80 bytes make 160. The 13 characters of "disk 3 failed" are followed by 67
    // zero bytes, so the second record starts at offset 80.
    auto records = errors.Read(160);
    ASSERT_TRUE(records);
    EXPECT_EQ(records->substr(0, 13), "disk 3 failed");
    EXPECT_EQ(records->substr(13, 67), std::string(67, '\0'));
    EXPECT_EQ(records->substr(80, 8), "fan slow");

    // The order matters: the logout succeeds once, after which the same token is refused both for
    // keeping the session and for a second logout. The other login is probed last, when the first
    // session is already gone.
    EXPECT_EQ(Ask(sim, 0, 2, *token).ReadInt32(), 0);
    EXPECT_EQ(KeepSession(sim, *token), -10);
    EXPECT_EQ(Ask(sim, 0, 2, *token).ReadInt32(), -10);
    EXPECT_EQ(KeepSession(sim, *other), 0) << "a logout ends only its own session";
}

TEST(SimSystemControl, RebootClosesAfterTheStatus) {
    CSimProcess sim(Single("control_result 3\n"));
    ASSERT_TRUE(sim.Started()) << sim.Error();
    auto token = simtest::Login(sim.Address(), sim.Port(), "power_admin", "pa ss");
    ASSERT_TRUE(token);

    // Any word but "reboot" serves for comparison here: "sync" gets the status and then the
    // configured result 3, two int32 values in all.
    CRawConn other = Ask(sim, 0, 33, *token);
    other.Str("sync");
    EXPECT_EQ(other.ReadInt32(), 0);
    EXPECT_EQ(other.ReadInt32(), 3);

    CRawConn reboot = Ask(sim, 0, 33, *token);
    reboot.Str("reboot");
    EXPECT_EQ(reboot.ReadInt32(), 0);
    // PeerClosed is true only if no further byte comes, so a result word after the status would
    // fail here.
    EXPECT_TRUE(reboot.PeerClosed()) << "no result word after the status";
    EXPECT_EQ(KeepSession(sim, *token), -10) << "a restarted device has forgotten its logins";
    // Logging in again shows that the simulator went on serving after the restart and dropped
    // sessions, not accounts.
    EXPECT_TRUE(simtest::Login(sim.Address(), sim.Port(), "power_admin", "pa ss"));
}

TEST(SimCluster, ControllerQueriesOfSingleAndDualUnits) {
    struct Case {
        const char* name;
        SSimSettings settings;
        int32_t cluster;
        // per controller: result of 657 and its text, then result of 671 and its text
        std::vector<std::tuple<int32_t, std::string, int32_t, std::string>> answers;
    };
    // The 671 text names the asked controller first and its peer second, so the two controllers of
    // a pair give mirrored answers. With peer_query extended, 657 returns 0 without a text while
    // 671 answers as before. A single unit gets 0 from 657 and -2 from 671.
    const Case cases[] = {
        {"single", Single("product_type 2\n"), 0, {{0, "", -2, ""}}},
        {"dual direct", Dual("product_type 2\n"), 1,
         {{1, "127.0.0.3", 0, "127.0.0.2:127.0.0.3"}, {1, "127.0.0.2", 0, "127.0.0.3:127.0.0.2"}}},
        {"dual extended", Dual("product_type 2\npeer_query extended\n"), 1,
         {{0, "", 0, "127.0.0.2:127.0.0.3"}, {0, "", 0, "127.0.0.3:127.0.0.2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSimProcess sim(c.settings);
        ASSERT_TRUE(sim.Started()) << sim.Error();
        // The number of answers sets how many controllers are asked, so it must match the
        // addresses in settings. The login is made on the controller under test, since logins
        // aren't shared.
        for (size_t i = 0; i < c.answers.size(); ++i) {
            SCOPED_TRACE(sim.Address(i));
            auto token = simtest::Login(sim.Address(i), sim.Port(), "power_admin", "pa ss");
            ASSERT_TRUE(token);
            const auto& [infoResult, infoText, exResult, exText] = c.answers[i];

            CRawConn type = Ask(sim, i, 630, *token);
            EXPECT_EQ(type.ReadInt32(), 0);
            EXPECT_EQ(type.ReadInt32(), 2);

            CRawConn cluster = Ask(sim, i, 656, *token);
            EXPECT_EQ(cluster.ReadInt32(), 0);
            EXPECT_EQ(cluster.ReadInt32(), c.cluster);

            CRawConn info = Ask(sim, i, 657, *token);
            EXPECT_EQ(info.ReadInt32(), 0);
            std::string key = sim.Address(i);
            info.Int32(static_cast<int32_t>(key.size() + 1)).Bytes(std::string_view(key.c_str(), key.size() + 1));
            EXPECT_EQ(info.ReadInt32(), infoResult);
            // The two commands signal a text in opposite ways: 657 is followed by one when its
            // result is not 0, 671 when its result is 0.
            if (infoResult != 0) {
                EXPECT_EQ(info.ReadStr(), infoText);
            }

            CRawConn ex = Ask(sim, i, 671, *token);
            EXPECT_EQ(ex.ReadInt32(), 0);
            EXPECT_EQ(ex.ReadInt32(), exResult);
            if (exResult == 0) {
                EXPECT_EQ(ex.ReadStr(), exText);
            }
        }
    }
}

TEST(SimCluster, EachControllerKeepsItsOwnLogins) {
    CSimProcess sim(Dual());
    ASSERT_TRUE(sim.Started()) << sim.Error();
    EXPECT_EQ(sim.Address(1), "127.0.0.3");
    auto token = simtest::Login(sim.Address(0), sim.Port(), "power_admin", "pa ss");
    ASSERT_TRUE(token);
    // The token is valid on controller 0, yet controller 1 answers -10 as it does for a made-up
    // one.
    CRawConn c = Ask(sim, 1, 656, *token);
    EXPECT_EQ(c.ReadInt32(), -10);
}

// A client that holds its whole answer finds the request in the log, after the ones it asked
// before: tests read the log right after a run, and check the order of its requests.
TEST(SimRequestLog, AnAnsweredRequestIsAlreadyLoggedInItsOrder) {
    CSimProcess sim(Dual());
    ASSERT_TRUE(sim.Started()) << sim.Error();
    auto first = simtest::Login(sim.Address(0), sim.Port(), "power_admin", "pa ss");
    auto second = simtest::Login(sim.Address(1), sim.Port(), "power_admin", "pa ss");
    ASSERT_TRUE(first && second);
    // A login's line follows its answer (the token's sending decides its outcome).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waiting for both login lines first keeps a late one from landing behind a later request and
    // being taken for the last line. After 5 seconds the loop gives up and the assertion below
    // prints the log.
    while (Count(sim.ReadLog(), "login user 'power_admin' ok") < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(Count(sim.ReadLog(), "login user 'power_admin' ok"), 2u) << sim.ReadLog();

    // Sends name, length 3 and the three bytes, then reads both int32 answers. The second read is
    // needed: the log is checked right after, and the promise holds for a client that has its
    // whole answer.
    const auto upload = [&](size_t controller, const std::string& token, const std::string& name) {
        CRawConn c = Ask(sim, controller, 30, token);
        c.Str(name).Int32(3).Bytes("abc");
        EXPECT_EQ(c.ReadInt32(), 0);
        EXPECT_EQ(c.ReadInt32(), 0);
    };
    const auto lastIs = [&](size_t controller, const std::string& what) {
        const std::string line = LastRequestLine(sim.ReadLog());
        EXPECT_NE(line.find(" " + sim.Address(controller) + ":"), std::string::npos) << line;
        EXPECT_NE(line.find(what), std::string::npos) << line;
    };
    upload(0, *first, "one.bin");
    lastIs(0, "upload 'one.bin'");
    // Spelled out because KeepSession asks controller 0 and this token belongs to controller 1.
    EXPECT_EQ(Ask(sim, 1, 0, *second).Int32(0).ReadInt32(), 0);
    lastIs(1, "keep-session ok");
    CRawConn reboot = Ask(sim, 0, 33, *first);
    reboot.Str("reboot");
    EXPECT_EQ(reboot.ReadInt32(), 0);
    lastIs(0, "'reboot'");
    // Controller 1 still takes its token after controller 0 has restarted, while the first token
    // is refused below. The refused request must be logged as well.
    upload(1, *second, "two.bin");
    lastIs(1, "upload 'two.bin'");
    EXPECT_EQ(KeepSession(sim, *first), -10);
    lastIs(0, "keep-session token rejected");
}
