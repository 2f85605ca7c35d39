// The older protocol's own exchanges, for its exports and its tests.
#pragma once

#include <cstdint>
#include <span>

#include <quorvex86.h>

#include "engine.h"
#include "net.h"

namespace qz {

constexpr uint32_t kLegacyNicSize = QZ86_NIC_RECORD_SIZE;

std::span<const engine::Exchange> legacy_rows();

// Upload without a verdict argument: the device's result word is the export's result.
engine::Outcome legacy_upload_talk(const char* token, const char* name, const char* path, ByteSource& in,
                                   ByteSink& out);
// The hot-spare text: after a result of 0, a length (511 at most kept) and its bytes.
engine::Outcome legacy_hotspare_talk(const char* token, char (&text)[512], ByteSource& in, ByteSink& out);

}  // namespace qz
