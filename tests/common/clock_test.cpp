/*
 * Checks that the test clock moves without waiting and records its pauses, and that the real clock
 * shortens its waits by a scale, which can come from the environment.
 */
#include "common/clock.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using tessaly::Millis;

TEST(Clock, TestClockRecordsPausesAndAdvances) {
  tessaly::CTestClock clock;
  clock.Pause(Millis(300000));
  clock.Pause(Millis(0));
  clock.Advance(Millis(5));
  EXPECT_EQ(clock.Pauses(), (std::vector<Millis>{Millis(300000), Millis(0)}));
  EXPECT_EQ(clock.Now(), Millis(300005));
}

TEST(Clock, RealClockScalesItsPauses) {
  tessaly::CRealClock clock(0.001);
  const Millis before = clock.Now();
  clock.Pause(Millis(2000));  // 2 ms of real time
  // Now() counts unscaled time, so 2 ms of sleep reads as 2000; a sleep may overrun, hence no
  // upper bound.
  EXPECT_GE((clock.Now() - before).count(), 2000);
  const struct {
    const char* value;
    double scale;
  } cases[] = {{"0.5", 0.5}, {"", 1.0}, {"-2", 1.0}, {"x", 1.0}, {"2x", 1.0}};
  for (const auto& c : cases) {
    ::setenv("TESSALY_TIME_SCALE", c.value, 1);
    EXPECT_DOUBLE_EQ(tessaly::CRealClock::ScaleFromEnvironment(), c.scale) << c.value;
  }
  ::unsetenv("TESSALY_TIME_SCALE");
}

}  // namespace
