// Small documents shaped like the XML files of a desktop machine: SVG icons, schemas, Qt
// designer forms and configuration files. They are generated from a fixed seed with integer
// arithmetic only, so that every machine parses the same bytes.
#pragma once

#include <string>
#include <vector>

namespace bench {

// `count` documents of 1 to 16 KiB each, the four kinds in turn.
std::vector<std::string> SmallDocuments(int count);

}  // namespace bench
