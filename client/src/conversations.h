// The hand-written exchanges of the catalogues, socket-free: each sends its request (head
// included) through `out` and reads its reply from `in`, as the engine's rows do. The exports
// check their own arguments and frame these with engine::run_talk; tests and the reply fuzz
// target feed them from memory.
#pragma once

#include <cstdint>
#include <span>

#include "engine.h"
#include "sessions.h"

namespace qz {

using engine::Outcome;

// System catalogue.
// Command 30: the name, the framed file, then the device's verdict into *verdict (untouched on
// every failure). 0 once the whole verdict arrived; -16; -101 (no status, no verdict or a cut
// one); -10.
Outcome upload_talk(const char* token, const char* name, const char* path, int* verdict, ByteSource& in, ByteSink& out);
// Commands 49 and 50: the result word, then the data when it is 0. The result is what the
// export leaves in the last-error word (0 when the data was read).
Outcome sys_id_talk(const char* token, char (&id)[kTextMax + 1], ByteSource& in, ByteSink& out);
Outcome time_talk(const char* token, qztime& time, ByteSource& in, ByteSink& out);

// Set-up catalogue; the controller queries' `size` has been checked to be above 0.
Outcome product_name_talk(const char* token, char* name, int size, ByteSource& in, ByteSink& out);
Outcome other_info_talk(const char* token, const char* key, char* text, int size, ByteSource& in, ByteSink& out);
Outcome other_info_ex_talk(const char* token, char* text, int size, ByteSource& in, ByteSink& out);

// Sessions catalogue.
// Any status read ends the session (rejected is set), whatever its value.
Outcome logout_talk(const char* token, ByteSource& in, ByteSink& out);
// Reads one word and ignores it: 0.
Outcome probe_talk(const char* token, ByteSource& in, ByteSink& out);

// Push-back receiver: the request (head and `fields`), whose status decides whether a push is
// awaited; then one pushed connection: 1 when its word is not 0 (the device may connect again),
// else 0 once the whole file was stored (recv_whole_file), -101 when the transfer was cut short or
// announced a size below 0, -16 when it could not be stored; `transfer` (when given) gets the
// file transfer's own result.
Outcome push_request_talk(int32_t cmd, std::span<const int32_t> fields, const char* token, ByteSource& in, ByteSink& out);
int push_receive_talk(ByteSource& in, const char* path, int* transfer = nullptr);

}  // namespace qz
