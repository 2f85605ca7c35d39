// Taking away a tree an unpack made, however deep the archive made it.
#pragma once

#include <string>

namespace unpack {

// Removes path and, when it is a folder, all below it, never following a link. It holds two
// folders open at most, so a tree deeper than the open-file limit goes too. False when something
// could not be removed (what could is gone); true when nothing is at path.
bool RemoveTree(const std::string& path);

}  // namespace unpack
