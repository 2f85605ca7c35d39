/*
 * Checks the helpers under the dialogs: the conversion of dialog units to pixels, file filters and
 * web addresses, the message box, and the passing of work to the UI thread. The unit and text
 * helpers are compared with fixed results. The message box is really opened and accepted by a
 * timer, and the thread tests run the event loop by hand, so that nothing queued is delivered
 * before the test asks for it.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <functional>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include "ui/dialog_units.h"
#include "ui/services.h"
#include "ui/ui_thread.h"

namespace {

TEST(DialogUnits, MulDivRoundsLikeThePlatform) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {10, 7, 4, 18},   // 17.5 rounds up
      {9, 7, 4, 16},    // 15.75
      {1, 1, 2, 1},     // half rounds away from zero
      {-10, 7, 4, -18},
      {37, 6, 4, 56},   // 55.5
      {0, 6, 4, 0},
      {5, 5, 0, -1},    // no divisor
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
  }
}

TEST(DialogUnits, RectangleUsesQuarterWidthAndEighthHeight) {
  const QSize base(6, 13);
  // Horizontal values are multiplied by 6/4 and vertical ones by 13/8, then rounded: 37 gives 55.5
  // and so 56, 13 gives 21.125 and so 21, 46 gives 69, 16 gives 26. In the size below, 607 gives
  // 910.5 and so 911.
  EXPECT_EQ(ui::DluToPixels(QRect(37, 13, 46, 16), base), QRect(56, 21, 69, 26));
  EXPECT_EQ(ui::DluToPixels(QSize(607, 367), base), QSize(911, 596));
}

TEST(DialogUnits, BaseUnitsGrowWithTheFont) {
  // Compares the sizes with each other instead of with fixed pixels, which depend on the fonts
  // installed.
  const QSize small = ui::DialogBaseUnits(ui::DialogFont("MS Shell Dlg", 8));
  const QSize large = ui::DialogBaseUnits(ui::DialogFont("MS Shell Dlg", 16));
  EXPECT_GT(small.width(), 0);
  EXPECT_GT(small.height(), 0);
  EXPECT_GT(large.width(), small.width());
  EXPECT_GT(large.height(), small.height());
}

TEST(Services, PipeFiltersBecomeQtFilters) {
  // The input is pairs of description and pattern, closed by "||". The result keeps the
  // descriptions, which already hold the pattern in brackets as Qt expects, and joins them with
  // ";;".
  EXPECT_EQ(ui::QtFilterFromPipes("存储信息文件 (*.csv)|*.csv|所有文件 (*.*)|*.*||"),
            "存储信息文件 (*.csv);;所有文件 (*.*)");
  EXPECT_EQ(ui::QtFilterFromPipes(""), "");
}

TEST(Services, OnlyWebAddressesAreOpenedAsUrls) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"http://10.0.0.1:2004", true},
      {"https://10.0.0.1:2004", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://:2004", false},
      {"10.0.0.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::IsWebAddress(c.url), c.ok) << c.url;
}

// Runs a real message box: look is handed the box while it is shown, then the box is accepted.
int RunMessageBox(const std::string& text, const std::string& caption, const std::function<void(QMessageBox&)>& look) {
  ui::CQtUiServices services;
  QTimer closer;
  // MessageBox returns only when the box is closed, so the timer must be running before the call;
  // it fires from the event loop of the box. It repeats because a tick may come before the box is
  // visible.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      look(*box);
      box->accept();
    }
  });
  closer.start(10);
  return services.MessageBox(nullptr, text, caption, ui::kMsgOk);
}

// Texts from files and devices are shown as they are, never read as markup.
TEST(Services, MessageBoxShowsItsTextAsPlainText) {
  // Starts as RichText, so the test fails if look was never called.
  Qt::TextFormat format = Qt::RichText;
  QString shown;
  EXPECT_EQ(RunMessageBox("<b>name</b>", "Tessaly",
                          [&](QMessageBox& box) {
                            format = box.textFormat();
                            shown = box.text();
                          }),
            ui::kResultOk);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown.toStdString(), "<b>name</b>");
}

// The desktop draws the caption beside its own buttons; a box sized for a short text alone
// showed "Tes…".
TEST(Services, MessageBoxIsWideEnoughForItsWholeCaption) {
  for (const char* caption : {"Tessaly", "自动配置", "A caption a good deal longer than its text"}) {
    SCOPED_TRACE(caption);
    // Stays 0 if look is never called, and both comparisons below then fail.
    int width = 0;
    RunMessageBox("请勾选设备", caption, [&](QMessageBox& box) { width = box.width(); });
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // Room for the caption and at least an icon and three buttons of a title bar's height.
    EXPECT_GE(width, title.horizontalAdvance(QString::fromUtf8(caption)) + 4 * title.height());
    EXPECT_GE(width, ui::TitleBarWidth(caption));
  }
}

TEST(UiThread, TextsFromWorkersArriveOnTheUiThreadInOrder) {
  ui::CUiPoster poster;
  std::vector<std::string> received;
  std::vector<std::thread::id> threads;
  // The callback fills plain vectors without a lock, which works because it runs on the test's own
  // thread.
  ui::CTextChannel channel(poster, [&](const std::string& text) {
    received.push_back(text);
    threads.push_back(std::this_thread::get_id());
  });
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) channel.Send("[INFO] line " + std::to_string(i) + "\r\n");
  });
  // After the join all 50 texts have been sent, so an empty list proves that Send queues them and
  // does not call the receiver directly.
  worker.join();
  EXPECT_TRUE(received.empty());  // nothing runs until the UI thread takes its events
  QElapsedTimer timer;
  // Bounds the wait to 5 seconds, so a lost text fails the count below and does not hang the test.
  timer.start();
  while (received.size() < 50 && timer.elapsed() < 5000) QCoreApplication::processEvents();
  ASSERT_EQ(received.size(), 50u);
  EXPECT_EQ(received.front(), "[INFO] line 0\r\n");
  EXPECT_EQ(received.back(), "[INFO] line 49\r\n");
  for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(UiThread, CallsQueuedWhenThePosterGoesAreDropped) {
  int runs = 0;
  {
    ui::CUiPoster poster;
    // The poster is destroyed with this call still queued. The counter is declared outside the
    // block, so it can be read after the events have been processed and must still be 0.
    poster.Post([&] { ++runs; });
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
}

}  // namespace
