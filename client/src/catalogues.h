// Every catalogue's rows, for the tests and the fuzz target that walk all of them.
#pragma once

#include <span>
#include <vector>

#include "engine.h"

namespace qz {

std::span<const engine::Exchange> session_rows();
std::span<const engine::Exchange> system_rows();
std::span<const engine::Exchange> setup_rows();
std::span<const engine::Exchange> volume_rows();
std::span<const engine::Exchange> array_rows();
std::span<const engine::Exchange> share_rows();
std::span<const engine::Exchange> nas_user_rows();
std::span<const engine::Exchange> network_rows();
std::span<const engine::Exchange> fc_iscsi_rows();
std::span<const engine::Exchange> monitor_rows();
std::span<const engine::Exchange> recorder_rows();

std::vector<const engine::Exchange*> all_rows();

}  // namespace qz
