/*
 * Checks how child processes are started, captured and ended, and how a ping's exit code becomes
 * an answer. The runner tests start real programs and judge them by outcome, output and elapsed
 * time. The ending test adds a scope and a shell helper that writes its id to a file, so that it
 * is ended only once it is known to be ready. The ping tests use a fake runner that returns a
 * fixed result and keeps the requests; the last one pings the loopback address for real.
 */
#include <chrono>
#include <optional>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "common/temp_folder.h"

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
  // The arguments must reach echo untouched. With a shell in between, the semicolon would end the
  // command, $(x) would run x and the star would list the folder.
  SProcessResult r = RunNow("/bin/echo", {"a b", ";", "$(x)", "*"}, ten_s);
  EXPECT_EQ(r.outcome, EProcessOutcome::Exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "a b ; $(x) *\n");

  // A bare name is found on the search path, and both output streams land in one text, in the
  // order written.
  r = RunNow("sh", {"-c", "echo out; echo err >&2; exit 3"}, ten_s);
  EXPECT_EQ(r.outcome, EProcessOutcome::Exited);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.output, "out\nerr\n");

  // 100000 bytes are more than a Linux pipe holds by default (64 KiB), so the runner must go on
  // reading past its limit of 10: head would otherwise block until the time-out, or die of SIGPIPE
  // if the pipe were closed.
  r = RunNow("head", {"-c", "100000", "/dev/zero"}, ten_s, 10);
  EXPECT_EQ(r.outcome, EProcessOutcome::Exited);
  EXPECT_EQ(r.output.size(), 10u);

  r = RunNow("sh", {"-c", "kill -9 $$"}, ten_s);
  EXPECT_EQ(r.outcome, EProcessOutcome::Signalled);

  // One path and one name to search for: a failed exec must come back as StartFailed, not as an
  // exit code such as a shell's 127.
  for (const char* missing : {"/no/such/program", "tessaly-no-such-program"})
    EXPECT_EQ(RunNow(missing, {}, ten_s).outcome, EProcessOutcome::StartFailed) << missing;
}

TEST(ProcessRunner, TimeOutKillsAndAnOrphanDoesNotHoldTheWait) {
  auto start = Clock::now();
  // Both sleeps inherit the output pipe, so a runner that killed only the shell and then read to
  // end of file would wait 30 s.
  SProcessResult r = RunNow("sh", {"-c", "sleep 30 & sleep 30"}, std::chrono::milliseconds(200));
  EXPECT_EQ(r.outcome, EProcessOutcome::TimedOut);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

  start = Clock::now();
  // The shell exits at once while its orphan holds the pipe open for 3 s. The 2.5 s bound below
  // therefore fails a runner that waits for end of file instead of for the child.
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

// The id a helper wrote once it was ready, or 0.
pid_t ReadyPid(const std::string& file) {
  // Up to 500 looks 10 ms apart, about 5 s. The file is opened anew each time: it may not exist
  // yet, or exist still empty between the shell's redirection and echo's write.
  for (int tries = 0; tries < 500; ++tries) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    ::usleep(10000);
  }
  return 0;
}

