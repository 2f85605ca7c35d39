// The time records that cross the interface and the wire: six int32 in calendar order, local time.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "export.h"
#include "time_records.h"

namespace qz {

namespace {

// std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
void from_tm(const std::tm& tm, qztime* r) {
  r->year = tm.tm_year + 1900;
  r->month = tm.tm_mon + 1;
  r->day = tm.tm_mday;
  r->hour = tm.tm_hour;
  r->minute = tm.tm_min;
  r->second = tm.tm_sec;
}

// Decimal value of the digits at the start of s[0..n), stopping at the first non-digit.
int leading_number(const char* s, int n) {
  int v = 0;
  for (int i = 0; i < n && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// The exports return pointers to these, so a caller must not free the result and must copy it
// before the next call of the same function.
qztime g_long2qztime;
char g_qztime2str[64];
qztime g_str2qztime;

}  // namespace

qztime* now_qztime(qztime* r) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  from_tm(tm, r);
  return r;
}

}  // namespace qz

using namespace qz;

QZ_EXPORT qztime* long2qztime(int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // localtime_r fails when the year does not fit its field; the result is then all zero.
  if (localtime_r(&tt, &tm)) from_tm(tm, &g_long2qztime);
  else g_long2qztime = qztime{};
  return &g_long2qztime;
}

QZ_EXPORT int64_t qztime2long(const qztime* r) {
  // An all-zero record, as long2qztime and str2qztime give for input they cannot convert, becomes
  // 0.
  if (!r || r->year == 0 || r->month == 0 || r->day == 0) return 0;
  std::tm tm{};
  tm.tm_year = r->year - 1900;
  tm.tm_mon = r->month - 1;
  tm.tm_mday = r->day;
  tm.tm_hour = r->hour;
  tm.tm_min = r->minute;
  tm.tm_sec = r->second;
  tm.tm_isdst = 0;
  return static_cast<int64_t>(std::mktime(&tm));
}

QZ_EXPORT char* qztime2str(const qztime* r) {
  if (!r) {
    g_qztime2str[0] = '\0';
    return g_qztime2str;
  }
  snprintf(g_qztime2str, sizeof g_qztime2str, "%4.4d年%2.2d月%2.2d日 %2.2d:%2.2d:%2.2d", r->year, r->month, r->day,
           r->hour, r->minute, r->second);
  return g_qztime2str;
}

// Reads month, day, hour, minute, year and optional seconds: "031509262024.30" is 15 March 2024,
// 09:26:30. Another length gives an all-zero record; the ranges are not checked.
QZ_EXPORT qztime* str2qztime(const char* s) {
  g_str2qztime = qztime{};
  if (!s) return &g_str2qztime;
  const size_t n = std::strlen(s);
  if (n < 12 || n > 15) return &g_str2qztime;
  g_str2qztime.month = leading_number(s, 2);
  g_str2qztime.day = leading_number(s + 2, 2);
  g_str2qztime.hour = leading_number(s + 4, 2);
  g_str2qztime.minute = leading_number(s + 6, 2);
  g_str2qztime.year = leading_number(s + 8, 4);
  // Digits are taken as a whole number, so ".5" means 5 seconds; a lone point gives 0.
  if (n > 12 && s[12] == '.') g_str2qztime.second = leading_number(s + 13, 2);
  return &g_str2qztime;
}

QZ_EXPORT int getqztimeinterval(qztime first, qztime second) {
  // Seconds from first to second, negative when second is earlier: a difference of -10 passes
  // through uint32_t as 4294967286 and comes back as -10.
  return static_cast<int>(static_cast<uint32_t>(qztime2long(&second) - qztime2long(&first)));
}
