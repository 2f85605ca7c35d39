/*
 * Checks the device list's rules on a row table alone, with no window. The list under test and the
 * test share that one table, and a test may change its rows directly. Row 0 is Select All; a
 * device added by hand goes in at row 1 but its record goes to the end, so rows and records run in
 * opposite orders and the IP text ties them together. Results are judged by rows, records,
 * remembered deleted addresses and the session handles handed back for logout.
 */
#include <gtest/gtest.h>

#include "shell/device_list.h"

namespace {

// The table is declared first because members are built in that order and the list takes it in its
// constructor.
struct Fixture {
  CRowTable rows;
  CDeviceList list{rows};
  Fixture() { list.SetUp(); }
  // A click on a row's box: the rules see the old state, then the box toggles.
  void ClickBox(int row) {
    // For row 0 the rules must leave the clicked box itself to the toggle below: were it set here
    // already, the flip would clear it again.
    list.CheckBoxClicked(row);
    rows.SetChecked(row, !rows.Checked(row));
  }
  std::vector<std::string> RowIps() const {
    std::vector<std::string> out;
    for (int r = 0; r < rows.Count(); ++r) out.push_back(rows.Text(r, 0));
    return out;
  }
  std::vector<std::string> RecordIps() const {
    std::vector<std::string> out;
    for (const auto& rec : list.Records()) out.push_back(rec.m_strIp);
    return out;
  }
};

SDeviceEntry Entry(const std::string& ip, int port = 8000, std::string user = "u", std::string pw = "p") {
  return SDeviceEntry{ip, "", std::move(user), std::move(pw), port};
}

// The session handle must travel with a copy: erasing from a vector moves the later elements down
// by assignment, and a handle lost there could no longer be logged out.
TEST(DeviceRecord, CopiesAndAssignmentsKeepTheirOwnSession) {
  tagAddDevInfo a("10.0.0.1", "u", "p", 2001, kSourceEntered);
  EXPECT_EQ(a.m_nLoginHandle, -1);
  a.m_nLoginHandle = 7;
  tagAddDevInfo copy(a);
  tagAddDevInfo assigned;
  assigned = a;
  EXPECT_EQ(copy.m_nLoginHandle, 7);
  EXPECT_EQ(assigned.m_nLoginHandle, 7);
  std::vector<tagAddDevInfo> arr{tagAddDevInfo("10.0.0.9", "", "", 2001, 1), a};
  arr.erase(arr.begin());  // the survivors move down one place
  EXPECT_EQ(arr[0].m_strIp, "10.0.0.1");
  EXPECT_EQ(arr[0].m_nLoginHandle, 7);
  const tagAddDevInfo blank;
  EXPECT_EQ(blank.m_nPort, 2001);
  EXPECT_EQ(blank.m_nSource, 0);
}

// The cases run in order on one list, so the third is a duplicate only because the first was
// added.
TEST(DeviceList, ManualAddResults) {
  struct Case {
    const char* ip;
    CDeviceList::AddResult result;
  } cases[] = {
      {"10.0.0.1", CDeviceList::AddResult::Added},   {"10.0.0.2", CDeviceList::AddResult::Added},
      {"10.0.0.1", CDeviceList::AddResult::Existed}, {"", CDeviceList::AddResult::Empty},
      {"10.0.0", CDeviceList::AddResult::Invalid},   {"Select All", CDeviceList::AddResult::Invalid},
      {"10.0.0.1; ls", CDeviceList::AddResult::Invalid},
  };
  Fixture f;
  for (const Case& c : cases) EXPECT_EQ(f.list.ManualAdd(Entry(c.ip)), c.result) << c.ip;
  EXPECT_EQ(f.RowIps(), (std::vector<std::string>{"Select All", "10.0.0.2", "10.0.0.1"}));
  EXPECT_EQ(f.RecordIps(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  EXPECT_EQ(f.rows.Text(1, 1), "");
  EXPECT_EQ(f.rows.Text(1, 2), "Unknown");
  EXPECT_EQ(f.rows.Text(1, 3), "Unknown");
  EXPECT_EQ(f.list.Records()[0].m_nSource, kSourceEntered);
  EXPECT_EQ(f.list.Records()[0].m_nPort, 8000);
}

// With the extra row the table reads Select All, .3, .2, .1 and the records .1, .2, so matching by
// position would return the wrong device.
TEST(DeviceList, RowsAndRecordsMatchByIpText) {
  Fixture f;
  f.list.ManualAdd(Entry("10.0.0.1", 8006));
  f.list.ManualAdd(Entry("10.0.0.2", 2001));
  f.rows.Insert(1, "10.0.0.3");  // a row without a record, as the discovered-devices page makes
  ASSERT_NE(f.list.RecordOfRow(2), nullptr);
  EXPECT_EQ(f.list.RecordOfRow(2)->m_strIp, "10.0.0.2");
  EXPECT_EQ(f.list.RecordOfRow(3)->m_nPort, 8006);
  EXPECT_EQ(f.list.RecordOfRow(1), nullptr);
  EXPECT_EQ(f.list.RecordOfRow(0), nullptr);
  for (int r = 0; r < f.rows.Count(); ++r) f.rows.SetChecked(r, true);
  const auto selected = f.list.CheckedRecords();
  ASSERT_EQ(selected.size(), 2u);  // row 0 never counts, the row without a record is skipped
  EXPECT_EQ(selected[0].m_strIp, "10.0.0.2");
  EXPECT_EQ(selected[1].m_strIp, "10.0.0.1");
}

// The steps build on each other. In the second, rows 1 and 3 stay checked and row 0 keeps its
// check; in the fourth, row 3 is the last to go and row 0 falls with it.
TEST(DeviceList, SelectAllRules) {
  // Each step clicks one box; then the expected checks of rows 0..3 and the Select All state.
  struct Step {
    int click;
    std::vector<bool> checks;
    bool selectAll;
  } steps[] = {
      {0, {true, true, true, true}, true},      // Select All checks every device row
      {2, {true, true, false, true}, true},     // unchecking one leaves Select All while others are checked
      {1, {true, false, false, true}, true},
      {3, {false, false, false, false}, false}, // the last one unchecked clears it
      {1, {false, true, false, false}, false},
      {2, {false, true, true, false}, false},
      {3, {true, true, true, true}, true},      // the last unchecked row checked by hand checks it
      {0, {false, false, false, false}, false}, // and Select All clears them all
  };
  Fixture f;
  for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) f.list.ManualAdd(Entry(ip));
  int n = 0;
  for (const Step& s : steps) {
    f.ClickBox(s.click);
    std::vector<bool> checks;
    for (int r = 0; r < 4; ++r) checks.push_back(f.rows.Checked(r));
    EXPECT_EQ(checks, s.checks) << "step " << n;
    EXPECT_EQ(f.list.SelectAll(), s.selectAll) << "step " << n;
    ++n;
  }
  // Still so after the last step took the check away: unchecking through Select All leaves the
  // selection alone.
  EXPECT_TRUE(f.rows.Selected(3));  // a row checked by hand is selected
}

// Rows 2 and 4 are checked. Removing row 4 first leaves row 2 where it was; from the top, removing
// row 2 would shift the other to row 3. The order shows in the returned handles, 11 of row 4
// before 33 of row 2.
TEST(DeviceList, DeleteGoesFromTheLastRowUpAndLogsSessionsOut) {
  Fixture f;
  for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}) f.list.ManualAdd(Entry(ip));
  // rows: Select All, .4, .3, .2, .1
  f.list.Records()[0].m_nLoginHandle = 11;  // 10.0.0.1
  f.list.Records()[2].m_nLoginHandle = 33;  // 10.0.0.3
  f.rows.SetChecked(2, true);
  f.rows.SetChecked(4, true);
  EXPECT_EQ(f.list.DeleteChecked(), (std::vector<int>{11, 33}));
  EXPECT_EQ(f.RowIps(), (std::vector<std::string>{"Select All", "10.0.0.4", "10.0.0.2"}));
  EXPECT_EQ(f.RecordIps(), (std::vector<std::string>{"10.0.0.2", "10.0.0.4"}));
  EXPECT_EQ(f.list.DeletedIps(), (std::vector<std::string>{"10.0.0.1", "10.0.0.3"}));

