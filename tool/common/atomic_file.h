// Replaces a file whole: written beside it under a temporary name, then renamed over it, so a
// reader never sees half a file and a failed write leaves the old one.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace tessaly {

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace tessaly
