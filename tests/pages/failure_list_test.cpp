// The list of failed logins that ends every run page's summary: one device a line, address
// first, each reason as the device factory gave it.
#include <gtest/gtest.h>

#include <functional>

#include "common/packages.h"
#include "common/temp_folder.h"
#include "down_fakes.h"
#include "pages/base_up_engine.h"
#include "pages/base_up_texts.h"
#include "pages/log_down_texts.h"
#include "pages/patch_up_engine.h"
#include "pages/patch_up_texts.h"
#include "pages/scan_texts.h"
#include "scan_fakes.h"

namespace {

using Seq = std::vector<std::string>;

// Reasons as the factory gives them: the unknown-error text has no line end, others have one.
const std::map<std::string, std::string> kReasons = {
    {"10.0.0.2", "未知错误"},
    {"10.0.0.3", "[ERR] 未能探测到设备\r\n"},
    {"10.0.0.4", "登录失败"},
};
const std::string kListed = "10.0.0.2未知错误\r\n10.0.0.3[ERR] 未能探测到设备\r\n10.0.0.4登录失败\r\n";

class FailureList : public testing::Test {
 protected:
  FailureList() : factory(record), downFactory(record), clock(record), listener(record), scanView(view) {}
  void SetUp() override {
    for (const auto& [ip, reason] : kReasons) {
      factory.units[ip].reason = reason;
      downFactory.units[ip].Reason(reason);
    }
    factory.units["10.0.0.1"] = {};
    downFactory.units["10.0.0.1"] = {};
    const std::string ini = "[TOTALNUM]\r\nnum=1\r\n[PAG1]\r\nname=a.bin\r\n";
    folder.Write("patch/COM.ini", ini);
    folder.Write("patch/a.bin", "A");
    folder.Write("V1_S2/COM.ini", ini);
    folder.Write("V1_S2/ALLPAG/a.bin", "A");
    folder.Write("package/" + tessaly::ScanPackageName(), "SCAN");
  }
  // One run to its end over the rows; the engine's log.
  template <class TEngine, class TStart>
  std::string Run(TEngine& engine, CRecordingView& idle, TStart start) {
    start(engine);
    EXPECT_TRUE(idle.WaitIdle());
    engine.WaitForRun();
    return engine.Log();
  }
  std::string Package() const { return folder.Join("package") + "/"; }

  CEventRecord record;
  CFakeFactory factory;
  CFakeDownFactory downFactory;
  CRecordingClock clock;
  CFakeListener listener;
  CRecordingView view;
  CScanRecordingView scanView;
  CRecordingDownView downView;
  CTempFolder folder;
};

TEST_F(FailureList, EachFailedDeviceOnALineOfItsOwnOnEveryPage) {
  using RowSource = std::function<std::vector<SRunDevice>()>;
  struct Case {
    const char* page;
    std::string header;
    std::function<std::string(const RowSource&)> run;
  };
  const Case cases[] = {
      {"patch", patch_texts::kLoginFailedHeader,
       [&](const RowSource& rows) {
         CPatchUpEngine engine(view, factory.Connector(), clock, Package(), 936);
         return Run(engine, view, [&](CPatchUpEngine& e) { e.StartPatchUpgrade({"a.bin"}, folder.Join("patch"), rows); });
       }},
      {"baseline", base_texts::kLoginFailedHeader,
       [&](const RowSource& rows) {
         SBaseRunOptions options;
         options.baseFolder = folder.Path();
         options.packageFolder = Package();
         options.ping = [](const std::string&) { return true; };
         CBaseUpEngine engine(view, factory.Connector(), clock, options);
         return Run(engine, view, [&](CBaseUpEngine& e) { e.StartBaseUpgrade("V1", "S2", rows); });
       }},
      {"log download", logdown_texts::kLoginFailedHeader,
       [&](const RowSource& rows) {
         CLogDownEngine engine(downView, downFactory.Connector(), clock, listener,
                               SLogDownSetup{"", 936, [] { return std::time_t(1457187781); }});
         return Run(engine, downView.run, [&](CLogDownEngine& e) { e.StartDownload(folder.Join("logs"), rows); });
       }},
      {"scan", scan_texts::kLoginFailedHeader,
       [&](const RowSource& rows) {
         SScanOptions options;
         options.packageFolder = Package();
         CDevScanEngine engine(scanView, factory.Connector(), clock, options);
         return Run(engine, view, [&](CDevScanEngine& e) { e.StartScan(rows); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    view.Clear();
    downView.Clear();
    const std::string log = c.run([] { return Rows({"10.0.0.2", "10.0.0.1", "10.0.0.3", "10.0.0.4"}); });
    const std::string list = c.header + kListed;
    ASSERT_GE(log.size(), list.size()) << log;
    EXPECT_EQ(log.substr(log.size() - list.size()), list) << log;
  }
}

// The log-download page lists the failures of a start whose every login failed, too.
TEST_F(FailureList, EveryLoginFailedOnTheLogDownloadPage) {
  CLogDownEngine engine(downView, downFactory.Connector(), clock, listener,
                        SLogDownSetup{"", 936, [] { return std::time_t(1457187781); }});
  engine.StartDownload(folder.Join("logs"), [] { return Rows({"10.0.0.2", "10.0.0.3", "10.0.0.4"}); });
  EXPECT_TRUE(downView.run.WaitIdle());
  engine.WaitForRun();
  EXPECT_EQ(engine.Log(), logdown_texts::kLoginFailedHeader + kListed);
}

}  // namespace
