// The recorder's configuration records as the engine walks them: one field list per record, in
// wire order, with the shared sub-blocks. The caller's record size is the struct's; the wire form
// leaves out the filler between fields.
#pragma once

#include <quorvex.h>

#include <cstddef>

#include "engine.h"

namespace qz::records {

using namespace qz::engine;

// Seven days of four schedule segments, each segment four single bytes.
inline constexpr Field k_schedule_fields[] = {at_byte(0, 4)};
// Each layout pairs its field list with sizeof the struct, so filler that the list leaves out
// still counts in the size of the caller's record.
inline constexpr Layout k_schedule{k_schedule_fields, sizeof(dvr_schedule_segment)};
// Keeps the repeat count in one place for the records that hold a schedule: 7 * 4 = 28 segments of
// 4 bytes, 112 bytes in all.
constexpr Field at_schedule(uint32_t offset) { return at_block(offset, k_schedule, 7 * 4); }

// One 32-bit integer and four raw bytes, 8 bytes without filler.
inline constexpr Field k_handling_fields[] = {at_i32(offsetof(dvr_alarm_handling, i0)), at_raw(offsetof(dvr_alarm_handling, raw4), 4)};
inline constexpr Layout k_handling{k_handling_fields, sizeof(dvr_alarm_handling)};

// The order of the entries is the order on the wire, so moving one changes the exchange even
// though the struct stays the same. Here 1 + 3 + 4 + 4 gives 12 bytes, without filler.
inline constexpr Field k_stream_fields[] = {
    at_byte(offsetof(dvr_stream_params, byStreamType)),
    at_byte(offsetof(dvr_stream_params, b1), 3),
    at_i32(offsetof(dvr_stream_params, i4)),
    at_i32(offsetof(dvr_stream_params, i8)),
};
inline constexpr Layout k_stream{k_stream_fields, sizeof(dvr_stream_params)};

// 16 + 16 + 4 + 2 + 6 = 44 bytes. The two interfaces of k_net therefore end at 4 + 88 = 92, where
// its next field starts.
inline constexpr Field k_interface_fields[] = {
    at_raw(offsetof(dvr_interface, raw0), 16), at_raw(offsetof(dvr_interface, raw16), 16),
    at_i32(offsetof(dvr_interface, i32)),      at_i16(offsetof(dvr_interface, h36)),
    at_raw(offsetof(dvr_interface, raw38), 6),
};
inline constexpr Layout k_interface{k_interface_fields, sizeof(dvr_interface)};

inline constexpr Field k_record_day_fields[] = {
    at_i16(offsetof(dvr_record_day, h0)), at_byte(offsetof(dvr_record_day, b2)), at_byte(offsetof(dvr_record_day, b3))};
inline constexpr Layout k_record_day{k_record_day_fields, sizeof(dvr_record_day)};

// Wraps a single schedule segment, not a whole week, and adds four bytes of its own, which makes
// 8; k_record repeats the result for the 28 segments.
inline constexpr Field k_record_segment_fields[] = {
    at_block(offsetof(dvr_record_segment, segment), k_schedule),
    at_byte(offsetof(dvr_record_segment, b4)),
    at_raw(offsetof(dvr_record_segment, raw5), 3),
};
inline constexpr Layout k_record_segment{k_record_segment_fields, sizeof(dvr_record_segment)};

// The fields add up to 326 bytes (48, two arrays of 32 integers at 128 bytes each, then 16 and 6),
// while the struct's integers round its size up to 328. The last two bytes are filler and have no
// entry.
inline constexpr Field k_user_fields[] = {
    at_raw(offsetof(dvr_user, raw0), 32),   at_raw(offsetof(dvr_user, raw32), 16),
    at_i32(offsetof(dvr_user, i48), 32),    at_i32(offsetof(dvr_user, i176), 32),
    at_raw(offsetof(dvr_user, raw304), 16), at_raw(offsetof(dvr_user, raw320), 6),
};
// The size matters here because k_user_cfg repeats the block: the second user starts 328 bytes
// after the first in memory, but 326 bytes after it on the wire.
inline constexpr Layout k_user{k_user_fields, sizeof(dvr_user)};

// The handling starts with an integer, so three filler bytes follow b0 in memory. The wire form is
// 1 + 8 + 112 = 121 bytes against 124 in the struct.
inline constexpr Field k_trigger1_fields[] = {
    at_byte(offsetof(dvr_pic_trigger1, b0)),
    at_block(offsetof(dvr_pic_trigger1, handling), k_handling),
    at_schedule(offsetof(dvr_pic_trigger1, schedule)),
};
inline constexpr Layout k_trigger1{k_trigger1_fields, sizeof(dvr_pic_trigger1)};

// Two filler bytes sit between b397 and the handling, which is aligned to offset 400: 534 bytes on
// the wire, 536 in memory.
inline constexpr Field k_trigger2_fields[] = {
    at_raw(offsetof(dvr_pic_trigger2, raw0), 396),
    at_byte(offsetof(dvr_pic_trigger2, b396)),
    at_byte(offsetof(dvr_pic_trigger2, b397)),
    at_block(offsetof(dvr_pic_trigger2, handling), k_handling),
    at_schedule(offsetof(dvr_pic_trigger2, schedule)),
    at_raw(offsetof(dvr_pic_trigger2, raw520), 16),
};
inline constexpr Layout k_trigger2{k_trigger2_fields, sizeof(dvr_pic_trigger2)};

// 4 + 4 * 2 + 8 + 112 = 132 bytes, with no filler.
inline constexpr Field k_trigger3_fields[] = {
    at_i32(offsetof(dvr_pic_trigger3, i0)),
    at_i16(offsetof(dvr_pic_trigger3, h4), 4),
    at_block(offsetof(dvr_pic_trigger3, handling), k_handling),
    at_schedule(offsetof(dvr_pic_trigger3, schedule)),
};
inline constexpr Layout k_trigger3{k_trigger3_fields, sizeof(dvr_pic_trigger3)};

// Uses the three trigger layouts, which must stay defined above it. In memory they start at 52,
// 176 and 712 and end at 844, where i844 follows. With the filler inside the triggers and one byte
// at the end left out, 868 bytes in memory become 862 on the wire.
inline constexpr Field k_pic_fields[] = {
    at_i32(offsetof(dvr_pic_cfg, i0)),
    at_raw(offsetof(dvr_pic_cfg, raw4), 32),
    at_i32(offsetof(dvr_pic_cfg, i36)),
    at_byte(offsetof(dvr_pic_cfg, b40), 4),
    at_i32(offsetof(dvr_pic_cfg, i44)),
    at_i16(offsetof(dvr_pic_cfg, h48)),
    at_i16(offsetof(dvr_pic_cfg, h50)),
    at_block(offsetof(dvr_pic_cfg, trigger1), k_trigger1),
    at_block(offsetof(dvr_pic_cfg, trigger2), k_trigger2),
    at_block(offsetof(dvr_pic_cfg, trigger3), k_trigger3),
    at_i32(offsetof(dvr_pic_cfg, i844)),
    at_i16(offsetof(dvr_pic_cfg, h848), 4),
    at_i32(offsetof(dvr_pic_cfg, i856)),
    at_i16(offsetof(dvr_pic_cfg, h860)),
    at_i16(offsetof(dvr_pic_cfg, h862)),
    at_byte(offsetof(dvr_pic_cfg, b864), 3),
};
inline constexpr Layout k_pic{k_pic_fields, sizeof(dvr_pic_cfg)};

// The same stream layout serves both blocks, at offsets 4 and 16, so a change to k_stream alters
// both.
inline constexpr Field k_compress_fields[] = {
    at_i32(offsetof(dvr_compress_cfg, dwSize)),
    at_block(offsetof(dvr_compress_cfg, struRecordPara), k_stream),
    at_block(offsetof(dvr_compress_cfg, stream16), k_stream),
};
inline constexpr Layout k_compress{k_compress_fields, sizeof(dvr_compress_cfg)};

// raw174 ends at 302 and the next integer sits at 304, so two bytes are skipped there and two more
// after h372: 372 bytes on the wire, 376 in memory. raw110 is four items of 16 bytes, not one of
// 64.
inline constexpr Field k_net_fields[] = {
    at_i32(offsetof(dvr_net_cfg, i0)),
    at_block(offsetof(dvr_net_cfg, interfaces), k_interface, 2),
    at_raw(offsetof(dvr_net_cfg, raw92), 16),
    at_i16(offsetof(dvr_net_cfg, h108)),
    at_raw(offsetof(dvr_net_cfg, raw110), 16, 4),
    at_raw(offsetof(dvr_net_cfg, raw174), 128),
    at_i32(offsetof(dvr_net_cfg, i304)),
    at_raw(offsetof(dvr_net_cfg, raw308), 32),
    at_raw(offsetof(dvr_net_cfg, raw340), 16),
    at_raw(offsetof(dvr_net_cfg, raw356), 16),
    at_i16(offsetof(dvr_net_cfg, h372)),
};
inline constexpr Layout k_net{k_net_fields, sizeof(dvr_net_cfg)};

// The 7 days take 28 bytes and the 28 segments 224, so from offset 8 they reach 260, where i260
// begins.
inline constexpr Field k_record_fields[] = {
    at_i32(offsetof(dvr_record_cfg, i0)),
    at_i32(offsetof(dvr_record_cfg, i4)),
    at_block(offsetof(dvr_record_cfg, days), k_record_day, 7),
    at_block(offsetof(dvr_record_cfg, segments), k_record_segment, 7 * 4),
    at_i32(offsetof(dvr_record_cfg, i260)),
    at_i32(offsetof(dvr_record_cfg, i264)),
};
inline constexpr Layout k_record{k_record_fields, sizeof(dvr_record_cfg)};

// No filler: the schedule runs from 48 to 160, and seven items of 16 bytes bring the record to
// 272.
inline constexpr Field k_alarm_in_fields[] = {
    at_i32(offsetof(dvr_alarm_in_cfg, i0)),
    at_raw(offsetof(dvr_alarm_in_cfg, raw4), 32),
    at_byte(offsetof(dvr_alarm_in_cfg, b36), 2),
    at_raw(offsetof(dvr_alarm_in_cfg, raw38), 2),
    at_block(offsetof(dvr_alarm_in_cfg, handling), k_handling),
    at_schedule(offsetof(dvr_alarm_in_cfg, schedule)),
    at_raw(offsetof(dvr_alarm_in_cfg, raw160), 16, 7),
};
inline constexpr Layout k_alarm_in{k_alarm_in_fields, sizeof(dvr_alarm_in_cfg)};

inline constexpr Field k_alarm_out_fields[] = {
    at_i32(offsetof(dvr_alarm_out_cfg, i0)),
    at_raw(offsetof(dvr_alarm_out_cfg, raw4), 32),
    at_i32(offsetof(dvr_alarm_out_cfg, i36)),
    at_schedule(offsetof(dvr_alarm_out_cfg, schedule)),
};
inline constexpr Layout k_alarm_out{k_alarm_out_fields, sizeof(dvr_alarm_out_cfg)};

// 4 + 16 * 8 = 132 bytes; the 16 must match the length of the handlings array in the struct.
inline constexpr Field k_exception_fields[] = {
    at_i32(offsetof(dvr_exception_cfg, i0)),
    at_block(offsetof(dvr_exception_cfg, handlings), k_handling, 16),
};
inline constexpr Layout k_exception{k_exception_fields, sizeof(dvr_exception_cfg)};

// Sixteen users of 326 bytes after the leading integer make 5220 bytes on the wire, against 5252
// in the caller's struct.
inline constexpr Field k_user_cfg_fields[] = {
    at_i32(offsetof(dvr_user_cfg, i0)),
    at_block(offsetof(dvr_user_cfg, users), k_user, 16),
};
inline constexpr Layout k_user_cfg{k_user_cfg_fields, sizeof(dvr_user_cfg)};

}  // namespace qz::records
