/* The older build's header on its own is enough for a C caller: this file only has to compile
 * as C, with nothing but quorvex86.h included. */
#include <quorvex86.h>

_Static_assert(sizeof(qztime) == 24, "qztime is six int32");
_Static_assert(sizeof(qzclient86_alarm_info) == 108, "alarm info");
_Static_assert(offsetof(qzclient86_alarm_info, time) == 72, "alarm info time");
_Static_assert(offsetof(qzclient86_alarm_info, code) == 96, "alarm info code");
_Static_assert(sizeof(qzclient86_error_slot) == 264, "error slot");
_Static_assert(offsetof(qzclient86_raid_record, link) == 392, "raid link after its 392 bytes");
_Static_assert(sizeof(qzclient86_raid_record) == 392 + sizeof(void*), "raid record");

/* Every kind of declaration is usable: a login, a list getter on its record, a callback. */
static void on_state(int code, qzclient86_alarm_info info, int flag) { (void)code, (void)info, (void)flag; }

int quorvex86_header_check(void);
int quorvex86_header_check(void) {
  qzclient86_raid_record records[2];
  int length = (int)sizeof records;
  const int id = qzclient86_login("127.0.0.1", "user", "password");
  if (id < 0) return qzclient86_getLastError();
  qzclient86_setAlarmCallBack(id, on_state);
  return qzclient86_get_raid(id, records, &length) + qzclient86_setConnectPort(2001);
}