// Ending a helper asks it first, so that it can remove what it left half made, and kills it
// when it will not go; whether its time passed or its scope ended, it is reaped. One started into
// a scope whose end has begun is killed at once: no later kill would reach it.
TEST(ProcessRunner, EndingAsksFirstThenKills) {
  enum class EHow { TimeOut, ScopeEndsRun, ScopeEndsLaunch, LaunchAfterEndBegan, RunAfterEndBegan };
  const struct {
    const char* name;
    EHow how;
    bool tidies;  // false: the helper ignores the request to end
    EProcessOutcome outcome;
  } cases[] = {
      {"time-out, tidies", EHow::TimeOut, true, EProcessOutcome::TimedOut},
      {"time-out, stays", EHow::TimeOut, false, EProcessOutcome::TimedOut},
      {"scope ends a run, tidies", EHow::ScopeEndsRun, true, EProcessOutcome::Ended},
      {"scope ends a run, stays", EHow::ScopeEndsRun, false, EProcessOutcome::Ended},
      {"scope ends a launch, tidies", EHow::ScopeEndsLaunch, true, EProcessOutcome::Ended},
      {"scope ends a launch, stays", EHow::ScopeEndsLaunch, false, EProcessOutcome::Ended},
      {"launched after the end began", EHow::LaunchAfterEndBegan, false, EProcessOutcome::Ended},
      {"run after the end began", EHow::RunAfterEndBegan, false, EProcessOutcome::Ended},
  };
  CTempFolder tmp;
  // The trap is set before the id is written, so a helper whose id can be read already handles
  // TERM. A shell runs a trap only after its foreground command ends, hence the short sleeps, well
  // inside the 300 ms grace. 600 of them make about 30 s, after which a forgotten helper ends by
  // itself.
  const std::string helper = tmp.Write("helper", R"(#!/bin/sh
if [ "$2" = tidies ]; then trap 'rm -rf "$1"; exit 143' TERM; else trap '' TERM; fi
mkdir -p "$1"
echo $$ > "$1.pid"
i=0; while [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done
)");
  std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
  const auto grace = std::chrono::milliseconds(300);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A number for each row keeps its folder and id file apart, so no row reads the id an earlier
    // helper left.
    const std::string part = tmp.Join("dev" + std::to_string(++n) + ".part-AbC123");
    const std::vector<std::string> args = {part, c.tidies ? "tidies" : "stays"};
    tessaly::CPosixProcessRunner runner;
    tessaly::CChildScope scope(grace);
    SProcessRequest request;
    request.program = helper;
    request.args = args;
    // Longer than the row's end takes, so that its outcome tells what ended the helper.
    request.timeout = c.how == EHow::ScopeEndsRun ? std::chrono::seconds(60) : std::chrono::milliseconds(1000);
    request.end_grace = grace;
    request.scope = &scope;
    const auto t0 = Clock::now();
    std::optional<SProcessResult> result;
    // The end begins while the scope is still empty, so its deadline can be the present moment;
    // the helper is started into it afterwards.
    if (c.how == EHow::LaunchAfterEndBegan || c.how == EHow::RunAfterEndBegan) {
      EXPECT_TRUE(scope.EndBy(t0));
    }
    if (c.how == EHow::TimeOut || c.how == EHow::RunAfterEndBegan) {
      result = runner.Run(request);
    } else if (c.how == EHow::ScopeEndsRun) {
      // Run blocks until the helper is gone, so it needs a thread of its own. The result is read
      // only after the join, and readiness is judged there too: leaving the test early with a
      // joinable thread would terminate the process.
      std::thread run([&] { result = runner.Run(request); });
      const bool ready = ReadyPid(part + ".pid") != 0;
      EXPECT_TRUE(scope.EndBy(Clock::now() + std::chrono::seconds(20)));
      run.join();
      EXPECT_TRUE(ready);
    } else {
      const auto child = runner.Launch(helper, args, &scope);
      ASSERT_TRUE(child);
      if (c.how == EHow::ScopeEndsLaunch) {
        EXPECT_NE(ReadyPid(part + ".pid"), 0);
        EXPECT_TRUE(scope.EndBy(Clock::now() + std::chrono::seconds(20)));
      }
      // Polls for up to 10 s. In the row launched after the end began nothing more is asked of the
      // scope, so the launch itself must bring the result.
      for (int tries = 0; tries < 1000 && !child->Result(); ++tries) ::usleep(10000);
      result = child->Result();
    }
    EXPECT_TRUE(result.has_value());
    if (result) {
      EXPECT_EQ(result->outcome, c.outcome);
    }
    // 20 s is less than the helper's own 30 s and the 60 s time-out, so neither can pass for a
    // proper end.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(20));
    if (c.tidies) {
      EXPECT_FALSE(std::filesystem::exists(part));
    }
    // Reaped, not only signalled: its id is free. A helper the runner failed to end goes here.
    std::ifstream in(part + ".pid");
    pid_t pid = 0;
    // Signal 0 only tests whether the id exists, and it still does for a zombie, so failure here
    // means reaped. A helper killed before it wrote its id leaves nothing to check. The negative
    // id below addresses the process group the helper would lead.
    if (in >> pid && pid > 0 && ::kill(pid, 0) == 0) {
      ADD_FAILURE() << "still running";
      ::kill(-pid, SIGKILL);
    }
  }
}

class CFakeRunner final : public tessaly::IProcessRunner {
 public:
  explicit CFakeRunner(SProcessResult result) : m_result(std::move(result)) {}
  SProcessResult Run(const SProcessRequest& request) override {
    m_requests.push_back(request);
    return m_result;
  }
  std::shared_ptr<tessaly::CLaunchedChild> Launch(const std::string&, const std::vector<std::string>&,
                                                  tessaly::CChildScope*) override {
    return nullptr;
  }
  std::vector<SProcessRequest> m_requests;

 private:
  SProcessResult m_result;
};

TEST(PingHost, ExitCodeIsTheAnswer) {
  // Only exit code 1 means no answer. The -1 rows carry no real exit code, so the outcome has to
  // decide before the code is looked at.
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
    // PingHost is false only for a definite NoAnswer: exit code 2 gives CannotTell, and PingHost
    // still returns true.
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
    // Exit code 1 would make PingHost false, so true together with no recorded request shows that
    // the text was turned down before any process was started.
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
  // Fields keep their written order: index 3 is the last one, 40.
  EXPECT_EQ((*fields)[3], 40);
}

TEST(PingHost, LoopbackAnswersTheSystemPing) {
  if (!std::filesystem::exists("/usr/bin/ping") && !std::filesystem::exists("/bin/ping"))
    GTEST_SKIP() << "no system ping";
  EXPECT_EQ(tessaly::ProbeHost("127.0.0.1", tessaly::DefaultProcessRunner()), EPingAnswer::Answered);
}

}  // namespace
