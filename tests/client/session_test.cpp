/*
 * Drives the client library's exported calls against fake appliances on loopback addresses and
 * checks the session life cycle: login, the port tables, last errors, logout, polling and
 * receiving a file. A test queues scripted answers per command number with `on`, makes the call,
 * then looks at the result, the calling thread's last error and what the appliance counted or
 * found mismatched. The fixture starts and stops the library around each test, which is why ids
 * can be expected from 0 and settings do not carry over. Sessions have keep-session on after
 * login, so a test that must not see a poll turns it off or scripts command 0.
 */
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "config.h"
#include "net.h"
#include "qz_test.h"
#include "sessions.h"

namespace qztest {
namespace {

using Sessions = Library;

TEST_F(Sessions, LoginIdsStartAtZeroAndAFailedLoginTakesNone) {
  fake::FakeAppliance dev;
  qzclient_setServerPort("127.0.0.1", dev.port());
  dev.on(0, keep_session_answer());
  // The three scripts for command 1 are used up in the order they are queued, so they must match
  // the order of the logins below: accepted, refused with -3, accepted.
  dev.on(1, {Expect(be(1).str("admin").str("pw")), Send(be(0).str("t0"))});
  dev.on(1, {Expect(be(1).str("admin").str("bad")), Send(be(-3))});
  dev.on(1, {Expect(be(1).str("admin").str("pw")), Send(be(0).str("t1"))});

  EXPECT_EQ(qzclient_alllogin("127.0.0.1", "admin", "pw"), 0);
  EXPECT_EQ(qzclient_getLastError(), 0);
  // A refused login returns -1 whatever the device said; the device's own status, here -3, is only
  // found through the last error.
  EXPECT_EQ(qzclient_alllogin("127.0.0.1", "admin", "bad"), -1);
  EXPECT_EQ(qzclient_getLastError(), -3);
  // The id is 1 and not 2, which shows that the refused login in between used up no id.
  EXPECT_EQ(qzclient_qvxlogin("127.0.0.1", "admin", "pw"), 1);
  // The result depends on the export that logged in: 1 after alllogin, 0 after qvxlogin, and -1
  // when the id names no session. Other tests use the -1 to see that a session is gone.
  EXPECT_EQ(GetNvrUserSession(0), 1);
  EXPECT_EQ(GetNvrUserSession(1), 0);
  EXPECT_EQ(GetNvrUserSession(2), -1);
  EXPECT_TRUE(dev.mismatches().empty()) << dev.mismatches()[0];
}

TEST_F(Sessions, ADeviceThatHangsUpBeforeItsWholeAnswerGivesNoSession) {
  fake::FakeAppliance dev;
  qzclient_setServerPort("127.0.0.1", dev.port());
  dev.on(1, {Expect(be(1).str("a").str("b")), Close()});
  // Two of the status's four bytes arrive before the connection ends, so the status itself is
  // incomplete.
  dev.on(1, {Expect(be(1).str("a").str("b")), Send(Bytes().raw("\0\0", 2))});
  // After the status, before the whole token: a cut token would be refused by every later call.
  dev.on(1, {Expect(be(1).str("a").str("b")), Send(be(0).i32(9).raw("tok"))});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(qzclient_alllogin("127.0.0.1", "a", "b"), -1);
    EXPECT_EQ(qzclient_getLastError(), -101);
  }
  EXPECT_EQ(GetNvrUserSession(0), -1);
}

TEST_F(Sessions, LastErrorBelongsToTheCallingThread) {
  fake::FakeAppliance dev;
  qzclient_setServerPort("127.0.0.1", dev.port());
  dev.on(1, {Expect(be(1).str("a").str("b")), Send(be(-4))});
  EXPECT_EQ(qzclient_alllogin("127.0.0.1", "a", "b"), -1);
  // Starts at a value the call does not return here, so the 0 below must have been written by the
  // new thread, which has made no failing call of its own.
  int other = 99;
  std::thread([&] { other = qzclient_getLastError(); }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(qzclient_getLastError(), -4);
}

TEST_F(Sessions, HaloginSendsTheModeAfterThePassword) {
  fake::FakeAppliance dev;
  qzclient_setServerPort("127.0.0.1", dev.port());
  dev.on(0, keep_session_answer());
  // The mode is the second argument of the export but the last field of the request: 7 follows the
  // password on the wire.
  dev.on(188, {Expect(be(188).str("u").str("p").i32(7)), Send(be(0).str("h"))});
  EXPECT_EQ(qzclient_halogin("127.0.0.1", 7, "u", "p"), 0);
  EXPECT_EQ(GetNvrUserSession(0), 0);
  EXPECT_TRUE(dev.mismatches().empty());
}

TEST_F(Sessions, TokenIsCutAtFiftyBytes) {
  fake::FakeAppliance dev;
  const std::string long_token(80, 'k');
  const int id = login(dev, long_token);
  ASSERT_EQ(id, 0);
  // The appliance handed out 80 bytes; the logout request must carry the first 50 with a length to
  // match, or the expected head fails and shows up as a mismatch.
  dev.on(2, {Expect(head(2, long_token.substr(0, 50))), Send(be(0))});
  EXPECT_EQ(qzclient_logout(id), 0);
  EXPECT_TRUE(dev.mismatches().empty()) << dev.mismatches()[0];
}

TEST_F(Sessions, PortTableUpdatesInPlaceAndMatchesExactNames) {
  fake::FakeAppliance dev;
  // Port 1 is entered first so that a second entry for the same name, with the older one found
  // first, would send the login to the wrong port and fail it.
  ASSERT_EQ(qzclient_setServerPort("127.0.0.1", 1), 0);
  ASSERT_EQ(qzclient_setServerPort("127.0.0.1", dev.port()), 0);  // in place: the new port wins
  dev.on(0, keep_session_answer());
  dev.on(1, {Expect(be(1).str("a").str("b")), Send(be(0).str("t"))});
  EXPECT_EQ(qzclient_alllogin("127.0.0.1", "a", "b"), 0);
  // Another spelling of the same host is another name: the default port, where nothing listens.
  const auto refusing = fixtures::BoundPort::Refusing();
  // Pointing the default port at one that refuses makes the failure certain, whatever happens to
  // listen on the machine's usual default port.
  qzclient_qvxsetConnectPort(refusing.port());
  EXPECT_EQ(qzclient_alllogin("127.000.000.001", "a", "b"), -1);
  EXPECT_EQ(qzclient_getLastError(), -101);
}

// Server names and ports at their bounds: the port table, the default port and the override
// variables of the library's own listeners. Each row gives what the library made of its input.
TEST_F(Sessions, PortsAndNamesAtTheirBounds) {
  // Has to come before the rows below, since some of them change the default port that this lookup
  // falls back on.
  EXPECT_EQ(qz::port_for_server("10.0.0.7"), 2000) << "a server with no port of its own, after start";
  const std::string n51(51, 'n'), n52(52, 'o'), n60(60, 'p');
  // Gives the port a lookup finds after a successful set, or the refusal code, so that one
  // expected number per row covers both outcomes.
  auto table_port = [](const std::string& server, int port) {
    const int r = qzclient_setServerPort(server.c_str(), port);
    return r == 0 ? qz::port_for_server(server.c_str()) : r;
  };
  // Looks up a server that is never given a port of its own, so the answer is the default port in
  // use.
  auto default_port = [](int port) {
    const int r = qzclient_qvxsetConnectPort(port);
    return r == 0 ? qz::port_for_server("10.0.0.8") : r;
  };
  auto variable = [](const char* name, const char* value, int qz::Config::*field) {
    const char* old = std::getenv(name);
    // The old value is copied because the setenv that follows may invalidate the pointer getenv
    // returned.
    const std::string kept = old ? old : "";
    ::setenv(name, value, 1);
    // Loads a configuration afresh and reads the chosen member; the variable is put back
    // afterwards because the environment is shared by the whole process.
    const int port = qz::load_config().*field;
    if (old) ::setenv(name, kept.c_str(), 1);
    else ::unsetenv(name);
    return port;
  };
  // A name may have 51 bytes and a port may go up to 65535. Beyond that the set calls refuse with
  // -12, while an override variable out of range is passed over and the built-in port is used:
  // 65536 gives 2002 for alarms and 19998 for push-backs.
  const struct {
    const char* what;
    std::function<int()> got;
    int want;  // the port in use, or the call's refusal
  } cases[] = {
      {"a name of 51 bytes", [&] { return table_port(n51, 5); }, 5},
      {"a name of 52 bytes", [&] { return table_port(n52, 5); }, -12},
      {"a name of 60 bytes", [&] { return table_port(n60, 5); }, -12},
      {"server port 65535", [&] { return table_port("127.0.0.5", 65535); }, 65535},
      {"server port 65536", [&] { return table_port("127.0.0.6", 65536); }, -12},
      {"server port 70000", [&] { return table_port("127.0.0.1", 70000); }, -12},
      {"server port -1", [&] { return table_port("127.0.0.1", -1); }, -12},
      {"default port 65535", [&] { return default_port(65535); }, 65535},
      {"default port 65536", [&] { return default_port(65536); }, -12},
      {"alarm port 65535", [&] { return variable("QUORVEX_ALARM_PORT", "65535", &qz::Config::alarm_port); }, 65535},
      {"alarm port 65536", [&] { return variable("QUORVEX_ALARM_PORT", "65536", &qz::Config::alarm_port); }, 2002},
      {"push-back port 65535", [&] { return variable("QUORVEX_PUSHBACK_PORT", "65535", &qz::Config::pushback_port); }, 65535},
      {"push-back port 65536", [&] { return variable("QUORVEX_PUSHBACK_PORT", "65536", &qz::Config::pushback_port); }, 19998},
  };
  // The rows run in order and share one library, so the default port is 65535 from its accepting
  // row onwards.
  for (const auto& c : cases) EXPECT_EQ(c.got(), c.want) << c.what;
  // Both lookups fall back to the default port, 65535 by now; had the refused 52-byte name been
  // stored, its port 5 would come back instead.
  EXPECT_EQ(qz::port_for_server(n52.c_str()), qz::port_for_server("10.0.0.8")) << "a refused name is not in the table";
}

TEST_F(Sessions, DefaultPortRefusesWhatTheServerPortRefuses) {
  fake::FakeAppliance dev;
  ASSERT_EQ(qzclient_qvxsetConnectPort(dev.port()), 0);
  // 70000 would wrap to 4464: refused, and the default stays.
  EXPECT_EQ(qzclient_qvxsetConnectPort(70000), -12);
  EXPECT_EQ(qzclient_qvxsetConnectPort(-1), -12);
  dev.on(1, {Expect(be(1).str("a").str("b")), Send(be(0).str("t"))});
  // No port is set for this host, so the login reaches the appliance only if both refused calls
  // left the default port as it was.
  EXPECT_EQ(qzclient_alllogin("127.0.0.1", "a", "b"), 0);
}

TEST_F(Sessions, ConnectionFailuresGiveMinus101) {
  const auto refusing = fixtures::BoundPort::Refusing();
  fake::FakeAppliance silent;
  // The appliance reads the request and then stays quiet for 3 s, which must be longer than the
  // library's receive time-out for that time-out to be what ends the login.
  silent.on(1, {Drain(), Silence(3000)});
  const struct {
    const char* what;
    const char* host;
    int port;                 // set for the host first; 0 leaves the table
    const char* socketError;  // the calling thread's socket error afterwards; null not looked at
  } cases[] = {
      {"refused", "127.0.0.1", refusing.port(), qz::winsock_error_text(10061)},
      {"unknown host", "no-such-host.invalid", 0, nullptr},  // the resolver's error is the machine's
      {"the receive time-out passes", "127.0.0.1", silent.port(), qz::winsock_error_text(10060)},
  };
  for (const auto& c : cases) {
    // The first and third rows use the same host, so the third relies on its port replacing the
    // refusing one in the table.
    if (c.port) qzclient_setServerPort(c.host, c.port);
    EXPECT_EQ(qzclient_alllogin(c.host, "a", "b"), -1) << c.what;
    EXPECT_EQ(qzclient_getLastError(), -101) << c.what;
    if (c.socketError) {
      EXPECT_STREQ(qz::last_socket_error_text(), c.socketError) << c.what;
    }
  }
}

TEST_F(Sessions, LogoutInvalidatesAndTheIdResolvesUntilThePollRound) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  // A poll round would remove the logged-out session, and the second logout would then get its -10
  // from the library without a request being sent.
  qzclient_setAlarmInterval(1000);  // no poll round during the test
  dev.on(2, {Expect(head(2)), Send(be(5))});
  dev.on(2, {Expect(head(2)), Send(be(-10))});
  // The result is the device's status as it stands, here 5, not a plain success value.
  EXPECT_EQ(qzclient_logout(id), 5);
  EXPECT_EQ(qzclient_logout(id), -10);  // still resolves, the server says -10 again
  EXPECT_TRUE(dev.wait_for(2, 2, std::chrono::seconds(5)));
  // The same -10 as above, but from the library's own lookup; the count of 2 below is what tells
  // the two apart.
  EXPECT_EQ(qzclient_logout(99), -10);
  EXPECT_EQ(dev.count(2), 2);  // nothing sent for an unknown id
}

TEST_F(Sessions, RejectedTokenMarksTheSessionAndThePollThreadFreesIt) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  dev.on(305, {Expect(head(305)), Send(be(-10))});
  dev.on(257, {Expect(head(257)), Send(be(-10))});
  char version[QZ_SERVER_VERSION_MAX] = {};
  // A status of -10 is passed on to the caller and marks the session as rejected, unlike the other
  // statuses tried in ServerVersionIsBoundedByTheLibrary, which are not reported.
  EXPECT_EQ(qzclient_getServerVersion(id, version), -10);
  // The next poll round removes it; from then on nothing is sent for the id.
  qzclient_setAlarmInterval(1);
  // Waits at most 200 times 10 ms, about 2 s, and stops as soon as the id no longer resolves.
  for (int i = 0; i < 200 && GetNvrUserSession(id) != -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(GetNvrUserSession(id), -1);
  // The probe ignores the device's reply, so this -10 can only come from the lookup of the id; the
  // zero count below confirms that no request went out.
  EXPECT_EQ(qzclient_test(id), -10);
  EXPECT_EQ(dev.count(305), 0);
}

// Sessions are told apart by token and server together: two appliances that hand out the same
// token are both polled, and a refusal by one ends only its own session.
TEST_F(Sessions, TheSameTokenOnTwoAppliancesNamesTwoSessions) {
  // Two loopback addresses make two servers, and the shared token "same" leaves the address as the
  // only difference between the sessions.
  fake::FakeAppliance first("127.0.0.2"), second("127.0.0.3");
  const int a = login(first, "same");
  const int b = login(second, "same");
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  qzclient_setAlarmInterval(1);
  EXPECT_TRUE(first.wait_for(0, 1, std::chrono::seconds(10))) << "the first appliance is polled";
  EXPECT_TRUE(second.wait_for(0, 1, std::chrono::seconds(10))) << "the second appliance is polled";
  second.on(257, {Expect(head(257, "same")), Send(be(-10))});
  char version[QZ_SERVER_VERSION_MAX] = {};
  EXPECT_EQ(qzclient_getServerVersion(b, version), -10);
  for (int i = 0; i < 500 && GetNvrUserSession(b) != -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(GetNvrUserSession(b), -1) << "the refused session ends";
  EXPECT_EQ(GetNvrUserSession(a), 1) << "the other appliance's session stays";
  // The count is taken once the refused session is gone, so one more poll after it proves that
  // polling of the first appliance outlived the removal.
  const int polled = first.count(0);
  EXPECT_TRUE(first.wait_for(0, polled + 1, std::chrono::seconds(10))) << "and is still polled";
}

TEST_F(Sessions, FlagsAndSmallExports) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  // The result tells the state before the call: -1 when keep-session was on, 0 when it was already
  // off.
  EXPECT_EQ(qzclient_EnableKeepSession(id, 0), -1);  // was on
  EXPECT_EQ(qzclient_EnableKeepSession(id, 0), 0);
  EXPECT_EQ(qzclient_EnableFirstCall(id, 0), 0);
  EXPECT_EQ(qzclient_EnableFirstCall(42, 0), -10);
  EXPECT_EQ(qzclient_setAlarmInterval(0), -12);
  EXPECT_EQ(qzclient_getMajorVersion(), 1);
  EXPECT_EQ(qzclient_getMinorVersion(), 0);
  // Exactly large enough: the version text has 15 characters and its terminating zero is the
  // sixteenth byte.
  char v[16];
  EXPECT_EQ(qzclient_getClientVersion(v), 0);
  EXPECT_STREQ(v, "KeldSDKC-v3.1.6");
  EXPECT_EQ(qzclient_getClientVersion(nullptr), -1);
  EXPECT_EQ(qzclient_setAlarmCallBack(42, nullptr), -10);
  // A null callback is accepted for a session that exists; the -10 above is for the unknown id,
  // not for the null.
  EXPECT_EQ(qzclient_setNvrAlarmCallBack(id, nullptr, 3), 0);
}

TEST_F(Sessions, ServerVersionIsBoundedByTheLibrary) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  dev.on(257, {Expect(head(257)), Send(be(0).str(std::string(500, 'v')))});
  dev.on(257, {Expect(head(257)), Send(be(0).i32(-7))});
  // Two of these equal codes the library itself returns for failures, -12 and -101, so a device
  // status that leaked into the result would look like a failed call.
  const int statuses[] = {-12, -101, 3};
  for (int status : statuses) dev.on(257, {Expect(head(257)), Send(be(status).str("v2"))});
  // The 8 bytes past the maximum are a guard: they are filled with '#' and must still hold it
  // after a 500-byte version arrives.
  char buf[QZ_SERVER_VERSION_MAX + 8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(qzclient_getServerVersion(id, buf), 0);
  // A version that is cut fills the buffer to its last byte and leaves no terminating zero, so it
  // is compared by length.
  EXPECT_EQ(std::string(buf, QZ_SERVER_VERSION_MAX), std::string(QZ_SERVER_VERSION_MAX, 'v'));
  EXPECT_EQ(std::string(buf + QZ_SERVER_VERSION_MAX, 8), std::string(8, '#'));
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(qzclient_getServerVersion(id, buf), 0);  // negative length writes nothing
  EXPECT_EQ(buf[0], '#');
  // The device's status is not the result: 0 once the exchange took place.
  for (int status : statuses) {
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(qzclient_getServerVersion(id, buf), 0) << status;
    EXPECT_EQ(std::string(buf, 2), "v2");
  }
  EXPECT_EQ(qzclient_getServerVersion(id, nullptr), -1);
}

TEST_F(Sessions, TestProbeIgnoresItsReply) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  dev.on(305, {Expect(head(305)), Send(be(-44))});
  EXPECT_EQ(qzclient_test(id), 0);
  EXPECT_EQ(qzclient_test(id + 1), -10);
}