  EXPECT_TRUE(f.list.DeleteChecked().empty());  // nothing checked: nothing changes
  EXPECT_EQ(f.rows.Count(), 3);

  f.ClickBox(0);
  f.list.DeleteChecked();
  EXPECT_EQ(f.rows.Count(), 1);
  EXPECT_FALSE(f.rows.Checked(0));
  EXPECT_FALSE(f.list.SelectAll());
}

TEST(DeviceList, EditCases) {
  struct Case {
    const char* name;
    int sel;
    const char* ip;
    CDeviceList::AddResult result;
    std::vector<std::string> rows;
    std::vector<std::string> records;
    std::vector<int> loggedOut;
    std::vector<std::string> deleted;
  } cases[] = {
      {"keep ip moves the device up and to the end", 3, "10.0.0.1", CDeviceList::AddResult::Added,
       {"Select All", "10.0.0.1", "10.0.0.3", "10.0.0.2"}, {"10.0.0.2", "10.0.0.3", "10.0.0.1"}, {5}, {"10.0.0.1"}},
      {"new ip adds a device and keeps the old", 3, "10.0.0.9", CDeviceList::AddResult::Added,
       {"Select All", "10.0.0.9", "10.0.0.3", "10.0.0.2", "10.0.0.1"},
       {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.9"}, {}, {}},
      {"another device's ip is refused", 3, "10.0.0.2", CDeviceList::AddResult::Existed,
       {"Select All", "10.0.0.3", "10.0.0.2", "10.0.0.1"}, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {}, {}},
      {"no selection adds", -1, "10.0.0.8", CDeviceList::AddResult::Added,
       {"Select All", "10.0.0.8", "10.0.0.3", "10.0.0.2", "10.0.0.1"},
       {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.8"}, {}, {}},
      {"empty ip does nothing", 2, "", CDeviceList::AddResult::Empty,
       {"Select All", "10.0.0.3", "10.0.0.2", "10.0.0.1"}, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {}, {}},
      {"the Select All row is no address", 0, "Select All", CDeviceList::AddResult::Invalid,
       {"Select All", "10.0.0.3", "10.0.0.2", "10.0.0.1"}, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {}, {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) f.list.ManualAdd(Entry(ip));
    f.list.Records()[0].m_nLoginHandle = 5;
    std::vector<int> loggedOut;
    EXPECT_EQ(f.list.Edit(c.sel, Entry(c.ip, 8006, "admin", "pw"), loggedOut), c.result) << c.name;
    EXPECT_EQ(f.RowIps(), c.rows) << c.name;
    EXPECT_EQ(f.RecordIps(), c.records) << c.name;
    EXPECT_EQ(loggedOut, c.loggedOut) << c.name;
    EXPECT_EQ(f.list.DeletedIps(), c.deleted) << c.name;
  }
}

// The record's port picks the scheme: 8006 gives http, 2001 gives https, and a row without a
// record gets https too. The port in the address is 2004 in either case. After both inserts row 1
// holds the bad text and row 4 is .1; row 9 lies past the end.
TEST(DeviceList, WebAddressByRecordPort) {
  Fixture f;
  f.list.ManualAdd(Entry("10.0.0.1", 8006));
  f.list.ManualAdd(Entry("10.0.0.2", 2001));
  f.rows.Insert(1, "10.0.0.3");
  f.rows.Insert(1, "bad host/x");
  struct Case {
    int row;
    std::optional<std::string> url;
  } cases[] = {
      {0, std::nullopt},
      {1, std::nullopt},
      {2, "https://10.0.0.3:2004"},
      {3, "https://10.0.0.2:2004"},
      {4, "http://10.0.0.1:2004"},
      {9, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(f.list.WebAddress(c.row), c.url) << c.row;
}

// Rows 2 and 3 hold like devices and differ by place, white and grey; row 1 has Unknown in its
// model column and turns yellow.
TEST(DeviceList, RowColours) {
  Fixture f;
  f.list.ManualAdd(Entry("10.0.0.1"));
  f.list.ManualAdd(Entry("10.0.0.2"));
  f.rows.Insert(1, "10.0.0.3");
  f.rows.SetText(1, 1, "Unknown");
  struct Case {
    int row;
    SRgb colour;
  } cases[] = {{0, kRowWhite}, {1, kRowYellow}, {2, kRowWhite}, {3, kRowGrey}};
  for (const Case& c : cases) EXPECT_EQ(f.list.RowColour(c.row), c.colour) << c.row;
}

// A model passes when it holds TQ-R, even past its start as in XTQ-R, but not right after N, e or
// t.
TEST(DeviceList, DiscoveredDevices) {
  struct Case {
    const char* model;
    bool accepted;
  } models[] = {{"TQ-R2000", true}, {"XTQ-R", true},   {"TQ-X2000", false}, {"TQR", false},
                {"NTQ-R", false},   {"eTQ-R", false},  {"tTQ-R", false},    {"QMB31X", false}};
  for (const Case& c : models) EXPECT_EQ(CDeviceList::ModelAccepted(c.model), c.accepted) << c.model;

  Fixture f;
  f.list.ManualAdd(Entry("10.0.0.1"));
  f.rows.SetChecked(1, true);
  f.list.DeleteChecked();
  f.list.ManualAdd(Entry("10.0.0.2"));
  EXPECT_FALSE(f.list.AddDiscovered("10.0.0.1", "TQ-R1", "v", "s", "pw"));  // deleted by the engineer
  EXPECT_FALSE(f.list.AddDiscovered("10.0.0.2", "TQ-R1", "v", "s", "pw"));  // already listed
  EXPECT_FALSE(f.list.AddDiscovered("10.0.0", "TQ-R1", "v", "s", "pw"));
  EXPECT_TRUE(f.list.AddDiscovered("10.0.0.5", "TQ-R1", "V2", "SN9", "pw"));
  EXPECT_EQ(f.rows.Text(2, 0), "10.0.0.5");  // at the end of the list
  EXPECT_EQ(f.rows.Text(2, 3), "SN9");
  const tagAddDevInfo& rec = f.list.Records().back();
  EXPECT_EQ(rec.m_strUser, "power_admin");
  EXPECT_EQ(rec.m_strPassword, "pw");
  EXPECT_EQ(rec.m_nPort, 2001);
  EXPECT_EQ(rec.m_nSource, kSourceDiscovered);
}

}  // namespace
