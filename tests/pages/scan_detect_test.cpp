// New-product detection against the vendor-SDK stand-in with canned replies, and the request
// bytes through a recording device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "device/connect_device.h"
#include "pages/detect_result.h"
#include "pages/dev_scan_engine.h"
#include "pages/scan_texts.h"
#include "run_fakes.h"

namespace {

namespace t = scan_texts;
using Seq = std::vector<std::string>;

// The 123 in the result and delete lines is the task id that the fixture's fixed time of
// 1700000123 leads to.
const std::string kPut = "PUT /QUARI/ContentMgmt/Cluster/Device/detect";
const std::string kResult = "GET /QUARI/ContentMgmt/Cluster/Device/detect/123/result";
const std::string kDelete = "DELETE /QUARI/ContentMgmt/Cluster/Device/detect/123";

// Records what the engine tells the window. It has no lock, so its fields may be read only while
// no other thread is reporting to it.
class CDetectView final : public IScanView {
 public:
  void ClearLogText(int) override { log.clear(); }
  void AppendLogText(int, const std::string& text) override { log += text; }
  // Sorts by control: status texts are kept in order, while a text set on the log control replaces
  // shownLog. The appended log is a separate record, so emptying the log area this way leaves log
  // untouched.
  void SetStatusText(int id, const std::string& text) override {
    if (id == kScanStatusControl) statuses.push_back(text);
    if (id == kScanLogControl) shownLog = text;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void RunStateChanged(bool) override {}
  void DetectStateChanged(bool running) override { detecting = running; }
  std::string log;
  // Starts as a text other than empty, so that a later write of "" can be noticed.
  std::string shownLog = "-";
  Seq statuses;
  Seq messages;
  bool detecting = false;
};

const std::string kSoundFlags = "<isBad>false</isBad><isDanger>false</isDanger><isLinkError>false</isLinkError>";

// With its defaults this is a disk without findings, so a test passes only the part it wants
// faulty. The firmware comes before the flags, which lets a long firmware text push the flags
// towards the end of the reply.
std::string Disk(const std::string& id, const std::string& health = "100", const std::string& flags = kSoundFlags,
                 const std::string& remap = "<remapSectorNum>0</remapSectorNum>",
                 const std::string& firmware = "<version>1</version>") {
  return "<DiskStatus><diskID>" + id + "</diskID><serialNum>SN" + id + "</serialNum><location>slot" + id +
         "</location><health>" + health + "</health>" + remap + "<FirmwareInformation>" + firmware +
         "</FirmwareInformation>" + flags + "</DiskStatus>";
}

// The order of the elements matters: the reader does not find an element that stands before one it
// has already looked for, as the out-of-order case below shows.
const std::string kSoundSystem =
    "<cpuFrequecyStatus>normal</cpuFrequecyStatus><cpuTestStatus>normal</cpuTestStatus>"
    "<cpuLinkStatus>normal</cpuLinkStatus><systemCardLinkStatus>normal</systemCardLinkStatus>"
    "<HBAStatus>normal</HBAStatus><factoryCheckStatus>normal</factoryCheckStatus>"
    "<ExpanderStatus><dismatchDiskVersion>false</dismatchDiskVersion>"
    "<dismatchDoubleControlerVersion>false</dismatchDoubleControlerVersion>"
    "<dismatchImageInformation>false</dismatchImageInformation>"
    "<sasAddressBurnStatus>normal</sasAddressBurnStatus></ExpanderStatus>";

// Progress is passed as text and placed before the system information. The line break after the
// XML declaration makes every reply go through the escaping in SimLine.
std::string Result(const std::string& progress, const std::string& info) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SystemResult version=\"2.0\"><progress>" + progress +
         "</progress><SystemInfo>" + info + "</SystemInfo></SystemResult>";
}

// The stand-in's canned replies are one line each; a reply's line breaks are written as \n.
std::string SimLine(const std::string& request, const std::string& reply) {
  // Backslashes are doubled as well, so a backslash followed by an n in a reply stays distinct
  // from an escaped line break.
  std::string escaped;
  for (char c : reply) {
    if (c == '\n') escaped += "\\n";
    else if (c == '\\') escaped += "\\\\";
    else escaped += c;
  }
  return "xml " + request + " => " + escaped + "\n";
}

// Runs the scan engine against devices described in a file in the temporary folder, which the
// environment variable FERROLINK_SIM points to. A test calls Devices() to write that file, then
// Engine() to get the engine, and resets the engine before it starts on another case.
class Detection : public testing::Test {
 protected:
  Detection() : clock(record) {
    m_dir = std::filesystem::temp_directory_path() / "scan_detect_sim";
    std::filesystem::create_directories(m_dir);
  }
  // The engine ends first, while the file and the variable its devices rely on still exist. The
  // variable is then removed so that later tests in this process do not pick it up.
  ~Detection() override {
    engine.reset();
    ::unsetenv("FERROLINK_SIM");
    std::filesystem::remove_all(m_dir);
  }
  // Devices at 10.9.0.k: each answers the start and delete, and its result request with its reply.
  void Devices(const Seq& results) {
    std::string sim;
    for (size_t k = 0; k < results.size(); ++k) {
      sim += "device " + Ip(k) + " 8000 admin secret\n" + SimLine(kPut, "<ResponseStatus/>") +
             SimLine(kDelete, "<ResponseStatus/>");
      // An empty reply writes no line for the result request, so that request fails although the
      // start still succeeds.
      if (!results[k].empty()) sim += SimLine(kResult, results[k]);
    }
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the variable points to it.
    std::ofstream(m_dir / "sim.txt", std::ios::binary) << sim;
    ::setenv("FERROLINK_SIM", (m_dir / "sim.txt").c_str(), 1);
  }
  // Counts from 0 while the addresses start at 1: index 0 is 10.9.0.1.
  static std::string Ip(size_t k) { return "10.9.0." + std::to_string(k + 1); }
  std::vector<SRunDevice> Rows(size_t n, int port = 8000) {
    std::vector<SRunDevice> rows;
    for (size_t k = 0; k < n; ++k) rows.push_back({Ip(k), "admin", "secret", port});
    return rows;
  }
  // Builds the engine on the first call and returns the same one afterwards. A connector passed
  // while an engine exists is therefore ignored; reset the engine first to have it used.
  CDevScanEngine& Engine(DeviceConnector connect = {}) {
    if (!engine) {
      SScanOptions options;
      options.packageFolder = m_dir.string() + "/";
      options.schemaHost = "http://schema.test";
      // A fixed time keeps the task id at 123, which the canned request lines need in order to
      // match.
      options.calendarSeconds = [] { return 1700000123LL; };
      if (!connect)
        connect = [](const std::string& ip, const std::string& user, const std::string& pw, int port,
                     std::string& error) { return ConnectDevice(ip, user, pw, port, error); };
      engine = std::make_unique<CDevScanEngine>(view, connect, clock, options);
    }
    return *engine;
  }

