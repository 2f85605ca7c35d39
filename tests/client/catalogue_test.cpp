// The system and set-up catalogues against the fake appliance: request bytes written out by
// hand from the catalogue lines, canned replies, expected results and outputs.
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "qz_test.h"

namespace qztest {
namespace {

// Room for whatever a call may write, with spare space behind the outputs. The test fills it with
// known bytes before the call, so a check can tell written bytes from untouched ones.
struct Out {
  // One row passes all 200 bytes as its length and still expects -3 for a text of 150 characters,
  // so the limit met there is not the caller's room.
  char text[200];
  // get_global_info fills fifteen values, i * 3 for i from 0 to 14, so the last is 14 * 3 = 42.
  // The sixteenth stays at -1 and would show a write past the end.
  int32_t ints[16];
  // The system info reply is five runs of 512 bytes, 2560 in all, so block[2559] is its last byte
  // and block[2560] must still hold 0xEE. The sixteen extra bytes make room for that look past the
  // end. The run_qz_cli rows share this block, so QZ_CLI_BLOCK_SIZE has to stay below its size.
  uint8_t block[QZ_SYSTEM_INFO_SIZE + 16];
  int verdict;
};

// One row of the table: a call, the bytes the device must see, the bytes it answers and what the
// caller must get back.
struct Case {
  const char* name;
  std::function<int(int id, Out& o)> call;
  int32_t cmd;
  // For an export that sends more once it has the status, this holds just the part sent before the
  // status; the rest stands in after_status.
  Bytes request;  // after the head
  // Starts with the four-byte status word. Rows with an after_status entry have their reply cut
  // behind that word, so it must be at least four bytes long.
  Bytes reply;
  int result;
  // Stays empty where the return value is all there is to test. The loop asks before calling it,
  // because calling an empty std::function throws.
  std::function<void(const Out& o)> check = nullptr;
};

class Catalogue : public Library {};

// Runs the table one row at a time against a scripted device, then compares the return value, the
// outputs and the device's own list of mismatches. A new export needs a row here and, if it sends
// again after the status, an entry in after_status under the same name.
TEST_F(Catalogue, EveryPlainExportSendsItsFieldsAndReturnsTheResult) {
  // The set_time row captures this by reference and runs in the loop below, so it has to outlive
  // the table.
  qztime t{2017, 5, 20, 8, 5, 9};
  // The usual reply is a status word and then a result word: status 0 with result -2 returns -2. A
  // negative status alone, be(-3), returns -3, and be(0) alone returns 0 for a reboot. Some
  // exports differ: get_product_name returns 0 and gives "NONE" even after status 5, and
  // run_qz_cli returns 0 after status -12 or -101, with its block following all the same.
  // get_other_info turns result 0 into 1, and result 1 with a text that fits into 0.
  const Case cases[] = {
      {"reset_system", [](int id, Out&) { return qzclient_reset_system(id); }, 29, {}, be(0).i32(-2), -2},
      {"rescan", [](int id, Out&) { return qzclient_rescan(id); }, 28, {}, be(0).i32(1), 1},
      {"sys_code", [](int id, Out&) { return qzclient_sys_code(id, "C1"); }, 31, Bytes().str("C1"), be(0).i32(0), 0},
      {"sys_status", [](int id, Out&) { return qzclient_sys_status(id); }, 32, {}, be(0).i32(7), 7},
      {"system_control", [](int id, Out&) { return qzclient_system_control(id, "reboot"); }, 33, Bytes().str("reboot"), be(0).i32(0), 0},
      {"reboot closes after the status", [](int id, Out&) { return qzclient_system_control(id, "reboot"); }, 33, Bytes().str("reboot"), be(0), 0},
      {"restore_bios", [](int id, Out&) { return qzclient_restore_bios(id); }, 35, {}, be(0).i32(0), 0},
      {"restore_osconfig", [](int id, Out&) { return qzclient_restore_osconfig(id); }, 36, {}, be(0).i32(0), 0},
      {"fix_system", [](int id, Out&) { return qzclient_fix_system(id); }, 40, {}, be(0).i32(0), 0},
      {"fix_pv_config", [](int id, Out&) { return qzclient_fix_pv_config(id); }, 176, {}, be(0).i32(0), 0},
      {"remove_faulty", [](int id, Out&) { return qzclient_remove_faulty(id); }, 177, {}, be(0).i32(0), 0},
      {"channel_alarm_off", [](int id, Out&) { return qzclient_channel_alarm_off(id); }, 178, {}, be(0).i32(0), 0},
      {"open_alarm", [](int id, Out&) { return qzclient_open_alarm(id); }, 510, {}, be(0).i32(0), 0},
      {"close_alarm", [](int id, Out&) { return qzclient_close_alarm(id); }, 511, {}, be(0).i32(0), 0},
      {"locate_disk", [](int id, Out&) { return qzclient_locate_disk(id, "sda"); }, 41, Bytes().str("sda"), be(0).i32(0), 0},
      {"modify_admin_passwd", [](int id, Out&) { return qzclient_modify_admin_passwd(id, "a", "bb", "ccc"); }, 25,
       Bytes().str("a").str("bb").str("ccc"), be(0).i32(0), 0},
      {"set_time", [&](int id, Out&) { return qzclient_set_time(id, &t); }, 26,
       Bytes().i32(2017).i32(5).i32(20).i32(8).i32(5).i32(9), be(0).i32(0), 0},
      {"clear_log", [](int id, Out&) { return qzclient_clear_log(id); }, 8, {}, be(0).i32(0), 0},
      {"maintainlog_v2 refused", [](int id, Out&) { return qzclient_download_complete_maintainlog_v2(id); }, 224, {}, be(-3), -3},
      {"auto_download_maintainlog", [](int id, Out&) { return qzclient_auto_download_maintainlog(id); }, 658, {}, be(0), 0},
      {"get_global_info", [](int id, Out& o) { return qzclient_get_global_info(id, o.ints); }, 44, {},
       [] { Bytes b = be(0).i32(0); for (int i = 0; i < 15; ++i) b.i32(i * 3); return b; }(), 0,
       [](const Out& o) { EXPECT_EQ(o.ints[14], 42); EXPECT_EQ(o.ints[15], -1); }},
      {"get_global_info failed", [](int id, Out& o) { return qzclient_get_global_info(id, o.ints); }, 44, {}, be(0).i32(-4).i32(9), -4,
       [](const Out& o) { EXPECT_EQ(o.ints[0], -1); }},
      {"get_system_info", [](int id, Out& o) { return qzclient_get_system_info(id, o.block); }, 48, {},
       be(0).raw(std::string(512, 'a') + std::string(512, 'b') + std::string(512, 'c') + std::string(512, 'd') + std::string(512, 'e')), 0,
       [](const Out& o) { EXPECT_EQ(o.block[0], 'a'); EXPECT_EQ(o.block[2559], 'e'); EXPECT_EQ(o.block[2560], 0xEE); }},
      {"get_product_name", [](int id, Out& o) { return qzclient_get_product_name(id, o.text, 16); }, 630, {}, be(0).i32(2), 0,
       [](const Out& o) { EXPECT_STREQ(o.text, "QUIL"); }},
      {"get_product_name other", [](int id, Out& o) { return qzclient_get_product_name(id, o.text, 16); }, 630, {}, be(5).i32(9), 0,
       [](const Out& o) { EXPECT_STREQ(o.text, "NONE"); }},
      {"san_quick_config", [](int id, Out&) { return qzclient_san_quick_config(id, "cfg"); }, 650, {}, be(0).i32(0), 0},
      {"qmb_quick_config", [](int id, Out&) { return qzclient_qmb_quick_config(id); }, 660, {}, be(0).i32(0), 0},
      {"get_qmb_setting_ret", [](int id, Out&) { return qzclient_get_qmb_setting_ret(id); }, 661, {}, be(0).i32(3), 3},
      {"check_server_mode", [](int id, Out&) { return qzclient_check_server_mode(id); }, 651, {}, be(0).i32(0), 0},
      {"get_system_set_status", [](int id, Out&) { return qzclient_get_system_set_status(id); }, 652, {}, be(0).i32(0), 0},
      {"get_iscsi_lun_num", [](int id, Out&) { return qzclient_get_iscsi_lun_num(id, 9); }, 653, {}, be(0).i32(4), 4},
      {"run_qz_cli", [](int id, Out& o) { return qzclient_run_qz_cli(id, std::string(QZ_CLI_BLOCK_SIZE, 'q').data(), o.block); }, 680, {},
       be(0).raw(std::string(QZ_CLI_BLOCK_SIZE, 'r')), 0,
       [](const Out& o) { EXPECT_EQ(o.block[0], 'r'); EXPECT_EQ(o.block[QZ_CLI_BLOCK_SIZE - 1], 'r'); EXPECT_EQ(o.block[QZ_CLI_BLOCK_SIZE], 0xEE); }},
      {"run_qz_cli device status -12", [](int id, Out& o) { return qzclient_run_qz_cli(id, std::string(QZ_CLI_BLOCK_SIZE, 'q').data(), o.block); }, 680, {},
       be(-12).raw(std::string(QZ_CLI_BLOCK_SIZE, 'r')), 0},
      {"run_qz_cli device status -101", [](int id, Out& o) { return qzclient_run_qz_cli(id, std::string(QZ_CLI_BLOCK_SIZE, 'q').data(), o.block); }, 680, {},
       be(-101).raw(std::string(QZ_CLI_BLOCK_SIZE, 'r')), 0},
      {"get_setting_process", [](int id, Out&) { return qzclient_get_setting_process(id); }, 654, {}, be(0).i32(50), 50},
      {"get_setting_ret", [](int id, Out&) { return qzclient_get_setting_ret(id); }, 655, {}, be(0).i32(0), 0},
      {"Is_cluster", [](int id, Out&) { return qzclient_Is_cluster(id); }, 656, {}, be(0).i32(1), 1},
      {"get_setting_version", [](int id, Out&) { return qzclient_get_setting_version(id); }, 659, {}, be(0).i32(2), 2},
      {"check_cluster_mode", [](int id, Out&) { return qzclient_check_cluster_mode(id); }, 672, {}, be(0).i32(0), 0},
      {"get_other_info no peer", [](int id, Out& o) { return qzclient_get_other_info(id, "k", o.text, 20); }, 657, {}, be(0).i32(0), 1},
      {"get_other_info address", [](int id, Out& o) { return qzclient_get_other_info(id, "k", o.text, 20); }, 657, {},
       be(0).i32(1).str("192.168.100.101"), 0, [](const Out& o) { EXPECT_EQ(std::string(o.text, 16), std::string("192.168.100.101") + '\xEE'); }},
      {"get_other_info does not fit", [](int id, Out& o) { return qzclient_get_other_info(id, "k", o.text, 20); }, 657, {},
       be(0).i32(1).str(std::string(25, '9')), -3},
      {"get_other_info past the library buffer", [](int id, Out& o) { return qzclient_get_other_info(id, "k", o.text, 200); }, 657, {},
       be(0).i32(1).str(std::string(150, '9')), -3},
      {"get_other_info cut short", [](int id, Out& o) { return qzclient_get_other_info(id, "k", o.text, 20); }, 657, {},
       be(0).i32(1).i32(15).raw("192.16"), -1, [](const Out& o) { EXPECT_EQ(o.text[0], '\xEE'); }},
      {"get_other_info negative length", [](int id, Out& o) { return qzclient_get_other_info(id, "k", o.text, 20); }, 657, {},
       be(0).i32(1).i32(-5), -1},
      {"get_other_infoEx pair", [](int id, Out& o) { return qzclient_get_other_infoEx(id, o.text, 64); }, 671, {},
       be(0).i32(0).str("10.0.0.1:10.0.0.2"), 0, [](const Out& o) { EXPECT_EQ(std::string(o.text, 17), "10.0.0.1:10.0.0.2"); }},
      {"get_other_infoEx result -1 still copies", [](int id, Out& o) { return qzclient_get_other_infoEx(id, o.text, 64); }, 671, {},
       be(0).i32(-1).str("a:b"), -1, [](const Out& o) { EXPECT_EQ(std::string(o.text, 3), "a:b"); }},
      {"get_other_infoEx cut short", [](int id, Out& o) { return qzclient_get_other_infoEx(id, o.text, 64); }, 671, {},
       be(0).i32(0).i32(17).raw("10.0."), -1, [](const Out& o) { EXPECT_EQ(o.text[0], '\xEE'); }},
      {"get_other_infoEx -2", [](int id, Out& o) { return qzclient_get_other_infoEx(id, o.text, 64); }, 671, {}, be(0).i32(-2), -2},
      {"get_other_infoEx too long", [](int id, Out& o) { return qzclient_get_other_infoEx(id, o.text, 64); }, 671, {},
       be(0).i32(0).str(std::string(100, 'x')), -1},
      {"get_passwd_md5", [](int id, Out& o) { return qzclient_get_passwd_md5(id, "admin", o.text); }, 662, {},
       be(0).str(std::string(100, 'f')), 0, [](const Out& o) { EXPECT_EQ(o.text[QZ_PASSWD_MD5_MAX - 1], 'f'); EXPECT_EQ(o.text[QZ_PASSWD_MD5_MAX], '\xEE'); }},
      {"get_fastsetting_disk_info", [](int id, Out& o) { return qzclient_get_fastsetting_disk_info(id, o.text, nullptr); }, 670, {},
       be(0).i32(2).str("ok"), 2, [](const Out& o) { EXPECT_EQ(std::string(o.text, 2), "ok"); }},
  };
  // Dialogue exports send more after the status: their bytes are checked with the reply.
  const std::map<std::string, Bytes> after_status = {
      {"san_quick_config", Bytes().i32(4).raw("cfg").zeros(1)},
      {"get_other_info no peer", Bytes().i32(2).raw("k").zeros(1)},
      {"get_other_info address", Bytes().i32(2).raw("k").zeros(1)},
      {"get_other_info does not fit", Bytes().i32(2).raw("k").zeros(1)},
      {"get_other_info past the library buffer", Bytes().i32(2).raw("k").zeros(1)},
      {"get_other_info negative length", Bytes().i32(2).raw("k").zeros(1)},
      {"get_other_info cut short", Bytes().i32(2).raw("k").zeros(1)},
      {"get_passwd_md5", Bytes().str("admin")},
      {"get_iscsi_lun_num", Bytes().i32(9)},
      {"run_qz_cli", Bytes().raw(std::string(QZ_CLI_BLOCK_SIZE, 'q'))},
      {"run_qz_cli device status -12", Bytes().raw(std::string(QZ_CLI_BLOCK_SIZE, 'q'))},
      {"run_qz_cli device status -101", Bytes().raw(std::string(QZ_CLI_BLOCK_SIZE, 'q'))},
  };
  // A fresh appliance and login for each row keep scripts and mismatches of one row out of the
  // next.
  for (const Case& c : cases) {
    fake::FakeAppliance dev;
    const int id = login(dev);
    // A failed login ends the whole test, not just this row, since the rows after it would need
    // the same login.
    ASSERT_GE(id, 0);
    qzclient_EnableKeepSession(id, 0);
    Bytes req = head(c.cmd);
    // The fields follow the head with nothing between them. For set_time that is the head of
    // command 26 and then 2017, 5, 20, 8, 5, 9 as six integers.
    req.v.insert(req.v.end(), c.request.v.begin(), c.request.v.end());
    // The lookup goes by the row's text. A row renamed in one table and not in the other falls
    // into the one-step script, where its later bytes are no longer compared with an expected
    // value.
    auto more = after_status.find(c.name);
    if (more == after_status.end()) {
      // The whole reply goes out at once, because the client has nothing more to send before
      // reading it.
      dev.on(c.cmd, {Expect(req), Send(c.reply), Drain()});
    } else {
      // The first four bytes are the status, sent by itself so that the client can go on to its
      // second part.
      const Bytes status(Bytes().raw(c.reply.v.data(), 4));
      // What is left after the status; a reply of fewer than four bytes would make this size wrap
      // round to a huge number.
      const Bytes rest(Bytes().raw(c.reply.v.data() + 4, c.reply.v.size() - 4));
      // The rest is held back until the second part has come in. For get_iscsi_lun_num the device
      // sends status 0, expects the integer 9 and then sends 4, which is the value returned. A
      // client that waited for the full reply before sending its second part would get stuck here.
      dev.on(c.cmd, {Expect(req), Send(status), Expect(more->second), Send(rest), Drain()});
    }
    Out o;
    // 0xEE marks bytes the call did not write. The get_other_info address row compares sixteen
    // bytes, the fifteen characters and one '\xEE', which shows that no terminating zero is added.
    // The cut-short rows look for '\xEE' in text[0] to show that no partial text is copied.
    std::memset(&o, 0xEE, sizeof o);
    // Must come after the fill above, which covers the whole struct. All bits set reads as -1 in
    // an int32_t, the value the get_global_info checks compare with.
    std::memset(o.ints, 0xFF, sizeof o.ints);
    EXPECT_EQ(c.call(id, o), c.result) << c.name;
    if (c.check) c.check(o);
    // The text after << is evaluated just when the expectation fails, so [0] is not reached on an
    // empty list.
    EXPECT_TRUE(dev.mismatches().empty()) << c.name << ": " << dev.mismatches()[0];
  }
}

// Runs one list of calls twice, first with an id that was never logged in and then with a live id
// whose server refuses connections, so the two errors can be told apart.
TEST_F(Catalogue, EveryExportReturnsMinus10ForAnUnknownIdAndMinus101WithoutAConnection) {
  // A sample of plain, two-step, upload and block exports. Each lambda takes the id alone and owns
  // its buffers, so the same list serves both passes. The upload names /dev/null, which can be
  // opened, so a missing file cannot hide the expected error.
  const std::function<int(int)> calls[] = {
      [](int id) { return qzclient_reset_system(id); },
      [](int id) { return qzclient_system_control(id, "reboot"); },
      [](int id) { return qzclient_Is_cluster(id); },
      [](int id) { char b[20]; return qzclient_get_other_info(id, "k", b, 20); },
      [](int id) { char b[64]; return qzclient_get_other_infoEx(id, b, 64); },
      [](int id) { int v = 0; return qzclient_upload_bios(id, "n", "/dev/null", &v); },
      [](int id) { char in[QZ_CLI_BLOCK_SIZE] = {}, out[QZ_CLI_BLOCK_SIZE]; return qzclient_run_qz_cli(id, in, out); },
      [](int id) { return qzclient_download_complete_maintainlog_v2(id); },
  };
  // This test has started no appliance yet: the id is turned down from what the library itself
  // knows.
  for (const auto& f : calls) EXPECT_EQ(f(77), -10);
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  // The login has to come first, as it needs the real device. The port object is kept in a
  // variable so that it lives until the last call.
  const auto refusing = fixtures::BoundPort::Refusing();
  qzclient_setServerPort("127.0.0.1", refusing.port());  // nothing listens any more
  // -101 and not -10 shows that the id is still known and that the connection is what failed.
  for (const auto& f : calls) EXPECT_EQ(f(id), -101);
}

// The length is counted in bytes and works both ways: it goes in as the room the caller has and
// comes back as the room the list needs, so a caller can enlarge the array and ask again.
TEST_F(Catalogue, ListGetterReportsTheNeededLength) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  Bytes reply = be(0).i32(3);
  // Three records of 100 + 256 bytes each, sent in full whatever room the client announced.
  for (int i = 0; i < 3; ++i) reply.raw(std::string(100, 'T')).raw(std::string(256, 'x'));
  const int room = 2;
  // The client turns its byte length into a record count for the request: 2 * sizeof gives 2 here,
  // and the length reported back gives 3 in the second script.
  dev.on(45, {Expect(head(45).i32(room)), Send(reply), Drain()});
  dev.on(45, {Expect(head(45).i32(3)), Send(reply), Drain()});
  std::vector<qzclient_log_record> recs(3);
  int len = room * static_cast<int>(sizeof(qzclient_log_record));
  EXPECT_EQ(qzclient_get_log(id, recs.data(), &len), -11);
  EXPECT_EQ(len, 3 * static_cast<int>(sizeof(qzclient_log_record)));
  EXPECT_EQ(recs[1].time[0], 'T');
  // The two records that fit are stored despite the -11. The third keeps the zero from the
  // vector's construction, so nothing was written beyond the announced room.
  EXPECT_EQ(recs[2].time[0], 0);
  EXPECT_EQ(qzclient_get_log(id, recs.data(), &len), 3);
  // The records are also chained through link in array order, ending in a null pointer.
  EXPECT_EQ(recs[0].link, &recs[1]);
  EXPECT_EQ(recs[2].link, nullptr);
  // No third exchange is scripted, since a null array is refused for itself.
  EXPECT_EQ(qzclient_get_log(id, nullptr, &len), -12);
  EXPECT_TRUE(dev.mismatches().empty()) << dev.mismatches()[0];
}

// These getters return a pointer, so a failure shows as nullptr and its code has to be fetched
// with qzclient_getLastError.
TEST_F(Catalogue, StaticGettersKeepTheirTextAndReportThroughLastError) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  dev.on(49, {Expect(head(49)), Send(be(0).i32(0).str(std::string(80, 'i')))});
  dev.on(49, {Expect(head(49)), Send(be(0).i32(-6))});
  dev.on(50, {Expect(head(50)), Send(be(0).i32(0).i32(2020).i32(1).i32(2).i32(3).i32(4).i32(5))});
  const char* sid = qzclient_get_sys_id(id);
  ASSERT_NE(sid, nullptr);
  // The device sent 80 characters and 50 are kept. The text is compared before the next call to
  // the same getter, so the test does not rely on it surviving that call.
  EXPECT_EQ(std::string(sid), std::string(50, 'i'));
  EXPECT_EQ(qzclient_get_sys_id(id), nullptr);
  // Read straight after the failed call, because a later failure replaces the code, as the -10
  // below does.
  EXPECT_EQ(qzclient_getLastError(), -6);
  const qztime* t = qzclient_get_time(id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->year, 2020);
  EXPECT_EQ(t->second, 5);
  EXPECT_EQ(qzclient_get_time(id + 1), nullptr);
  EXPECT_EQ(qzclient_getLastError(), -10);
}

