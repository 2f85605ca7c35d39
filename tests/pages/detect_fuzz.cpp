// Arbitrary bytes as a detection result reply, cut or whole: the reader never fails, and only a
// whole reply can read as sound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pages/detect_result.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool cut = data[0] & 1;
  // The device layer hands the reply on as a terminated text.
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  const SDetectReading r = ReadDetectResult("10.0.0.1", reply.c_str(), cut);
  if (!r.answered || r.line.rfind("10.0.0.1:", 0) != 0) std::abort();
  if (r.sound && (cut || !r.finished)) std::abort();
  if (r.finished != (r.progress == 100)) std::abort();
  return 0;
}
