/*
 * Looks a string id up in a small constant table, first entry to last; without a match the text is
 * empty.
 */
#include "res/texts.h"

#include "res/ids.h"

namespace res {

namespace {
struct StringEntry {
  int id;
  const char* text;
};
constexpr StringEntry kStrings[] = {
    {IDS_ABOUTBOX, "关于 Tessaly(&A)..."},
};
}  // namespace

std::string LoadString(int id) {
  for (const StringEntry& entry : kStrings) {
    if (entry.id == id) return entry.text;
  }
  return {};
}

}  // namespace res
