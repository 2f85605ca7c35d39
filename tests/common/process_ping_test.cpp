#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/ping.h"
#include "common/process_runner.h"

namespace {

using tessaly::EPingAnswer;
using tessaly::EProcessOutcome;
using tessaly::SProcessRequest;
using tessaly::SProcessResult;
using Clock = std::chrono::steady_clock;

SProcessResult RunNow(std::string program, std::vector<std::string> args, std::chrono::milliseconds timeout,
                      size_t limit = 1024) {
  SProcessRequest r;
  r.program = std::move(program);
  r.args = std::move(args);
  r.timeout = timeout;
  r.output_limit = limit;
  return tessaly::CPosixProcessRunner().Run(r);
}

TEST(ProcessRunner, ExitCodesOutputAndLiteralArguments) {
  const auto ten_s = std::chrono::seconds(10);
  SProcessResult r = RunNow("/bin/echo", {"a b", ";", "$(x)", "*"}, ten_s);
  EXPECT_EQ(r.outcome, EProcessOutcome::Exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "a b ; $(x) *\n");

  r = RunNow("sh", {"-c", "echo out; echo err >&2; exit 3"}, ten_s);
  EXPECT_EQ(r.outcome, EProcessOutcome::Exited);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.output, "out\nerr\n");

  r = RunNow("head", {"-c", "100000", "/dev/zero"}, ten_s, 10);
  EXPECT_EQ(r.outcome, EProcessOutcome::Exited);
  EXPECT_EQ(r.output.size(), 10u);

  r = RunNow("sh", {"-c", "kill -9 $$"}, ten_s);
  EXPECT_EQ(r.outcome, EProcessOutcome::Signalled);

  for (const char* missing : {"/no/such/program", "tessaly-no-such-program"})
    EXPECT_EQ(RunNow(missing, {}, ten_s).outcome, EProcessOutcome::StartFailed) << missing;
}

TEST(ProcessRunner, TimeOutKillsAndAnOrphanDoesNotHoldTheWait) {
  auto start = Clock::now();
  SProcessResult r = RunNow("sh", {"-c", "sleep 30 & sleep 30"}, std::chrono::milliseconds(200));
  EXPECT_EQ(r.outcome, EProcessOutcome::TimedOut);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

  start = Clock::now();
  r = RunNow("sh", {"-c", "sleep 3 & echo done"}, std::chrono::seconds(20));
  EXPECT_EQ(r.outcome, EProcessOutcome::Exited);
  EXPECT_EQ(r.output, "done\n");
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
}

TEST(ProcessRunner, LaunchReturnsAtOnce) {
  tessaly::CPosixProcessRunner runner;
  EXPECT_TRUE(runner.Launch("true", {}, nullptr));
  EXPECT_FALSE(runner.Launch("/no/such/program", {}, nullptr));
}

class CFakeRunner final : public tessaly::IProcessRunner {
 public:
  explicit CFakeRunner(SProcessResult result) : m_result(std::move(result)) {}
  SProcessResult Run(const SProcessRequest& request) override {
    m_requests.push_back(request);
    return m_result;
  }
  bool Launch(const std::string&, const std::vector<std::string>&, tessaly::CChildScope*) override { return false; }
  std::vector<SProcessRequest> m_requests;

 private:
  SProcessResult m_result;
};

TEST(PingHost, ExitCodeIsTheAnswer) {
  const struct {
    EProcessOutcome outcome;
    int exit_code;
    EPingAnswer answer;
  } cases[] = {
      {EProcessOutcome::Exited, 0, EPingAnswer::Answered},
      {EProcessOutcome::Exited, 1, EPingAnswer::NoAnswer},
      {EProcessOutcome::Exited, 2, EPingAnswer::CannotTell},
      {EProcessOutcome::TimedOut, -1, EPingAnswer::CannotTell},
      {EProcessOutcome::StartFailed, -1, EPingAnswer::CannotTell},
      {EProcessOutcome::Signalled, -1, EPingAnswer::CannotTell},
  };
  for (const auto& c : cases) {
    CFakeRunner runner({c.outcome, c.exit_code, ""});
    EXPECT_EQ(tessaly::ProbeHost("192.168.1.20", runner), c.answer) << c.exit_code;
    EXPECT_EQ(tessaly::PingHost("192.168.1.20", runner), c.answer != EPingAnswer::NoAnswer);
    ASSERT_EQ(runner.m_requests.size(), 2u);
    EXPECT_EQ(runner.m_requests[0].program, "ping");
    EXPECT_EQ(runner.m_requests[0].args, (std::vector<std::string>{"-c", "1", "-W", "4", "192.168.1.20"}));
    EXPECT_EQ(runner.m_requests[0].timeout, std::chrono::milliseconds(10000));
  }
}

TEST(PingHost, OnlyDottedIpv4AddressesReachPing) {
  for (const char* bad : {"", "-f", "1.2.3", "1.2.3.4 -f", "1.2.3.4;reboot", "256.1.1.1", "01.2.3.4", "::1",
                          "localhost", "1.2.3.4.5"}) {
    CFakeRunner runner({EProcessOutcome::Exited, 1, ""});
    EXPECT_TRUE(tessaly::PingHost(bad, runner)) << bad;
    EXPECT_TRUE(runner.m_requests.empty()) << bad;
  }
}

TEST(Ipv4Text, OnlyFourDecimalFieldsUpTo255) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"192.168.1.10", true}, {"0.0.0.0", true},       {"255.255.255.255", true}, {"010.1.1.1", false},
      {"256.1.1.1", false},   {"1.2.3", false},        {"1.2.3.4.5", false},      {"1.2.3.4 ", false},
      {" 1.2.3.4", false},    {"1..3.4", false},       {"a.b.c.d", false},        {"", false},
      {"1.2.3.-4", false},    {"1.2.3.4;rm", false},   {"0001.2.3.4", false},     {"1.2.3.4/24", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tessaly::IsIpv4Address(c.text), c.ok) << c.text;
  const auto fields = tessaly::ParseDottedIpv4("10.20.30.40");
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ((*fields)[3], 40);
}

TEST(PingHost, LoopbackAnswersTheSystemPing) {
  if (!std::filesystem::exists("/usr/bin/ping") && !std::filesystem::exists("/bin/ping"))
    GTEST_SKIP() << "no system ping";
  EXPECT_EQ(tessaly::ProbeHost("127.0.0.1", tessaly::DefaultProcessRunner()), EPingAnswer::Answered);
}

}  // namespace
