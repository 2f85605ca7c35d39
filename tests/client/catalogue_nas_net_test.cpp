// NAS accounts, network and block-access exports against the fake appliance: the request bytes
// written out by hand from the catalogue lines, canned replies, expected results and outputs;
// then the properties every row shares, the list getters' buffer handling, and device-sized
// texts and counts that must stay inside the caller's buffers.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalogues.h"
#include "fixtures/bound_port.h"
#include "qz_test.h"
#include "sessions.h"

namespace qztest {
namespace {

// A text padded with zero bytes to a raw field's width.
std::string fit(const std::string& s, size_t n) {
  // Resizing also cuts a text that is longer than the width. Checks use fit with a length one
  // above the text's, as in fit("m1", 3), so that the zero byte after the text is compared too.
  std::string r = s;
  r.resize(n, '\0');
  return r;
}
// Takes exactly n bytes, zeros included, so a comparison does not stop at a terminator and covers
// padding and guard bytes as well.
std::string field(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// The buffer is aligned for pointers because the list records carry a link, and it is sized for
// the longest share-user list plus 64 bytes to watch. The two short texts are writable because the
// grant exports write the device's answer back into them.
struct Out {
  alignas(void*) uint8_t buf[QZ_SHARE_USER_MAX * QZ_SHARE_USER_SIZE + 64];
  int len;
  char a2[16];
  char a3[16];
  // The reference points into buf itself, so a test can both prepare a record for sending and read
  // what an export stored.
  template <class T>
  T& rec(int i = 0) { return reinterpret_cast<T*>(buf)[i]; }
  // Sets the length in bytes, which is what the list getters take, while the wire carries whole
  // records: room for 2 makes len twice the record size, and the request then holds the integer 2.
  template <class T>
  int room(int n) { len = n * static_cast<int>(sizeof(T)); return len; }
};

struct Case {
  const char* name;
  std::function<int(int id, Out& o)> call;
  int32_t cmd;
  Bytes request;  // after the head
  Bytes reply;
  int result;
  // The check takes a mutable Out because rec is not const. Rows without one compare the result
  // and the request alone.
  std::function<void(Out& o)> check = nullptr;
};

// The status is 0 but the result can still be a failure: ok(-2) means that the device accepted the
// command and answered -2, which the export must return unchanged.
Bytes ok(int32_t result) { return be(0).i32(result); }

// In this group the grants (156 to 167) answer with texts before the result, while the list
// getters answer with a result that is also the number of records that follow.
std::vector<Case> nas_user_cases() {
  using U = qzclient_nasuser_record;
  using Q = qzclient_nasquota_record;
  return {
      {"add_nasuser", [](int id, Out&) { return qzclient_add_nasuser(id, "u", "p", 5, "g"); }, 126,
       Bytes().str("u").str("p").i32(5).str("g"), ok(0), 0},
      {"nasuser_change_passwd", [](int id, Out&) { return qzclient_nasuser_change_passwd(id, "u", "old", 1, "new"); }, 127,
       Bytes().str("u").str("old").i32(1).str("new"), ok(-2), -2},
      {"nasuser_change_quota", [](int id, Out&) { return qzclient_nasuser_change_quota(id, "u", "v", 3, 4); }, 128,
       Bytes().str("u").str("v").i32(3).i32(4), ok(0), 0},
      {"nasuser_change_group", [](int id, Out&) { return qzclient_nasuser_change_group(id, "u", "v", 2, "grp"); }, 129,
       Bytes().str("u").str("v").i32(2).str("grp"), ok(0), 0},
      {"delete_nasuser", [](int id, Out&) { return qzclient_delete_nasuser(id, "u"); }, 130, Bytes().str("u"), ok(-3), -3},
      {"add_nasgroup", [](int id, Out&) { return qzclient_add_nasgroup(id, "g", 7); }, 131, Bytes().str("g").i32(7), ok(0), 0},
      {"nasgroup_adduser", [](int id, Out&) { return qzclient_nasgroup_adduser(id, "g", "u", 1); }, 132,
       Bytes().str("g").str("u").i32(1), ok(0), 0},
      {"nasgroup_deleteuser", [](int id, Out&) { return qzclient_nasgroup_deleteuser(id, "g", "u"); }, 133,
       Bytes().str("g").str("u"), ok(0), 0},
      {"nasgroup_getuser sends the capacity before the group",
       [](int id, Out& o) { o.room<U>(2); return qzclient_nasgroup_getuser(id, o.buf, &o.len, "grp"); }, 134,
       Bytes().i32(2).str("grp"), be(0).i32(1).raw(fit("m1", 128)).raw(fit("t1", 128)).i32(42), 1,
       [](Out& o) {
         // This reply has no counted text: two 128-byte fields and an integer fill name, text1 and
         // value. The link must be null because the single record is also the last.
         const U& r = o.rec<U>();
         EXPECT_EQ(field(r.name, 3), fit("m1", 3));
         EXPECT_EQ(field(r.text1, 3), fit("t1", 3));
         EXPECT_EQ(r.value, 42);
         EXPECT_EQ(r.link, nullptr);
       }},
      {"nasgroup_getuser none", [](int id, Out& o) { o.room<U>(1); return qzclient_nasgroup_getuser(id, o.buf, &o.len, "g"); }, 134,
       Bytes().i32(1).str("g"), be(0).i32(0), 0, [](Out& o) { EXPECT_EQ(o.rec<U>().name[0], 0); }},
      {"nasgroup_setquota", [](int id, Out&) { return qzclient_nasgroup_setquota(id, "g", "u", 10, 20); }, 135,
       Bytes().str("g").str("u").i32(10).i32(20), ok(0), 0},
      {"nasgroup_clearuser", [](int id, Out&) { return qzclient_nasgroup_clearuser(id, "g"); }, 136, Bytes().str("g"), ok(0), 0},
      {"rename_nasgroup", [](int id, Out&) { return qzclient_rename_nasgroup(id, "a", "b"); }, 137, Bytes().str("a").str("b"), ok(0), 0},
      {"delete_nasgroup", [](int id, Out&) { return qzclient_delete_nasgroup(id, "g"); }, 138, Bytes().str("g"), ok(1), 1},
      {"get_nasuser", [](int id, Out& o) { o.room<U>(2); return qzclient_get_nasuser(id, o.buf, &o.len); }, 148, Bytes().i32(2),
       be(0).i32(1).raw(fit("bob", 128)).raw(fit("home", 128)).i32(4).raw("abcd"), 1,
       [](Out& o) {
         // The last text is sent as a length and its bytes, and the length is kept in value: 4 for
         // "abcd". The comparison of five bytes shows that a zero follows the text.
         const U& r = o.rec<U>();
         EXPECT_EQ(field(r.name, 4), fit("bob", 4));
         EXPECT_EQ(field(r.text1, 5), fit("home", 5));
         EXPECT_EQ(r.value, 4);
         EXPECT_EQ(field(r.text2, 5), fit("abcd", 5));
       }},
      {"get_nasgroup", [](int id, Out& o) { o.room<U>(2); return qzclient_get_nasgroup(id, o.buf, &o.len); }, 151, Bytes().i32(2),
       be(0).i32(1).raw(fit("staff", 128)).i32(5).raw("fives").i32(7).raw("sevens7"), 1,
       [](Out& o) {
         // The two counted texts land crosswise: the first goes to text2 and the second to text1.
         // Value keeps the length of the second, 7 for "sevens7", and not the 5 of the first.
         const U& r = o.rec<U>();
         EXPECT_EQ(field(r.text2, 6), fit("fives", 6));
         EXPECT_EQ(field(r.text1, 8), fit("sevens7", 8));
         EXPECT_EQ(r.value, 7);
       }},
      {"add_cifsuser texts of 3 and 0 bytes",
       [](int id, Out& o) {
         // The device's text overwrites the caller's without a terminator: the three bytes of
         // "bob" over "alice" leave "bobce", and the text of length 0 leaves "share1" as it was.
         // Both copies must be in place before the call, because the buffers start filled with
         // 0xEE.
         std::strcpy(o.a2, "alice");
         std::strcpy(o.a3, "share1");
         return qzclient_add_cifsuser(id, o.a2, o.a3, "rw");
       },
       156, Bytes().str("alice").str("share1").str("rw"), be(0).str("bob").str("").i32(0), 0,
       [](Out& o) {
         EXPECT_STREQ(o.a2, "bobce");
         EXPECT_STREQ(o.a3, "share1");
       }},
      {"add_nfsipuser", [](int id, Out& o) { std::strcpy(o.a2, "h"); std::strcpy(o.a3, "s"); return qzclient_add_nfsipuser(id, o.a2, o.a3, "x"); },
       157, Bytes().str("h").str("s").str("x"), be(0).str("H").str("S").i32(-4), -4,
       [](Out& o) { EXPECT_STREQ(o.a2, "H"); EXPECT_STREQ(o.a3, "S"); }},
      {"add_ftpuser", [](int id, Out& o) { std::strcpy(o.a2, "u"); std::strcpy(o.a3, "s"); return qzclient_add_ftpuser(id, o.a2, o.a3, "x"); },
       158, Bytes().str("u").str("s").str("x"), be(0).str("u").str("s").i32(0), 0},
      {"add_afpuser", [](int id, Out& o) { std::strcpy(o.a2, "u"); std::strcpy(o.a3, "s"); return qzclient_add_afpuser(id, o.a2, o.a3, "x"); },
       159, Bytes().str("u").str("s").str("x"), be(0).str("u").str("s").i32(0), 0},
      {"add_httpuser", [](int id, Out& o) { std::strcpy(o.a2, "u"); std::strcpy(o.a3, "s"); return qzclient_add_httpuser(id, o.a2, o.a3, "x"); },
       160, Bytes().str("u").str("s").str("x"), be(0).str("u").str("s").i32(0), 0},
      {"add_rsyncuser reads one text", [](int id, Out& o) { std::strcpy(o.a2, "alice"); return qzclient_add_rsyncuser(id, o.a2, "mod"); },
       161, Bytes().str("alice").str("mod"), be(0).str("ALI").i32(2), 2, [](Out& o) { EXPECT_STREQ(o.a2, "ALIce"); }},
      {"delete_cifsuser", [](int id, Out& o) { std::strcpy(o.a2, "u"); std::strcpy(o.a3, "s"); return qzclient_delete_cifsuser(id, o.a2, o.a3, "x"); },
       162, Bytes().str("u").str("s").str("x"), be(0).str("u").str("s").i32(0), 0},
      {"delete_nfsipuser", [](int id, Out& o) { std::strcpy(o.a2, "u"); std::strcpy(o.a3, "s"); return qzclient_delete_nfsipuser(id, o.a2, o.a3, "x"); },
       163, Bytes().str("u").str("s").str("x"), be(0).str("u").str("s").i32(0), 0},
      {"delete_ftpuser", [](int id, Out& o) { std::strcpy(o.a2, "u"); std::strcpy(o.a3, "s"); return qzclient_delete_ftpuser(id, o.a2, o.a3, "x"); },
       164, Bytes().str("u").str("s").str("x"), be(0).str("u").str("s").i32(0), 0},
      {"delete_afpuser", [](int id, Out& o) { std::strcpy(o.a2, "u"); std::strcpy(o.a3, "s"); return qzclient_delete_afpuser(id, o.a2, o.a3, "x"); },
       165, Bytes().str("u").str("s").str("x"), be(0).str("u").str("s").i32(0), 0},
      {"delete_httpuser", [](int id, Out& o) { std::strcpy(o.a2, "u"); std::strcpy(o.a3, "s"); return qzclient_delete_httpuser(id, o.a2, o.a3, "x"); },
       166, Bytes().str("u").str("s").str("x"), be(0).str("u").str("s").i32(0), 0},
      {"delete_rsyncuser", [](int id, Out& o) { std::strcpy(o.a2, "u"); return qzclient_delete_rsyncuser(id, o.a2, "mod"); },
       167, Bytes().str("u").str("mod"), be(0).str("u").i32(0), 0},
      {"grant closed after the status", [](int id, Out& o) { std::strcpy(o.a2, "u"); std::strcpy(o.a3, "s"); return qzclient_add_cifsuser(id, o.a2, o.a3, "x"); },
       156, Bytes().str("u").str("s").str("x"), be(6), 6},
      {"get_cifsuser fills 512 bytes for 2", [](int id, Out& o) { return qzclient_get_cifsuser(id, 3, "sh", o.buf); }, 168,
       Bytes().i32(3).str("sh"), be(0).i32(2).raw(fit("u1", 256)).raw(fit("u2", 256)), 2,
       [](Out& o) {
         // Room for three was asked for and two came, so 2 * 256 = 512 bytes are filled. Byte 512
         // must keep its 0xEE: this getter does not clear the unused room, as the getters that
         // take a length do.
         EXPECT_EQ(field(o.buf, 3), fit("u1", 3));
         EXPECT_EQ(field(o.buf + 256, 3), fit("u2", 3));
         EXPECT_EQ(o.buf[512], 0xEE);
       }},
      {"get_nfsipuser", [](int id, Out& o) { return qzclient_get_nfsipuser(id, 1, "sh", o.buf); }, 169, Bytes().i32(1).str("sh"),
       be(0).i32(1).raw(fit("n", 256)), 1, [](Out& o) { EXPECT_EQ(o.buf[0], 'n'); EXPECT_EQ(o.buf[256], 0xEE); }},
      {"get_ftpuser", [](int id, Out& o) { return qzclient_get_ftpuser(id, 1, "sh", o.buf); }, 170, Bytes().i32(1).str("sh"),
       be(0).i32(0), 0, [](Out& o) { EXPECT_EQ(o.buf[0], 0xEE); }},
      {"get_afpuser", [](int id, Out& o) { return qzclient_get_afpuser(id, 1, "sh", o.buf); }, 171, Bytes().i32(1).str("sh"),
       be(0).i32(-5), -5, [](Out& o) { EXPECT_EQ(o.buf[0], 0xEE); }},
      {"get_httpuser", [](int id, Out& o) { return qzclient_get_httpuser(id, 2, "sh", o.buf); }, 172, Bytes().i32(2).str("sh"),
       be(0).i32(1).raw(fit("h", 256)), 1},
      {"get_rsyncuser", [](int id, Out& o) { return qzclient_get_rsyncuser(id, "mod", o.buf); }, 173, Bytes().str("mod"),
       be(0).i32(1).raw(fit("r", 256)), 1, [](Out& o) { EXPECT_EQ(o.buf[0], 'r'); }},
      {"get_nasquota", [](int id, Out& o) { o.room<Q>(2); return qzclient_get_nasquota(id, o.buf, &o.len, 9); }, 500,
       Bytes().i32(2).i32(9), be(0).i32(1).raw(fit("first", 256)).raw(fit("second", 256)).i32(77), 1,
       [](Out& o) {
         // The wire order is item1, item2, item3, but item1 is not at the start of the record: the
         // list table further down expects its first byte at offset 256. Access by name keeps this
         // check independent of that.
         const Q& r = o.rec<Q>();
         EXPECT_EQ(field(r.item1, 6), fit("first", 6));
         EXPECT_EQ(field(r.item2, 7), fit("second", 7));
         EXPECT_EQ(r.item3, 77);
       }},
  };
}

std::vector<Case> network_cases() {
  using B = qzclient_bond_record;
  using R = qzclient_route_record;
  using N = qzclient_band_reservation_record;
  // The five fields add up to 25 + 20 + 20 + 20 + 32 = 117 bytes, the raw part of a NIC record. It
  // is static because the lambdas use it without capturing it, and they run after this function
  // has returned.
  static const std::string nic_raw = fit("eth0", 25) + fit("10.0.0.5", 20) + fit("255.0.0.0", 20) + fit("10.0.0.1", 20) +
                                     fit("00:11:22:33:44:55", 32);
  return {
      {"turnoff_nic", [](int id, Out&) { return qzclient_turnoff_nic(id, "eth0"); }, 64, Bytes().str("eth0"), ok(0), 0},
      {"turnon_nic", [](int id, Out&) { return qzclient_turnon_nic(id, "eth0"); }, 65, Bytes().str("eth0"), ok(-1), -1},
      {"group_bond", [](int id, Out&) { return qzclient_group_bond(id, "b0"); }, 66, Bytes().str("b0"), ok(0), 0},
      {"group_delete_bond", [](int id, Out&) { return qzclient_group_delete_bond(id, "b0"); }, 67, Bytes().str("b0"), ok(0), 0},
      {"get_bond_info", [](int id, Out& o) { o.room<B>(1); return qzclient_get_bond_info(id, o.buf, &o.len); }, 68, Bytes().i32(1),
       be(0).i32(1).raw(fit("bond0", 25)).raw(fit("eth0 eth1", 256)), 1,
       [](Out& o) {
         // Both texts are compared with one byte more than their length, so each must be followed
         // by a zero. The link must be cleared even though the buffer was full of 0xEE.
         EXPECT_EQ(field(o.rec<B>().item1, 6), fit("bond0", 6));
         EXPECT_EQ(field(o.rec<B>().item2, 10), fit("eth0 eth1", 10));
         EXPECT_EQ(o.rec<B>().link, nullptr);
       }},
      {"get_route puts the second item last", [](int id, Out& o) { o.room<R>(2); return qzclient_get_route(id, o.buf, &o.len); }, 69,
       Bytes().i32(2), be(0).i32(1).raw(fit("eth0", 25)).raw(fit("second", 20)).raw(fit("third", 20)).raw(fit("fourth", 20)), 1,
       [](Out& o) {
         const R& r = o.rec<R>();
         EXPECT_EQ(field(r.item1, 5), fit("eth0", 5));
         // Offsets are used on purpose, to pin the layout: the wire's second item is stored last,
         // at 25 + 20 + 20 = 65, while the third and the fourth go to 25 and 45.
         EXPECT_EQ(field(reinterpret_cast<const uint8_t*>(&r) + 65, 7), fit("second", 7));
         EXPECT_EQ(field(reinterpret_cast<const uint8_t*>(&r) + 25, 6), fit("third", 6));
         EXPECT_EQ(field(reinterpret_cast<const uint8_t*>(&r) + 45, 7), fit("fourth", 7));
       }},
      {"add_bandreservation", [](int id, Out&) { return qzclient_add_bandreservation(id, "x", 1, 2, "y"); }, 70,
       Bytes().str("x").i32(1).i32(2).str("y"), ok(0), 0},
      {"add_route", [](int id, Out&) { return qzclient_add_route(id, "a", "b", "c", "d"); }, 71,
       Bytes().str("a").str("b").str("c").str("d"), ok(0), 0},
      {"close_bw", [](int id, Out&) { return qzclient_close_bw(id); }, 72, {}, ok(0), 0},
      {"delete_bandreservation", [](int id, Out&) { return qzclient_delete_bandreservation(id, "x", 3, 4, "y"); }, 73,
       Bytes().str("x").i32(3).i32(4).str("y"), ok(0), 0},
      {"delete_dns", [](int id, Out&) { return qzclient_delete_dns(id); }, 74, {}, ok(0), 0},
      {"modify_dns", [](int id, Out&) { return qzclient_modify_dns(id, "8.8.8.8", "1.1.1.1"); }, 75,
       Bytes().str("8.8.8.8").str("1.1.1.1"), ok(0), 0},
      {"open_bw", [](int id, Out&) { return qzclient_open_bw(id); }, 76, {}, ok(3), 3},
      {"delete_route", [](int id, Out&) { return qzclient_delete_route(id, "a", "b", "c", "d"); }, 77,
       Bytes().str("a").str("b").str("c").str("d"), ok(0), 0},
      {"get_gateway", [](int id, Out& o) { return qzclient_get_gateway(id, o.buf); }, 78, {},
       ok(0).raw(fit("g1", 20)).raw(fit("g2", 20)).raw(fit("g3", 20)), 0,
       [](Out& o) {
         // The three 20-byte items are joined so that one comparison covers all 60 bytes, padding
         // included.
         EXPECT_EQ(field(o.buf, 20) + field(o.buf + 20, 20) + field(o.buf + 40, 20), fit("g1", 20) + fit("g2", 20) + fit("g3", 20));
         EXPECT_EQ(o.buf[QZ_GATEWAY_SIZE], 0xEE);
       }},
      {"get_gateway failed leaves the area", [](int id, Out& o) { return qzclient_get_gateway(id, o.buf); }, 78, {},
       ok(2).raw(fit("g1", 60)), 2, [](Out& o) { EXPECT_EQ(o.buf[0], 0xEE); }},
      {"modify_nic sends 117 raw bytes and four int32, never the filler",
       [](int id, Out& o) {
         auto& n = o.rec<qzclient_nic_record>();  // the filler keeps the 0xEE of the buffer
         // Copies the 117 raw bytes over the start of the record and leaves the filler before
         // item6 alone. If the export sent the struct as a block, those 0xEE bytes would appear in
         // the request and fail the comparison.
         std::memcpy(&n, nic_raw.data(), nic_raw.size());
         n.item6 = 1;
         n.item7 = -2;
         n.item8 = 3;
         n.item9 = 4;
         return qzclient_modify_nic(id, &n);
       },
       79, Bytes().raw(nic_raw).i32(1).i32(-2).i32(3).i32(4), ok(0), 0},
      {"get_nic", [](int id, Out& o) { return qzclient_get_nic(id, "eth0", &o.rec<qzclient_nic_record>()); }, 80, Bytes().str("eth0"),
       ok(0).raw(nic_raw).i32(9).i32(8).i32(7).i32(6), 0,
       [](Out& o) {
         const auto& n = o.rec<qzclient_nic_record>();
         EXPECT_EQ(field(&n, 117), nic_raw);
         // The three filler bytes at 117 to 119 keep the caller's 0xEE, so the export must store
         // the integers one by one and not clear or overwrite the gap.
         EXPECT_EQ(field(reinterpret_cast<const uint8_t*>(&n) + 117, 3), std::string(3, '\xEE'));
         EXPECT_EQ(n.item6, 9);
         EXPECT_EQ(n.item9, 6);
       }},
      {"get_nic failed leaves the record", [](int id, Out& o) { return qzclient_get_nic(id, "eth1", &o.rec<qzclient_nic_record>()); }, 80,
       Bytes().str("eth1"), ok(-7), -7, [](Out& o) { EXPECT_EQ(o.buf[0], 0xEE); }},
      {"get_band_reservation stores the integers at 20, 56, 24, 60",
       [](int id, Out& o) { o.room<N>(1); return qzclient_get_band_reservation(id, o.buf, &o.len); }, 81, Bytes().i32(1),
       be(0).i32(1).raw(fit("r1", 20)).i32(11).i32(22).i32(33).i32(44).raw(fit("r6", 25)), 1,
       [](Out& o) {
         // The four distinct integers show where each one goes. On the wire they run from item2 to
         // item5, although item3 and item5 lie at 56 and 60, behind item4 at 24.
         const N& r = o.rec<N>();
         EXPECT_EQ(field(r.item1, 3), fit("r1", 3));
         EXPECT_EQ(r.item2, 11);
         EXPECT_EQ(r.item3, 22);
         EXPECT_EQ(r.item4, 33);
         EXPECT_EQ(r.item5, 44);
         EXPECT_EQ(field(r.item6, 3), fit("r6", 3));
       }},
      {"get_nic_worktype", [](int id, Out&) { return qzclient_get_nic_worktype(id); }, 183, {}, ok(2), 2},
      {"set_nic_worktype", [](int id, Out&) { return qzclient_set_nic_worktype(id, 1); }, 184, Bytes().i32(1), ok(0), 0},
  };
}

std::vector<Case> fc_iscsi_cases() {
  using C = qzclient_chap_user_record;
  using I = qzclient_iscsi_client_record;
  using D = qzclient_iscsi_disk_record;
  using F = qzclient_fc_record;
  // Both texts are longer than the request allows: 24 characters are cut to 20 and 30 are cut to
  // 25. They are static so that the pointers the lambdas take stay valid when the rows run later.
  static const std::string a4(24, '4'), a6(30, '6');
  // One client on the wire takes 25 + 20 + 3 * 4 = 57 bytes. The list getter and the lookup by id
  // share it, so both must decode the same layout.
  static const Bytes client = Bytes().raw(fit("iqn.client", 25)).raw(fit("10.0.0.9", 20)).i32(3).i32(4).i32(5);
  return {
      {"add_iscsi_disk", [](int id, Out&) { return qzclient_add_iscsi_disk(id, "a", "b", "c", "d", "e", "f"); }, 51,
       Bytes().str("a").str("b").str("c").str("d").str("e").str("f"), ok(0), 0},
      {"del_iscsi_disk", [](int id, Out&) { return qzclient_del_iscsi_disk(id, "d"); }, 52, Bytes().str("d"), ok(0), 0},
      {"reconnect_iscsi_disk", [](int id, Out&) { return qzclient_reconnect_iscsi_disk(id, "a", "b", "c", "d", "e", ""); }, 53,
       Bytes().str("a").str("b").str("c").str("d").str("e").str(""), ok(-6), -6},
      {"set_iscsi_port", [](int id, Out&) { return qzclient_set_iscsi_port(id, 3260); }, 54, Bytes().i32(3260), ok(0), 0},
      {"add_chap_user", [](int id, Out&) { return qzclient_add_chap_user(id, "u", "p", "q"); }, 55, Bytes().str("u").str("p").str("q"), ok(0), 0},
      {"delete_chap_user", [](int id, Out&) { return qzclient_delete_chap_user(id, "u"); }, 56, Bytes().str("u"), ok(0), 0},
      {"modify_chap_user", [](int id, Out&) { return qzclient_modify_chap_user(id, "u", "p", "q"); }, 57, Bytes().str("u").str("p").str("q"), ok(0), 0},
      {"close_iscsi", [](int id, Out&) { return qzclient_close_iscsi(id, 1, 2); }, 58, Bytes().i32(1).i32(2), ok(0), 0},
      {"open_iscsi cuts its texts and sends a6, a4, a3, a5, a2",
       [](int id, Out&) { return qzclient_open_iscsi(id, 1, 2, a4.c_str(), 5, a6.c_str()); }, 59,
       Bytes().str(std::string(25, '6')).str(std::string(20, '4')).i32(2).i32(5).i32(1), ok(0), 0},
      {"open_iscsi short texts", [](int id, Out&) { return qzclient_open_iscsi(id, 7, 8, "ip", 9, "iqn"); }, 59,
       Bytes().str("iqn").str("ip").i32(8).i32(9).i32(7), ok(0), 0},
      {"get_chap_user", [](int id, Out& o) { o.room<C>(1); return qzclient_get_chap_user(id, o.buf, &o.len); }, 60, Bytes().i32(1),
       be(0).i32(1).raw(fit("chap1", 25)), 1, [](Out& o) { EXPECT_EQ(field(o.rec<C>().item1, 6), fit("chap1", 6)); }},
      {"get_iscsi_client", [](int id, Out& o) { o.room<I>(1); return qzclient_get_iscsi_client(id, o.buf, &o.len); }, 61, Bytes().i32(1),
       be(0).i32(1).raw(client.v.data(), client.v.size()), 1,
       [](Out& o) {
         // The first text belongs to item1, whose first byte the list table further down expects
         // at offset 32 of the record, so the wire bytes can't be copied over the record in one
         // piece.
         const I& r = o.rec<I>();
         EXPECT_EQ(field(r.item1, 11), fit("iqn.client", 11));
         EXPECT_EQ(field(r.item2, 9), fit("10.0.0.9", 9));
         EXPECT_EQ(r.item3, 3);
         EXPECT_EQ(r.item4, 4);
         EXPECT_EQ(r.item5, 5);
       }},
      {"get_iscsi_disk", [](int id, Out& o) { o.room<D>(1); return qzclient_get_iscsi_disk(id, o.buf, &o.len); }, 62, Bytes().i32(1),
       be(0).i32(1).raw(fit("d1", 32)).raw(fit("d2", 20)).raw(fit("d3", 20)).raw(fit("d4", 25)).raw(fit("d5", 10)).raw(fit("d6", 10))
           .raw(fit("d7", 128)).raw(fit("d8", 128)).i32(9), 1,
       [](Out& o) {
         const D& r = o.rec<D>();
         // Each item's text carries its own number, "d1" to "d8", so two items that change places
         // are noticed. The index printed on failure counts from 0.
         const uint8_t* items[] = {r.item1, r.item2, r.item3, r.item4, r.item5, r.item6, r.item7, r.item8};
         for (int i = 0; i < 8; ++i) EXPECT_EQ(field(items[i], 3), fit("d" + std::to_string(i + 1), 3)) << i;
         EXPECT_EQ(r.item9, 9);
         EXPECT_EQ(r.link, nullptr);
       }},
      {"get_iscsi_port", [](int id, Out&) { return qzclient_get_iscsi_port(id); }, 63, {}, ok(3260), 3260},
      {"open_fc sends a3 before a4 and a2", [](int id, Out&) { return qzclient_open_fc(id, 1, 2, "wwn", 5, 6); }, 179,
       Bytes().i32(2).str("wwn").i32(1).i32(5).i32(6), ok(0), 0},
      {"close_fc", [](int id, Out&) { return qzclient_close_fc(id, 1, 2, "wwn"); }, 180, Bytes().i32(1).i32(2).str("wwn"), ok(0), 0},
      {"get_fc", [](int id, Out& o) { o.room<F>(1); return qzclient_get_fc(id, o.buf, &o.len); }, 181, Bytes().i32(1),
       be(0).i32(1).raw(fit("fc1", 17)).i32(10).i32(20).i32(30).i32(40), 1,
       [](Out& o) {
         // The text starts four bytes into the record, although it is the first item on the wire.
         // Reading it by offset fixes that position.
         const F& r = o.rec<F>();
         EXPECT_EQ(field(reinterpret_cast<const uint8_t*>(&r) + 4, 4), fit("fc1", 4));
         EXPECT_EQ(r.item2, 10);
         EXPECT_EQ(r.item3, 20);
         EXPECT_EQ(r.item5, 40);
       }},
      {"validate_chap_user", [](int id, Out&) { return qzclient_validate_chap_user(id, "u", "p"); }, 185, Bytes().str("u").str("p"), ok(1), 1},
      {"get_iscsi_client_byid delivered", [](int id, Out& o) { return qzclient_get_iscsi_client_byid(id, 7, &o.rec<I>()); }, 271,
       Bytes().i32(7), ok(1).raw(client.v.data(), client.v.size()), 1,
       [](Out& o) {
         // A result of 1 means that a client follows in the reply. The link is not on the wire, so
         // the export has to clear it itself, or the caller would find the old bytes of its buffer
         // there.
         const I& r = o.rec<I>();
         EXPECT_EQ(field(r.item1, 11), fit("iqn.client", 11));
         EXPECT_EQ(r.item5, 5);
         EXPECT_EQ(r.link, nullptr);
       }},
      {"get_iscsi_client_byid not found is all zero", [](int id, Out& o) { return qzclient_get_iscsi_client_byid(id, 7, &o.rec<I>()); },
       271, Bytes().i32(7), ok(0), 0,
       [](Out& o) {
         // A result of 0 is followed by no client. The record is still cleared over its full size,
         // link included, so a caller that ignores the result sees empty fields. The byte after
         // the record must not change.
         EXPECT_EQ(field(o.buf, sizeof(I)), std::string(sizeof(I), '\0'));
         EXPECT_EQ(o.buf[sizeof(I)], 0xEE);
       }},
      {"unconnect_iscsi_disk", [](int id, Out&) { return qzclient_unconnect_iscsi_disk(id, "d"); }, 503, Bytes().str("d"), ok(0), 0},
  };
}

// Builds the rows anew on each call. Both table-driven tests walk this list, so a row added to one
// of the three groups is run for success and for the failure paths as well.
std::vector<Case> all_cases() {
  std::vector<Case> all = nas_user_cases();
  for (auto part : {network_cases(), fc_iscsi_cases()}) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class NasNetCatalogue : public Library {
 protected:
  int fresh_login(fake::FakeAppliance& dev) {
    const int id = login(dev);
    qzclient_EnableKeepSession(id, 0);
    return id;
  }
  // The fill covers len, a2 and a3 too, so a row has to set the ones it uses. Out has no
  // constructors or owning members, which is what makes a plain memset valid here. It lives on the
  // heap because of its large buffer.
  static std::unique_ptr<Out> out() {
    auto o = std::make_unique<Out>();
    std::memset(o.get(), 0xEE, sizeof(Out));
    return o;
  }
  // The bytes of the one connection of this command, head included.
  static std::vector<uint8_t> sent(const fake::FakeAppliance& dev, int32_t cmd) {
    // Takes the first connection that carried the command. If there was none the result is empty,
    // which can't equal a request, since a request has at least its head.
    for (const fake::Served& s : dev.served())
      if (s.cmd == cmd) return s.received;
    return {};
  }
};

// Besides running each row, this test checks the rows against the library's own command tables, so
// an export that is listed there but not exercised here is a failure.
TEST_F(NasNetCatalogue, EveryExportSendsItsFieldsAndDeliversTheReply) {
  std::set<int32_t> seen;
  for (const Case& c : all_cases()) {
    fake::FakeAppliance dev;
    const int id = fresh_login(dev);
    ASSERT_GE(id, 0);
    Bytes req = head(c.cmd);
    // The expected request is the common head followed by the row's fields. Keeping it in one
    // variable lets the script and the later comparison of the received bytes use the same value.
    req.v.insert(req.v.end(), c.request.v.begin(), c.request.v.end());
    dev.on(c.cmd, {Expect(req), Send(c.reply), Drain()});
    auto o = out();
    EXPECT_EQ(c.call(id, *o), c.result) << c.name;
    if (c.check) c.check(*o);
    EXPECT_EQ(sent(dev, c.cmd), req.v) << c.name << ": exactly the head and the fields";
    EXPECT_TRUE(dev.mismatches().empty()) << c.name << ": " << dev.mismatches()[0];
    seen.insert(c.cmd);
  }
  // The comparison goes by command number. A row newly added to one of these three tables fails
  // here until a case with its command exists; two cases for one command, as for 59 or 80, count
  // once.
  for (auto rows : {qz::nas_user_rows(), qz::network_rows(), qz::fc_iscsi_rows()})
    for (const auto& x : rows) EXPECT_TRUE(seen.count(x.cmd)) << x.name << " has no case";
}

// The lambda yields 1 for a valid session and 0 for an invalid one. Comparing with 1 means that
// any other answer counts as not valid.
bool session_valid(int id) {
  return qz::with_session(id, [](qz::Session& s) { return (s.flags & qz::kValid) ? 1 : 0; }) == 1;
}

// Each export goes through three failures in a fixed order: an unknown id, a rejected token and a
// refused connection. The second one invalidates the session, so the third needs a login of its
// own.
TEST_F(NasNetCatalogue, EveryExportKnowsUnknownIdsRefusedPortsAndRejectedTokens) {
  int round = 0;
  for (const Case& c : all_cases()) {
    fake::FakeAppliance dev;
    // A token of its own: a rejection invalidates the first valid session with its token.
    const std::string token = "tok-r" + std::to_string(++round);
    const int id = login(dev, token);
    qzclient_EnableKeepSession(id, 0);
    auto o = out();
    // The id is moved well away from the one just opened. The count of 0 after it matters as much
    // as the -10: the session must be looked up before a connection is made.
    EXPECT_EQ(c.call(id + 100, *o), -10) << c.name;
    EXPECT_EQ(dev.count(c.cmd), 0) << c.name << ": no connection for an unknown id";

    Bytes req = head(c.cmd, token);
    req.v.insert(req.v.end(), c.request.v.begin(), c.request.v.end());
    // Here the status itself is -10 and nothing follows it. The request is still expected in full,
    // so the client must have sent its fields before it reads the rejection.
    dev.on(c.cmd, {Expect(req), Send(be(-10)), Drain()});
    o = out();
    EXPECT_EQ(c.call(id, *o), -10) << c.name;
    EXPECT_FALSE(session_valid(id)) << c.name << ": a rejected token invalidates the session";

    // The first session is no longer valid, and using it again would give -10 before a connection
    // is tried. A new login makes sure that the -101 comes from the port.
    const int id2 = fresh_login(dev);
    const auto refusing = fixtures::BoundPort::Refusing(dev.address());
    // This comes after the login, which still needs the appliance's real port. The refusing port
    // uses the appliance's address, so the port is all that changes for the session.
    qzclient_setServerPort(dev.address().c_str(), refusing.port());  // nothing listens there
    o = out();
    EXPECT_EQ(c.call(id2, *o), -101) << c.name;
  }
}

// One list getter as the buffer table sees it.
struct Lister {
  const char* name;
  int32_t cmd;
  // Kept as an int because the getters take and report lengths through an int, and the expected
  // lengths are computed from it.
  int size;
  // The position differs from record to record, so the shared checks read the link at this offset
  // and need not know the type.
  size_t link;
  size_t marker;  // where the first byte of a record's first wire item lands
  std::function<int(int id, void* buf, int* len)> call;
  Bytes extra;                    // request fields after the capacity
  std::function<Bytes(char)> wire;  // one record whose first byte is the marker
};

// Works for records whose link member has that very name; a new record type needs the same member
// to be used in the table.
template <class T>
size_t link_of() { return offsetof(T, link); }

std::vector<Lister> listers() {
  // Builds the wire function for records made of fixed-width texts alone. Each text starts with
  // the marker and is filled up with 'x': widths 25 and 256 give 281 bytes. The widths are
  // captured by value because the returned function outlives this call.
  auto raws = [](std::vector<int> widths) {
    return [widths](char m) {
      Bytes b;
      for (int w : widths) b.raw(std::string(1, m) + std::string(static_cast<size_t>(w) - 1, 'x'));
      return b;
    };
  };
  // Filler lengths are the field widths added up, less the marker byte: 255 stands for two
  // 128-byte fields, 372 for the eight texts of an iSCSI disk with 373 bytes. A wrong total would
  // shift each record after the first.
  return {
      {"nasgroup_getuser", 134, sizeof(qzclient_nasuser_record), link_of<qzclient_nasuser_record>(), 0,
       [](int id, void* b, int* l) { return qzclient_nasgroup_getuser(id, b, l, "g"); }, Bytes().str("g"),
       [](char m) { return Bytes().raw(std::string(1, m) + std::string(255, 'x')).i32(1); }},
      {"get_nasuser", 148, sizeof(qzclient_nasuser_record), link_of<qzclient_nasuser_record>(), 0,
       [](int id, void* b, int* l) { return qzclient_get_nasuser(id, b, l); }, {},
       [](char m) { return Bytes().raw(std::string(1, m) + std::string(255, 'x')).str("t"); }},
      {"get_nasgroup", 151, sizeof(qzclient_nasuser_record), link_of<qzclient_nasuser_record>(), 0,
       [](int id, void* b, int* l) { return qzclient_get_nasgroup(id, b, l); }, {},
       [](char m) { return Bytes().raw(std::string(1, m) + std::string(127, 'x')).str("a").str("b"); }},
      {"get_nasquota", 500, sizeof(qzclient_nasquota_record), link_of<qzclient_nasquota_record>(), 256,
       [](int id, void* b, int* l) { return qzclient_get_nasquota(id, b, l, 4); }, Bytes().i32(4),
       [](char m) { return Bytes().raw(std::string(1, m) + std::string(511, 'x')).i32(2); }},
      {"get_bond_info", 68, sizeof(qzclient_bond_record), link_of<qzclient_bond_record>(), 0,
       [](int id, void* b, int* l) { return qzclient_get_bond_info(id, b, l); }, {}, raws({25, 256})},
      {"get_route", 69, sizeof(qzclient_route_record), link_of<qzclient_route_record>(), 0,
       [](int id, void* b, int* l) { return qzclient_get_route(id, b, l); }, {}, raws({25, 20, 20, 20})},
      {"get_band_reservation", 81, sizeof(qzclient_band_reservation_record), link_of<qzclient_band_reservation_record>(), 0,
       [](int id, void* b, int* l) { return qzclient_get_band_reservation(id, b, l); }, {},
       [](char m) { return Bytes().raw(std::string(1, m) + std::string(19, 'x')).i32(1).i32(2).i32(3).i32(4).raw(std::string(25, 'y')); }},
      {"get_chap_user", 60, sizeof(qzclient_chap_user_record), link_of<qzclient_chap_user_record>(), 0,
       [](int id, void* b, int* l) { return qzclient_get_chap_user(id, b, l); }, {}, raws({25})},
      {"get_iscsi_client", 61, sizeof(qzclient_iscsi_client_record), link_of<qzclient_iscsi_client_record>(), 32,
       [](int id, void* b, int* l) { return qzclient_get_iscsi_client(id, b, l); }, {},
       [](char m) { return Bytes().raw(std::string(1, m) + std::string(44, 'x')).i32(1).i32(2).i32(3); }},
      {"get_iscsi_disk", 62, sizeof(qzclient_iscsi_disk_record), link_of<qzclient_iscsi_disk_record>(), 0,
       [](int id, void* b, int* l) { return qzclient_get_iscsi_disk(id, b, l); }, {},
       [](char m) { return Bytes().raw(std::string(1, m) + std::string(372, 'x')).i32(9); }},
      {"get_fc", 181, sizeof(qzclient_fc_record), link_of<qzclient_fc_record>(), 4,
       [](int id, void* b, int* l) { return qzclient_get_fc(id, b, l); }, {},
       [](char m) { return Bytes().raw(std::string(1, m) + std::string(16, 'x')).i32(1).i32(2).i32(3).i32(4); }},
  };
}

// With room for 2 and 3 announced, two records are delivered, the call returns -11 and len becomes
// three record sizes, so a caller can allocate and try again. With enough room, len keeps the
// caller's value.
TEST_F(NasNetCatalogue, ListGettersFillWhatFitsAndReportTheNeededLength) {
  struct Shape {
    // Five bytes past two whole records still mean a capacity of 2 in the request. Those bytes
    // belong to the stated length, though, and must be cleared.
    int room_bytes_extra;  // bytes past whole records in the caller's length
    int room;              // whole records the caller has room for
    int count;             // records the device announces
    int result;
    // Differs from the result when the room is too small: the call returns -11 but has filled the
    // records that fit.
    int read;              // records delivered
  } shapes[] = {
      {0, 0, 3, -11, 0}, {0, 2, 3, -11, 2}, {0, 3, 3, 3, 3}, {5, 2, 2, 2, 2}, {0, 2, 0, 0, 0}, {0, 2, -4, -4, 0},
  };
  for (const Lister& l : listers()) {
    for (const Shape& s : shapes) {
      fake::FakeAppliance dev;
      const int id = fresh_login(dev);
      Bytes reply = be(0).i32(s.count);
      // The device sends all the records it announced, including those that do not fit. A negative
      // count is raised to 0 here, so that reply ends after the count.
      for (int i = 0; i < std::max(s.count, 0); ++i) {
        const Bytes rec = l.wire(static_cast<char>('a' + i));
        reply.raw(rec.v.data(), rec.v.size());
      }
      Bytes req = head(l.cmd).i32(s.room);
      req.v.insert(req.v.end(), l.extra.v.begin(), l.extra.v.end());
      dev.on(l.cmd, {Expect(req), Send(reply), Drain()});
      // Room for four records is allocated while no shape states more than three, so there is at
      // least one byte past the stated length to look at.
      std::vector<uint8_t> buf(static_cast<size_t>(l.size) * 4, 0xEE);
      int len = s.room * l.size + s.room_bytes_extra;
      const std::string what = std::string(l.name) + " room " + std::to_string(s.room) + " count " + std::to_string(s.count);
      EXPECT_EQ(l.call(id, buf.data(), &len), s.result) << what;
      // Of the outcomes here, only -11 changes len. An empty list and the device's own -4 must
      // leave it as the caller set it, odd bytes included.
      EXPECT_EQ(len, s.result == -11 ? s.count * l.size : s.room * l.size + s.room_bytes_extra) << what;
      for (int i = 0; i < s.read; ++i) {
        uint8_t* rec = buf.data() + static_cast<size_t>(i) * l.size;
        EXPECT_EQ(rec[l.marker], 'a' + i) << what << " record " << i;
        void* link;
        // The link is copied out because it is reached by a byte offset and not through a typed
        // record.
        std::memcpy(&link, rec + l.link, sizeof link);
        // Each link points to the next delivered record in the caller's buffer, and the last is
        // null. When the list was cut at 2 of 3, the second record must end the chain and not
        // point at a third.
        EXPECT_EQ(link, i + 1 < s.read ? rec + l.size : nullptr) << what << " link " << i;
      }
      const size_t zeroed = static_cast<size_t>(s.room * l.size + s.room_bytes_extra);
      // The whole stated length behind the delivered records must be zero, which covers unused
      // records and odd bytes. ASSERT stops at the first wrong byte, where EXPECT would report
      // each one.
      for (size_t i = static_cast<size_t>(s.read) * l.size; i < zeroed; ++i) ASSERT_EQ(buf[i], 0) << what << " byte " << i;
      EXPECT_EQ(buf[zeroed], 0xEE) << what << ": nothing past the stated length";
      EXPECT_TRUE(dev.mismatches().empty()) << what << ": " << dev.mismatches()[0];
    }
    fake::FakeAppliance dev;
    const int id = fresh_login(dev);
    // A valid length and a negative one. Each call below has one bad argument, so each -12 has a
    // single cause.
    int len = l.size, bad = -1;
    std::vector<uint8_t> buf(static_cast<size_t>(l.size));
    EXPECT_EQ(l.call(id, nullptr, &len), -12) << l.name;
    EXPECT_EQ(l.call(id, buf.data(), nullptr), -12) << l.name;
    EXPECT_EQ(l.call(id, buf.data(), &bad), -12) << l.name;
    EXPECT_EQ(dev.count(l.cmd), 0) << l.name << ": no connection for a refused argument";
  }
}

// Stated lengths run from -2 to 1000 against fields of 128 bytes. Two records are sent each time,
// because a text that is cut but not read to its end would show up as a wrong start of the second
// record.
TEST_F(NasNetCatalogue, UserAndGroupTextsLongerThanTheirFieldAreCutAndDrained) {
  using U = qzclient_nasuser_record;
  struct Case {
    bool groups;
    int32_t first, second;  // stated lengths: users use only the first
  } cases[] = {{false, 128, 0}, {false, 300, 0}, {false, -2, 0}, {true, 5, 7}, {true, 400, 3}, {true, 3, 1000}, {true, 0, -1}};
  // A length of zero or less gives an empty text, so the reply carries the stated length with
  // nothing behind it.
  auto text = [](int32_t n, char c) { return n > 0 ? std::string(static_cast<size_t>(n), c) : std::string(); };
  for (const Case& c : cases) {
    fake::FakeAppliance dev;
    const int id = fresh_login(dev);
    Bytes reply = be(0).i32(2);
    for (char m : {'A', 'B'}) {
      reply.raw(fit(std::string(1, m), 128));
      // Users have a second fixed text before the counted one, while groups go straight on to
      // their two counted texts. The order must match what commands 148 and 151 send.
      if (!c.groups) reply.raw(fit("t1", 128));
      reply.i32(c.first).raw(text(c.first, m));
      // Adding 32 turns 'A' into 'a', so the second text differs from the first and a mix-up of
      // text1 and text2 is visible.
      if (c.groups) reply.i32(c.second).raw(text(c.second, static_cast<char>(m + 32)));
    }
    const int32_t cmd = c.groups ? 151 : 148;
    dev.on(cmd, {Expect(head(cmd).i32(2)), Send(reply), Drain()});
    // Three records are allocated but the length covers two, so the third one is there to show any
    // write past the caller's length.
    std::vector<U> recs(3);
    std::memset(recs.data(), 0xEE, recs.size() * sizeof(U));
    int len = 2 * sizeof(U);
    const int r = c.groups ? qzclient_get_nasgroup(id, recs.data(), &len) : qzclient_get_nasuser(id, recs.data(), &len);
    const std::string what = (c.groups ? "groups " : "users ") + std::to_string(c.first) + "/" + std::to_string(c.second);
    EXPECT_EQ(r, 2) << what;
    for (int i = 0; i < 2; ++i) {
      const char m = "AB"[i];
      EXPECT_EQ(recs[i].name[0], m) << what << ": the second record starts where the first ended";
      const int32_t last = c.groups ? c.second : c.first;
      // Value holds the kept length of the last counted text: 300 gives 128, -2 gives 0, and a
      // group with 400 and 3 gives 3 because the second text decides.
      EXPECT_EQ(recs[i].value, std::clamp(last, 0, 128)) << what;
      const uint8_t* t2 = recs[i].text2;
      // The first counted text goes to text2 for users and for groups. Clamping to 0 and 128 gives
      // the part that must survive: all of a 5-byte text, the first 128 bytes of a 400-byte one,
      // nothing for a negative length.
      EXPECT_EQ(field(t2, static_cast<size_t>(std::clamp(c.first, 0, 128))), text(std::clamp(c.first, 0, 128), m)) << what;
      if (c.groups) {
        const std::string kept = text(std::clamp(c.second, 0, 128), static_cast<char>(m + 32));
        EXPECT_EQ(field(recs[i].text1, kept.size()), kept) << what;
      }
    }
    EXPECT_EQ(recs[0].link, &recs[1]);
    EXPECT_EQ(static_cast<uint8_t>(recs[2].name[0]), 0xEE) << what << ": nothing past the caller's length";
  }
}

// The caller passes no sizes, so the length of the text already in each buffer is the limit for
// what may be written back.
TEST_F(NasNetCatalogue, GrantsWriteBackNoMoreThanTheCallersTextsAndSpareConstants) {
  struct Case {
    const char* what;
    Bytes reply;
    // These two are the texts expected after the call. "NEWce" means that the three bytes that
    // arrived were stored over "alice" before the reply ended, while the second text was not
    // reached and stays "share".
    const char* a2;
    const char* a3;
    int result;
  } cases[] = {
      {"longer texts are cut to the caller's", be(0).str(std::string(4000, 'X')).str("SHARE-AND-MORE").i32(0), "XXXXX", "SHARE", 0},
      {"a hostile length with nothing after it", be(0).i32(0x7fffffff).raw("NEW"), "NEWce", "share", 0},
      {"a negative length writes nothing", be(0).i32(-9).str("S").i32(4), "alice", "Share", 4},
  };
  for (const Case& c : cases) {
    fake::FakeAppliance dev;
    const int id = fresh_login(dev);
    // The appliance closes after its reply, so a length of 0x7fffffff with three bytes behind it
    // ends at the close and does not leave the client waiting. In the first row, all 4000 bytes
    // must be read before the second text can be found.
    dev.on(156, {Expect(head(156).str("alice").str("share").str("rw")), Send(c.reply), Close()});
    char buf[24];
    std::memset(buf, '#', sizeof buf);
    // Six bytes include the terminator. The first text takes 0 to 5 and the second 8 to 13, which
    // leaves ten '#' from offset 14 to show a write past the end.
    std::memcpy(buf, "alice", 6);
    char* a2 = buf;
    char* a3 = buf + 8;
    std::memcpy(a3, "share", 6);
    EXPECT_EQ(qzclient_add_cifsuser(id, a2, a3, "rw"), c.result) << c.what;
    EXPECT_STREQ(a2, c.a2) << c.what;
    EXPECT_STREQ(a3, c.a3) << c.what;
    EXPECT_EQ(std::string(buf + 14, 10), std::string(10, '#')) << c.what << ": nothing past the second text";
  }
  // String literals live in read-only storage: an unchanged echo must not write into them.
  fake::FakeAppliance dev;
  const int id = fresh_login(dev);
  dev.on(161, {Expect(head(161).str("alice").str("mod")), Send(be(0).str("alice").i32(0))});
  dev.on(156, {Expect(head(156).str("alice").str("share").str("rw")), Send(be(0).str("alice").str("share").i32(0))});
  // Casting away const is valid as long as nothing is written. The device echoes the same text, so
  // the export has to compare before it stores; a write to the literal would typically crash the
  // test.
  EXPECT_EQ(qzclient_add_rsyncuser(id, const_cast<char*>("alice"), "mod"), 0);
  EXPECT_EQ(qzclient_add_cifsuser(id, const_cast<char*>("alice"), const_cast<char*>("share"), "rw"), 0);
  // A null text is refused with -12 as an argument error. No further reply is scripted for it.
  EXPECT_EQ(qzclient_add_cifsuser(id, nullptr, const_cast<char*>("share"), "rw"), -12);
}

// This getter takes neither a length nor a capacity, so QZ_SHARE_USER_MAX is the only bound on
// what it may write. A larger count must return the maximum and not the number the device stated.
TEST_F(NasNetCatalogue, ShareUserListsStopAtTheirDocumentedMaximum) {
  struct Case {
    int32_t count;
    int result;
  } cases[] = {{QZ_SHARE_USER_MAX, QZ_SHARE_USER_MAX}, {QZ_SHARE_USER_MAX + 3, QZ_SHARE_USER_MAX}, {0x7fffffff, QZ_SHARE_USER_MAX}};
  for (const Case& c : cases) {
    fake::FakeAppliance dev;
    const int id = fresh_login(dev);
    Bytes reply = be(0).i32(c.count);
    // At most three records past the maximum are really sent, also for the count 0x7fffffff. The
    // client must therefore stop by its own limit, since that many records will not arrive.
    for (int i = 0; i < std::min(c.count, QZ_SHARE_USER_MAX + 3); ++i) reply.raw(fit(std::to_string(i), QZ_SHARE_USER_SIZE));
    dev.on(173, {Expect(head(173).str("mod")), Send(reply), Drain()});
    auto o = out();
    EXPECT_EQ(qzclient_get_rsyncuser(id, "mod", o->buf), c.result) << c.count;
    const size_t end = static_cast<size_t>(QZ_SHARE_USER_MAX) * QZ_SHARE_USER_SIZE;
    // Each record holds its index as text, so the last slot must contain the maximum less one.
    // That shows that the list was filled to its end and that no record was skipped.
    EXPECT_EQ(field(o->buf + end - QZ_SHARE_USER_SIZE, 4), fit(std::to_string(QZ_SHARE_USER_MAX - 1), 4)) << c.count;
    EXPECT_EQ(field(o->buf + end, 64), std::string(64, '\xEE')) << c.count << ": nothing past the maximum";
  }
}

}  // namespace
}  // namespace qztest
