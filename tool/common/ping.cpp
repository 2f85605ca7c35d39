#include "common/ping.h"

namespace tessaly {
namespace {

constexpr const char* kReplyWaitSeconds = "4";  // as long as the Windows ping waits for one echo
constexpr std::chrono::milliseconds kProbeLimit{10000};

}  // namespace

EPingAnswer ProbeHost(const std::string& address, IProcessRunner& runner) {
  // Only a checked address reaches the command line, so no text can become an option.
  if (!IsIpv4Address(address)) return EPingAnswer::CannotTell;
  SProcessRequest request;
  request.program = "ping";
  request.args = {"-c", "1", "-W", kReplyWaitSeconds, address};
  request.timeout = kProbeLimit;
  request.output_limit = 1024;
  const SProcessResult result = runner.Run(request);
  if (result.outcome != EProcessOutcome::Exited) return EPingAnswer::CannotTell;
  if (result.exit_code == 0) return EPingAnswer::Answered;
  if (result.exit_code == 1) return EPingAnswer::NoAnswer;
  return EPingAnswer::CannotTell;
}

bool PingHost(const std::string& address, IProcessRunner& runner) {
  return ProbeHost(address, runner) != EPingAnswer::NoAnswer;
}

bool PingHost(const std::string& address) { return PingHost(address, DefaultProcessRunner()); }

}  // namespace tessaly