TEST_F(Sessions, RecvFileOnACallersSocket) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const std::string path = ::testing::TempDir() + "/recvfile.bin";
  std::remove(path.c_str());
  std::thread peer([&] {
    Bytes b;
    // Announces 1000 bytes but sends 600 and closes. The call returns the announced 1000 while the
    // file holds 600, so the result alone does not tell a caller that the file is whole.
    b.i32(1000).zeros(600);
    ::send(sv[1], b.v.data(), b.v.size(), MSG_NOSIGNAL);
    ::close(sv[1]);
  });
  EXPECT_EQ(qzclient_recvFile(sv[0], path.c_str()), 1000);  // the announced size, also when cut short
  peer.join();
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(std::ftell(f), 600);
  std::fclose(f);
  // The socket stays the caller's.
  EXPECT_EQ(::close(sv[0]), 0);
}

TEST_F(Sessions, RecvFileKeepsTheCallersReceiveTimeOut) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // 200 000 microseconds, or 200 ms. The peer's end stays open until after the call, so only this
  // time-out can end the wait for the 90 bytes that do not come.
  timeval tv{0, 200000};
  ::setsockopt(sv[0], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  Bytes b;
  b.i32(100).zeros(10);  // then silence
  ::send(sv[1], b.v.data(), b.v.size(), MSG_NOSIGNAL);
  const std::string path = ::testing::TempDir() + "/recvfile_timeout.bin";
  EXPECT_EQ(qzclient_recvFile(sv[0], path.c_str()), 100);  // returns after the caller's 200 ms
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST_F(Sessions, RecvFileStoresSmallFilesWhole) {
  const struct {
    int32_t size;
    const char* bytes;
    bool file;  // a size below 1 makes no file
  } cases[] = {{0, "", false}, {1, "x", true}, {2, "xy", true}};
  for (const auto& c : cases) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const std::string path = ::testing::TempDir() + "/recvfile_small.bin";
    // The rows share one path, so a file left by an earlier row or run would make the check that
    // size 0 creates none fail.
    std::remove(path.c_str());
    Bytes b;
    b.i32(c.size).raw(c.bytes);
    ::send(sv[1], b.v.data(), b.v.size(), MSG_NOSIGNAL);
    ::close(sv[1]);
    EXPECT_EQ(qzclient_recvFile(sv[0], path.c_str()), c.size);
    ::close(sv[0]);
    EXPECT_EQ(::access(path.c_str(), F_OK) == 0, c.file) << c.size;
    if (!c.file) continue;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    char got[8] = {};
    // Asks for 8 bytes and must get exactly the announced size, so extra bytes in the file would
    // show as well as missing ones; the zeroed buffer ends the text for the comparison below.
    EXPECT_EQ(std::fread(got, 1, sizeof got, f), static_cast<size_t>(c.size));
    std::fclose(f);
    EXPECT_EQ(std::string(got), c.bytes);
  }
}

}  // namespace
}  // namespace qztest
