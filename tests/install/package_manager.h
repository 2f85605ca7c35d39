// The machine's package manager as other programs use it: an install or purge holds dpkg's locks
// while it works, and the package database is half-written meanwhile. The checks that ask it
// wait for such a run to end, and name it when it does not.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace install_test {

// The program holding one of dpkg's locks ("pid 123 (apt-get) holds /var/lib/dpkg/lock"), or
// nothing when none is held or this account cannot tell.
std::optional<std::string> PackageManagerHolder();

// Waits until no program holds dpkg's locks, at most `limit`; the holder when it still works.
std::optional<std::string> WaitForPackageManager(std::chrono::seconds limit);

}  // namespace install_test
