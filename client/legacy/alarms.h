// The older protocol's alarm machinery: each session's alarm states polled and compared, and
// one alarm channel per appliance host read by a thread of its own.
#pragma once

#include <quorvex86.h>

#include <string>

namespace qz::legacy {

// One poll of every valid session (the poll thread's round), and one pass over the open
// channels (the channel thread's round). Tests drive them directly.
void poll_round();
void read_alarm_channels();

// For tests: called by every poll round between its copy of the session list and its pruning.
void set_round_hook(void (*hook)());

// Number of channels in the list, open or not, and the references of the one of `host`
// (-1 when it has none).
int channel_count();
int channel_references(const std::string& host);

}  // namespace qz::legacy