// One result area per thread: another thread's call leaves what this thread was handed.
TEST_F(Catalogue, StaticResultsBelongToTheCallingThread) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  dev.on(49, {Expect(head(49)), Send(be(0).i32(0).str("mine"))});
  dev.on(49, {Expect(head(49)), Send(be(0).i32(0).str("other"))});
  dev.on(50, {Expect(head(50)), Send(be(0).i32(0).i32(2001).i32(1).i32(2).i32(3).i32(4).i32(5))});
  dev.on(50, {Expect(head(50)), Send(be(0).i32(0).i32(2002).i32(6).i32(7).i32(8).i32(9).i32(10))});
  const char* sid = qzclient_get_sys_id(id);
  const qztime* t = qzclient_get_time(id);
  ASSERT_NE(sid, nullptr);
  ASSERT_NE(t, nullptr);
  std::thread([&] {
    const char* other_sid = qzclient_get_sys_id(id);
    const qztime* other_t = qzclient_get_time(id);
    ASSERT_NE(other_sid, nullptr);
    ASSERT_NE(other_t, nullptr);
    EXPECT_STREQ(other_sid, "other");
    EXPECT_EQ(other_t->year, 2002);
    EXPECT_NE(other_sid, sid);
    EXPECT_NE(other_t, t);
  }).join();
  EXPECT_STREQ(sid, "mine");
  EXPECT_EQ(t->year, 2001);
  EXPECT_EQ(t->month, 1);
  EXPECT_TRUE(dev.mismatches().empty()) << dev.mismatches()[0];
}

