/* The public header is plain C: this file only has to compile as C. */
#include <quorvex.h>

#include <stddef.h>

/* Pins sizes and member offsets of the error, alarm and log records at compile time, so a header
   change that moves one of them stops the build. */
_Static_assert(sizeof(qztime) == 24, "qztime is six int32");
_Static_assert(sizeof(qzclient_error_report) == 41072, "error report");
_Static_assert(offsetof(qzclient_error_report, time) == 72, "report time");
_Static_assert(offsetof(qzclient_error_report, records) == 108, "report records");
_Static_assert(offsetof(qzclient_error_report, index) == 41068, "report index");
_Static_assert(offsetof(qzclient_error_block, count) == 72, "block count");
_Static_assert(sizeof(qzclient_error_block) == 76, "block head");
_Static_assert(sizeof(qzclient_error_slot) == 88, "block slot");
_Static_assert(sizeof(qzclient_alarm_message) == 1068, "alarm message");
/* 356 is not a multiple of eight, so the expected 360 holds only where the link has eight-byte
   alignment. */
_Static_assert(offsetof(qzclient_log_record, link) == 360, "log record link after its 356 bytes, aligned");

int quorvex_header_is_c(void) { return (int)sizeof(qzclient_log_record); }
