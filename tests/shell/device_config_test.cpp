#include <gtest/gtest.h>

#include "fakes.h"
#include "shell/device_config_engine.h"
#include "shell/ip_range.h"

namespace {

SFoundDevice Device(const std::string& mac, const std::string& serial, const std::string& ip = "10.1.1.5") {
  SFoundDevice d;
  d.mac = mac;
  d.serial = serial;
  d.ip = ip;
  d.model = "TQ-R2000";
  d.version = "V3";
  d.event = 1;
  d.listed = 1;
  d.kind = 2;
  return d;
}

// The engine is built from rows and discovery, so both are declared before it. SetUp adds the "全选"
// row, which is why the first device sits in row 1.
struct Page {
  CRowTable rows;
  CFakeDiscovery discovery;
  CDeviceConfigEngine engine{rows, discovery};
  Page() { engine.SetUp(); }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> out;
    for (int r = 0; r < rows.Count(); ++r) out.push_back(rows.Text(r, column));
    return out;
  }
};

TEST(DeviceConfig, ListsEachDeviceToSetUpOnceWithItsShownSerialAndAddress) {
  Page p;
  struct Case {
    SFoundDevice device;
    bool listed;
  };
  SFoundDevice a = Device("m1", "SN1", "192.168.0.100");
  // Unit and controller decide the shown suffix: unit 2 with controller 1 gives SN1-A and unit 4
  // with controller 2 gives SN1-B, while unit 1 keeps the plain serial whatever its controller.
  a.unit = 2;
  a.controller = 1;
  SFoundDevice b = Device("m2", "SN1", "10.1.1.2");
  b.unit = 4;
  b.controller = 2;
  SFoundDevice single = Device("m3", "SN3", "0.0.0.0");
  single.unit = 1;
  single.controller = 2;
  SFoundDevice notListed = Device("m4", "SN4");
  notListed.listed = 0;
  SFoundDevice otherKind = Device("m5", "SN5");
  otherKind.kind = 1;
  // Refused for its MAC although the serial is new; m1 and m2 share a serial and are both listed.
  // It has to come after m1 in the table.
  SFoundDevice again = Device("m1", "SN-again");
  const Case cases[] = {{a, true}, {b, true}, {single, true}, {notListed, false}, {otherKind, false}, {again, false}};
  for (const Case& c : cases) EXPECT_EQ(p.engine.AddRawDevice(c.device), c.listed) << c.device.mac;
  EXPECT_EQ(p.Column(0), (std::vector<std::string>{"全选", "SN1-A", "SN1-B", "SN3"}));
  EXPECT_EQ(p.Column(1), (std::vector<std::string>{"", "TQ-R2000", "TQ-R2000", "TQ-R2000"}));
  EXPECT_EQ(p.Column(2), (std::vector<std::string>{"", "未配置", "10.1.1.2", "未配置"}));
  for (const char* unset : {"127.0.0.1", "192.168.0.101"}) EXPECT_EQ(CDeviceConfigEngine::ShownAddress(unset), "未配置");
  ASSERT_EQ(p.engine.Devices().size(), 3u);
  EXPECT_EQ(p.engine.Devices()[1].m_record.serial, "SN1");  // the copy keeps the plain serial
}