// The return value tells how the exchange went, while the device's own answer to the package goes
// into the fourth argument: a verdict of -5 comes with a return value of 0.
TEST_F(Catalogue, UploadSendsTheFileAndPutsTheVerdictInTheFourthArgument) {
  const std::string pkg = ::testing::TempDir() + "/pkg.bin";
  {
    // The inner block closes the stream, and so writes the file out, before the first upload reads
    // it.
    std::ofstream f(pkg, std::ios::binary);
    f << std::string(1300, 'P');
  }
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  const Bytes req = head(30).str("patch.bin").i32(1300).raw(std::string(1300, 'P'));
  dev.on(30, {Expect(req), Send(be(0).i32(-5))});
  dev.on(30, {Expect(req), Send(be(0)), Silence(2500)});  // silent through all six receives
  dev.on(30, {Expect(req), Send(be(0).raw("\0\0", 2))});  // the verdict cut: no verdict
  // Expects the name with no size or content after it. The call with a missing local file ends in
  // -16, not in the -10 offered here.
  dev.on(30, {Expect(head(30).str("patch.bin")), Send(be(-10))});
  int verdict = 99;
  EXPECT_EQ(qzclient_upload_bios(id, "patch.bin", pkg.c_str(), &verdict), 0);
  EXPECT_EQ(verdict, -5);
  // 99 is a value no script sends, so finding it afterwards proves that the verdict was left
  // alone.
  verdict = 99;
  EXPECT_EQ(qzclient_upload_bios(id, "patch.bin", pkg.c_str(), &verdict), -101);
  EXPECT_EQ(verdict, 99);
  EXPECT_EQ(qzclient_upload_bios(id, "patch.bin", pkg.c_str(), &verdict), -101);
  EXPECT_EQ(verdict, 99);
  EXPECT_EQ(qzclient_upload_bios(id, "patch.bin", pkg.c_str(), nullptr), -12);
  EXPECT_EQ(qzclient_upload_bios(id, "patch.bin", "/no/such/file", &verdict), -16);
  EXPECT_TRUE(dev.mismatches().empty()) << dev.mismatches()[0];
}

TEST_F(Catalogue, DownloadsIntoTheGivenFile) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  const std::string path = ::testing::TempDir() + "/syslog.txt";
  dev.on(221, {Expect(head(221)), Send(be(0).i32(5).raw("hello"))});
  dev.on(223, {Expect(head(223)), Send(be(0).i32(5).raw("hello"))});
  // The return value is the number of bytes in the file, 5 for "hello".
  EXPECT_EQ(qzclient_download_syslog(id, path.c_str()), 5);
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "hello");
  // The directory does not exist, so the local file cannot be created; that gives -16 even though
  // the device has the data ready.
  EXPECT_EQ(qzclient_download_raidlog(id, "/no/such/dir/file"), -16);
}

}  // namespace
}  // namespace qztest