  CEventRecord record;
  CRecordingClock clock;
  CDetectView view;
  std::unique_ptr<CDevScanEngine> engine;
  std::filesystem::path m_dir;
};

TEST(DetectBody, GoldenBytes) {
  EXPECT_EQ(FormatDetectBody(123, "total", "http://schema.test"),
            "<SystemDetect version=\"2.0\" xmlns=\"http://schema.test/ver20/XMLSchema\">\r\n"
            "<taskID>123</taskID>\r\n<type>total</type>\r\n</SystemDetect>\r\n");
  // A short id is written as it is, without leading zeros, and the host goes in front of the fixed
  // path unchanged.
  EXPECT_EQ(FormatDetectBody(7, "simple", "h"),
            "<SystemDetect version=\"2.0\" xmlns=\"h/ver20/XMLSchema\">\r\n<taskID>7</taskID>\r\n"
            "<type>simple</type>\r\n</SystemDetect>\r\n");
}

// A reply that filled the buffer is never sound, even where what arrived reads as a whole document.
TEST(DetectReply, CutReplyIsNeverSound) {
  // The same complete text is read twice and only the cut flag differs, so the flag alone decides
  // the second result.
  const std::string whole = Result("100", kSoundSystem);
  EXPECT_TRUE(ReadDetectResult("ip", whole.c_str(), false).sound);
  const SDetectReading cut = ReadDetectResult("ip", whole.c_str(), true);
  EXPECT_FALSE(cut.sound);
  EXPECT_EQ(cut.line, std::string("ip:") + t::kReplyCut + "\n");
}

TEST_F(Detection, OneDevicesReplyAsItsLine) {
  const std::string ip = Ip(0);
  // The HBA element stands first here. By the time the reader looks for it, the search has passed
  // it, so only the factory check, which is still ahead, is reported.
  const std::string outOfOrder =
      "<HBAStatus>abnormal</HBAStatus><cpuFrequecyStatus>normal</cpuFrequecyStatus>"
      "<cpuTestStatus>normal</cpuTestStatus><cpuLinkStatus>normal</cpuLinkStatus>"
      "<systemCardLinkStatus>normal</systemCardLinkStatus><factoryCheckStatus>abnormal</factoryCheckStatus>";
  // These sound disks take up at least 8192 bytes, so the one faulty disk added after them is
  // found only if the reply is read well beyond 4 KiB.
  std::string manyDisks;
  while (manyDisks.size() < 8192) manyDisks += Disk("1");
  // The second disk's bad mark lies beyond the end of the reply buffer.
  const std::string longFirmware(CDeviceInfo::kXmlReplyMax, 'f');
  // The firmware text alone is as long as the reply buffer, so the reply is cut inside it. The
  // expected line reports the cut and must not call the device sound on the strength of the first
  // disk.
  const std::string cutDisk = Disk("2", "100", "<isBad>true</isBad>", "<remapSectorNum>0</remapSectorNum>", longFirmware);
  struct Case {
    const char* what;
    std::string reply;
    std::string line;
    int progressSum;  // 100: the run ends
  };
  // Only findings are written, each followed by three spaces. A disk with health 98 and a bad mark
  // gives its id, serial number and slot once, then both findings; a disk with health 100, no
  // remapped sectors and no flag set gives nothing, as disk 2 between two faulty ones shows.
  const Case cases[] = {
      {"all sound", Result("100", kSoundSystem + Disk("1") + Disk("2")), ip + ":正常\n", 100},
      {"abnormal HBA", Result("100", kSoundSystem.substr(0, kSoundSystem.find("<HBAStatus>")) +
                                         "<HBAStatus>abnormal</HBAStatus><factoryCheckStatus>normal</factoryCheckStatus>"),
       ip + ":HBA卡处于闪断状态   \n", 100},
      {"health 98 and a bad mark",
       Result("100", kSoundSystem + Disk("1", "98", "<isBad>true</isBad><isDanger>false</isDanger>")),
       ip + ":1 SN1 slot1 健康状态(百分比):98   磁盘为坏盘   \n", 100},
      {"two faulty disks",
       Result("100", kSoundSystem + Disk("1", "100", "<isBad>false</isBad><isNCQError>yes</isNCQError>") + Disk("2") +
                         Disk("3", "97", kSoundFlags, "<remapSectorNum>12</remapSectorNum>")),
       ip + ":1 SN1 slot1 *NCQ错误   3 SN3 slot3 健康状态(百分比):97   重映射扇区数:12   \n", 100},
      {"progress 50", Result("50", kSoundSystem), ip + ":进度:50", 50},
      {"missing elements", Result("100", "<cpuFrequecyStatus>slow</cpuFrequecyStatus>" + Disk("4", "100", "", "")),
       ip + ":cpu频率状态:slow   4 SN4 slot4 重映射扇区数:   \n", 100},
      {"elements out of order are not found", Result("100", outOfOrder), ip + ":工厂检测状态异常   \n", 100},
      {"not XML", "HTTP/1.1 500 Internal Server Error", ip + ":进度:", 0},
      {"longer than the old 4 KiB buffer", Result("100", kSoundSystem + manyDisks + Disk("9", "90")),
       ip + ":9 SN9 slot9 健康状态(百分比):90   \n", 100},
      {"longer than the reply buffer", Result("100", kSoundSystem + Disk("1") + cutDisk),
       ip + ":进度:" + t::kReplyCut, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old engine goes before its device file is rewritten, and Engine() then builds a new one
    // with no tasks left over.
    engine.reset();
    view = CDetectView();
    Devices({c.reply});
    ASSERT_EQ(Engine().StartDetect("total", Rows(1)), CDevScanEngine::EDetectStart::Started);
    EXPECT_TRUE(view.detecting);
    // One call is one round of result requests; nothing polls by itself here, so the checks below
    // see the state after exactly one round.
    Engine().QueryDetectProgress();
    EXPECT_EQ(view.log, c.line);
    EXPECT_EQ(Engine().Log(), c.line);
    // Only a progress of 100 ends the detection; 50 or an unreadable reply leaves it going.
    EXPECT_EQ(view.detecting, c.progressSum != 100);
    EXPECT_EQ(view.statuses.back(), c.progressSum == 100 ? t::kDetectDone : t::kDetectStarting);
    EXPECT_EQ(Engine().DetectTasks().at(0).m_nStatus, 0);  // a finished task still runs
  }
}

TEST_F(Detection, ProgressOverDevicesAndFailedRequests) {
  struct Case {
    const char* what;
    Seq replies;  // empty: the device has no answer for the result request
    std::string log;
    std::string status;
    bool detecting;
    std::vector<int> statuses;
  };
  // A failed request takes its task out of the reckoning: with one failure and one device at 100
  // the run is done, whereas 50 and 100 keep it going. Only when every request fails is the run
  // itself reported as failed.
  const Case cases[] = {
      {"50 and 100", {Result("50", ""), Result("100", kSoundSystem)},
       Ip(0) + ":进度:50" + Ip(1) + ":正常\n", t::kDetectStarting, true, {0, 0}},
      {"a failed request, then 100", {"", Result("100", kSoundSystem)},
       Ip(0) + "接口调用失败" + Ip(1) + ":正常\n", t::kDetectDone, false, {-1, 0}},
      {"a sound device after one with findings",
       {Result("100", "<cpuTestStatus>abnormal</cpuTestStatus>"), Result("100", kSoundSystem)},
       Ip(0) + ":cpu频率状态:   cpu测试状态:异常   \n" + Ip(1) + ":正常\n", t::kDetectDone, false, {0, 0}},
      {"every request fails", {"", ""}, Ip(0) + "接口调用失败" + Ip(1) + "接口调用失败", t::kDetectFailed, false,
       {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.reset();
    view = CDetectView();
    Devices(c.replies);
    ASSERT_EQ(Engine().StartDetect("simple", Rows(c.replies.size())), CDevScanEngine::EDetectStart::Started);
    Engine().QueryDetectProgress();
    EXPECT_EQ(view.log, c.log);
    EXPECT_EQ(view.statuses.back(), c.status);
    EXPECT_EQ(view.detecting, c.detecting);
    std::vector<int> statuses;
    for (const auto& task : Engine().DetectTasks()) {
      statuses.push_back(task.m_nStatus);
      // The task id is kept as text in the package-name field.
      EXPECT_EQ(task.m_strPackageName, "123");
    }
    EXPECT_EQ(statuses, c.statuses);
    // A run with no task left running has logged its devices out.
    const bool ended = std::count(statuses.begin(), statuses.end(), 0) == 0;
    // Devices are released together and not one by one: while one task has status 0, even a task
    // that failed with -1 keeps its device.
    for (const auto& task : Engine().DetectTasks()) EXPECT_EQ(task.m_pDevice == nullptr, ended);
  }
}

TEST_F(Detection, StopDeletesAndEndsTheRun) {
  Devices({Result("50", "")});
  ASSERT_EQ(Engine().StartDetect("total", Rows(1)), CDevScanEngine::EDetectStart::Started);
  // A second start during a run is refused, and the checks below still find the single task of the
  // first.
  EXPECT_EQ(Engine().StartDetect("total", Rows(1)), CDevScanEngine::EDetectStart::Refused);
  Engine().QueryDetectProgress();
  Engine().StopDetect();
  EXPECT_EQ(view.shownLog, "");              // the log area is emptied on screen
  EXPECT_EQ(Engine().Log(), Ip(0) + ":进度:50");  // the log text stays
  EXPECT_FALSE(view.detecting);
  ASSERT_EQ(Engine().DetectTasks().size(), 1u);
  // A stopped task has status 1, as against 0 for a running and -1 for a failed one.
  EXPECT_EQ(Engine().DetectTasks()[0].m_nStatus, 1);
  EXPECT_EQ(Engine().DetectTasks()[0].m_pDevice, nullptr);
  // A query now finds nothing running: the log is emptied and nothing else changes.
  view.statuses.clear();
  Engine().QueryDetectProgress();
  EXPECT_EQ(Engine().Log(), "");
  EXPECT_TRUE(view.statuses.empty());
}

TEST_F(Detection, StartBoxesAndDeviceKinds) {
  Devices({Result("100", kSoundSystem)});
  struct Case {
    const char* what;
    std::vector<SRunDevice> rows;
    CDevScanEngine::EDetectStart result;
    Seq boxes;
    int selected, failed;
  };
  // Equal rows are merged before the count, so the same device given twice is one selected device.
  // A wrong password counts as selected and as failed, and with no other device the start ends in
  // a box.
  const Case cases[] = {
      {"no rows", {}, CDevScanEngine::EDetectStart::NoDevice, {t::kDetectNoDevice}, 0, 0},
      {"wrong password", {{Ip(0), "admin", "bad", 8000}}, CDevScanEngine::EDetectStart::AllFailed, {t::kAllFailed}, 1, 1},
      {"the same row twice", {{Ip(0), "admin", "secret", 8000}, {Ip(0), "admin", "secret", 8000}},
       CDevScanEngine::EDetectStart::Started, {}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.reset();
    view = CDetectView();
    EXPECT_EQ(Engine().StartDetect("total", c.rows), c.result);
    EXPECT_EQ(view.messages, c.boxes);
    EXPECT_EQ(Engine().DetectSelected(), c.selected);
    EXPECT_EQ(Engine().DetectFailed(), c.failed);
    EXPECT_EQ(view.detecting, c.result == CDevScanEngine::EDetectStart::Started);
    // A start that ends in a box must also empty the status line, so no preparing text is left
    // behind.
    if (!c.boxes.empty()) {
      EXPECT_EQ(view.statuses.back(), "");
    }
  }
}

TEST_F(Detection, RequestsAndTheDevicesThatTakePart) {
  // 10.9.0.1 and .3 are SDK devices (.3 refuses the start); .2 is a management-service device.
  long long now = 1700000998;
  // Ignores the user, password and port and always returns a device, so any device that drops out
  // does so because of its kind or its refused request, not because of its login.
  DeviceConnector connect = [this](const std::string& ip, const std::string&, const std::string&, int,
                                   std::string&) -> std::unique_ptr<CDeviceInfo> {
    return std::make_unique<CXmlDevice>(ip, ip == Ip(1) ? kDeviceTypeQvx : kDeviceTypeSdk, record,
                                        ip != Ip(2));
  };
  SScanOptions options;
  options.schemaHost = "http://h";
  // Each call moves the time on by one second, which makes the ids show who used one: 998 goes to
  // the first device and 999 to the third, so the second took none.
  options.calendarSeconds = [&now] { return now++; };
  // Set directly and not through Engine(), since this test needs its own options and connector.
  engine = std::make_unique<CDevScanEngine>(view, connect, clock, options);
  ASSERT_EQ(engine->StartDetect("total", Rows(3)), CDevScanEngine::EDetectStart::Started);
  // All three rows count as selected, but only one as failed, although two of the devices drop
  // out.
  EXPECT_EQ(engine->DetectSelected(), 3);
  EXPECT_EQ(engine->DetectFailed(), 1);
  EXPECT_EQ(view.statuses, (Seq{t::kDetectPreparing, t::kDetectStarting}));
  const std::string body1 = FormatDetectBody(998, "total", "http://h");
  const std::string body3 = FormatDetectBody(999, "total", "http://h");
  engine->QueryDetectProgress();
  engine->StopDetect();
  engine->WaitForRun();
  engine.reset();  // the ended devices have logged out on the engine's own threads by now
  Seq all = record.All();
  // Logouts come from the engine's own threads and may fall anywhere among the requests, so they
  // are taken out before the order is compared.
  Seq requests;
  for (const auto& e : all)
    if (e.rfind("logout", 0) != 0) requests.push_back(e);
  // The start is sent without asking for a reply text, the result and the delete with one. The
  // third device refused its start and so gets neither of the later requests.
  EXPECT_EQ(requests, (Seq{Ip(0) + " " + kPut + " | " + body1, Ip(2) + " " + kPut + " | " + body3,
                           Ip(0) + " GET /QUARI/ContentMgmt/Cluster/Device/detect/998/result [reply]",
                           Ip(0) + " DELETE /QUARI/ContentMgmt/Cluster/Device/detect/998 [reply]"}));
  std::sort(all.begin(), all.end());
  // Whether it finished the run, was passed over or refused the start, each device must log out
  // exactly once.
  EXPECT_EQ(std::count(all.begin(), all.end(), "logout " + Ip(0)), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "logout " + Ip(1)), 1);  // not an SDK device: at once
  EXPECT_EQ(std::count(all.begin(), all.end(), "logout " + Ip(2)), 1);
}

}  // namespace