TEST(DeviceConfig, SelfCheckTexts) {
  using Button = SSelfCheckTexts::BadDiskButton;
  struct Case {
    const char* name;
    SSelfCheck state;
    const char* disks;
    const char* ports;
    const char* temperature;
    Button button;
  } cases[] = {
      {"at 60 % no disk count", {12, 11, "ok", 60, 1, 2, 0, 4, 2}, "", "2/4", "正常", Button::Disable},
      {"done with a bad disk", {12, 11, "ok", 100, 2, 1, 1, 4, 4}, "11/12", "4/4", "异常", Button::Enable},
      {"done, all disks sound", {12, 12, "ok", 100, 0, 0, 0, -1, 2}, "12/12", "", "", Button::Keep},
      {"done, no disk count", {-1, -1, "ok", 100, 1, 1, 1, 4, -1}, "", "", "正常", Button::Disable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    p.engine.AddRawDevice(Device("m1", "SN1"));
    p.discovery.selfChecks["m1"] = c.state;
    p.engine.Click(1);
    const SSelfCheckTexts t = p.engine.SelfCheck();
    EXPECT_EQ(t.progress, c.state.progress);
    EXPECT_EQ(t.disks, c.disks);
    EXPECT_EQ(t.ports, c.ports);
    EXPECT_EQ(t.temperature, c.temperature);
    EXPECT_EQ(t.memory, "ok");
    EXPECT_EQ(t.badDisk, c.button);
  }
  Page silent;  // a device that does not answer, and the "全选" row, show empty fields
  silent.engine.AddRawDevice(Device("m1", "SN1"));
  for (int row : {1, 0}) {
    silent.engine.Click(row);
    const SSelfCheckTexts t = silent.engine.SelfCheck();
    EXPECT_EQ(t.progress, 0);
    EXPECT_TRUE(t.memory.empty() && t.disks.empty());
    EXPECT_EQ(t.badDisk, Button::Keep);
  }
}

TEST(DeviceConfig, RescanLocateAndTheManualSetting) {
  Page p;
  SFoundDevice d = Device("m1", "SN1");
  d.text340 = "t340";
  d.text386 = "t386";
  d.value116 = 513;
  d.byte432 = 7;
  d.value436 = 65535;
  p.engine.AddRawDevice(d);
  p.engine.Click(1);
  ASSERT_NE(p.engine.ManualTarget(), nullptr);
  p.engine.Locate();
  EXPECT_EQ(p.discovery.lamps, (std::vector<std::string>{"m1"}));
  EXPECT_EQ(p.engine.ManualConfig("m1", "10.2.0.9", "255.255.0.0", "10.2.0.1"), 1);
  ASSERT_EQ(p.discovery.netParams.size(), 1u);
  const SNetParam& sent = p.discovery.netParams[0].second;
  EXPECT_EQ(sent.ip, "10.2.0.9");
  EXPECT_EQ(sent.mask, "255.255.0.0");
  EXPECT_EQ(sent.gateway, "10.2.0.1");
  EXPECT_EQ(sent.text48, "t340");
  EXPECT_EQ(sent.text176, "t386");
  EXPECT_EQ(sent.value304, 513);
  EXPECT_EQ(sent.byte306, 7);
  EXPECT_EQ(sent.value308, 65535);

  p.engine.Rescan();
  EXPECT_TRUE(p.engine.RescanFlag());
  EXPECT_EQ(p.discovery.clearups, 1);
  EXPECT_EQ(p.discovery.inquiries, 1);
  EXPECT_EQ(p.rows.Count(), 0);  // no "全选" row any more
  p.engine.AddRawDevice(d);
  // The first device listed after a rescan sits in row 0 and is given its address like any.
  p.engine.Click(0);
  ASSERT_NE(p.engine.ManualTarget(), nullptr);
  EXPECT_EQ(p.engine.ManualTarget()->m_strMac, "m1");
  EXPECT_EQ(p.engine.ManualConfig("gone", "10.2.0.9", "255.255.0.0", "10.2.0.1"), 0);
  EXPECT_EQ(p.discovery.netParams.size(), 1u);
  Page fresh;  // the "全选" row and no row at all have no device
  fresh.engine.AddRawDevice(d);
  EXPECT_EQ(fresh.engine.ManualTarget(), nullptr);
  fresh.engine.Click(0);
  EXPECT_EQ(fresh.engine.ManualTarget(), nullptr);
}

TEST(IpRange, Checks) {
  const struct {
    const char* start;
    const char* end;
    const char* mask;
    const char* message;
  } cases[] = {
      {"192.168.1.10", "192.168.1.20", "255.255.255.0", ""},
      {"192.168.1.10", "192.168.1.10", "255.255.255.0", "IP地址段不合法"},
      {"192.168.1.10", "192.168.2.20", "255.255.255.0", "IP地址段，不属于同一个子网"},
      {"192.168.1.0", "192.168.1.20", "255.255.255.0", "IP地址段不合法"},
      {"192.168.1.10", "192.168.1.0", "255.255.255.0", "IP地址段不合法"},
      {"192.168.1.20", "192.168.1.10", "255.255.255.0", "IP地址段不合法"},
      {"192.168.1.11", "192.168.1.10", "255.255.255.0", "IP地址段不合法"},
      {"192.168.1.10", "192.168.1.11", "255.255.255.0", ""},
      {"0.168.1.10", "0.168.1.20", "255.255.255.0", "IP地址段不合法"},
      {"", "192.168.1.20", "255.255.255.0", "请填写适当的网络参数"},
      {"192.168.1.10", "192.168.1.20", "", "请填写适当的网络参数"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckRange(c.start, c.end, c.mask, "192.168.1.1"), c.message) << c.start;
  EXPECT_EQ(CheckRange("192.168.1.10", "192.168.1.20", "255.255.255.0", ""), "请填写适当的网络参数");
  EXPECT_EQ(RangeAddresses("10.0.0.10", "10.0.0.12"), (std::vector<std::string>{"10.0.0.10", "10.0.0.11", "10.0.0.12"}));
  EXPECT_EQ(RangeAddresses("10.0.0.20", "10.0.0.12"), (std::vector<std::string>{"10.0.0.20"}));
  EXPECT_EQ(RangeAddresses("10.0.0.1", "10.0.0.255").size(), 255u);
}

TEST(IpRange, OneProposalPerCheckedRowAndNoEmptyAddressIsSent) {
  Page p;
  for (const char* mac : {"m1", "m2", "m3"}) p.engine.AddRawDevice(Device(mac, std::string("SN-") + mac));
  for (int row = 1; row <= 3; ++row) p.rows.SetChecked(row, true);
  std::vector<SRangeRow> rows = RangeProposals(p.rows, {"10.0.0.5", "10.0.0.7"});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].address, "10.0.0.5");
  EXPECT_EQ(rows[1].address, "10.0.0.7");
  EXPECT_EQ(rows[2].address, "");
  EXPECT_EQ(rows[2].serial, "SN-m3");
  p.discovery.refuseNetParam = false;
  ApplyRangeAddresses(p.engine, rows, "255.255.255.0", "10.0.0.1");
  EXPECT_EQ(rows[0].address, "配置成功");
  EXPECT_EQ(rows[2].address, "无可用IP地址");
  ASSERT_EQ(p.discovery.netParams.size(), 2u);  // the row without an address was not sent
  EXPECT_EQ(p.discovery.netParams[1].first, "m2");
  EXPECT_EQ(p.discovery.netParams[1].second.ip, "10.0.0.7");
  EXPECT_EQ(p.discovery.netParams[1].second.text48, "");  // only the single-device setting carries it
  EXPECT_EQ(p.rows.Count(), 0);
  EXPECT_TRUE(p.engine.Devices().empty());
  ApplyRangeAddresses(p.engine, rows, "255.255.255.0", "10.0.0.1");
  for (const SRangeRow& row : rows) EXPECT_EQ(row.address, "配置参数错误");

  Page refusing;
  refusing.engine.AddRawDevice(Device("m1", "SN1"));
  refusing.rows.SetChecked(0, true);  // the "全选" row counts when checked, and has no device
  refusing.rows.SetChecked(1, true);
  refusing.discovery.refuseNetParam = true;
  rows = RangeProposals(refusing.rows, {"10.0.0.5", "10.0.0.6"});
  ApplyRangeAddresses(refusing.engine, rows, "255.255.255.0", "10.0.0.1");
  EXPECT_EQ(rows[0].address, "配置参数错误");
  EXPECT_EQ(rows[1].address, "配置失败");
}

}  // namespace
