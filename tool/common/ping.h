// The probe that tells whether an IPv4 address answers, through the system ping.
#pragma once

#include <string>

#include "common/ipv4.h"
#include "common/process_runner.h"

namespace tessaly {

enum class EPingAnswer { Answered, NoAnswer, CannotTell };

// One echo ("ping -c 1 -W 4 <address>", waited for at most 10 s); the exit code is the answer:
// 0 answered, 1 no answer, anything else (or no start, a time-out, a text that is not a dotted
// IPv4 address) cannot tell.
EPingAnswer ProbeHost(const std::string& address, IProcessRunner& runner);
// True when the address answers or the probe cannot tell; false only for no answer.
bool PingHost(const std::string& address, IProcessRunner& runner);
bool PingHost(const std::string& address);

}  // namespace tessaly
