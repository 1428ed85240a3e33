// Set-up's and each watchdog pass's view of the screens: each question
// reaches the system once, a failed read included, and every later asker gets
// that same answer until the snapshot is renewed.
#include "core/screens/screens_snapshot.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_screens.h"

namespace orvex {
namespace {

// Forwards each question to a simulated system and counts the calls, so tests can see how often
// the snapshot reaches the system.
class CountingScreens final : public Screens {
 public:
  std::optional<ScreenList> list() override {
    ++lists;
    return inner.list();
  }
  std::optional<ScreenInfo> primary() override {
    ++primaries;
    return inner.primary();
  }
  std::optional<AdapterList> adapters() override {
    ++adapter_reads;
    return inner.adapters();
  }
  sim::SimScreens inner;
  int lists = 0;
  int primaries = 0;
  int adapter_reads = 0;
};

// After the first answers, the simulated screens change. The snapshot must still return the
// DISPLAY1 list and primary, and every counter must stay at one even though adapters() was asked
// twice.
TEST(ScreensSnapshotTest, EachQuestionReachesTheSystemOnceAndLaterChangesAreNotSeen) {
  CountingScreens live;
  live.inner.set_screens(ScreenList{sim::make_screen("\\\\.\\DISPLAY1", 1920, 1080, 0, 0)});
  ScreensSnapshot snapshot(live);
  const auto first = snapshot.list();
  const auto first_primary = snapshot.primary();
  snapshot.adapters();
  live.inner.set_screens(ScreenList{sim::make_screen("\\\\.\\DISPLAY2", 2560, 720, 0, 0)});
  EXPECT_EQ(snapshot.list(), first);
  EXPECT_EQ(snapshot.primary(), first_primary);
  snapshot.adapters();
  EXPECT_EQ((std::vector<int>{live.lists, live.primaries, live.adapter_reads}), (std::vector<int>{1, 1, 1}));
  ASSERT_TRUE(first && first->size() == 1);
  EXPECT_EQ((*first)[0].name, std::optional<std::string>("\\\\.\\DISPLAY1"));
}

// An unreadable list is cached like any other answer. A screen plugged in afterwards is not seen,
// and list() reaches the system once.
TEST(ScreensSnapshotTest, AFailedReadIsKeptToo) {
  CountingScreens live;
  live.inner.set_screens(std::nullopt);
  ScreensSnapshot snapshot(live);
  EXPECT_FALSE(snapshot.list());
  live.inner.set_screens(ScreenList{sim::make_screen("\\\\.\\DISPLAY1", 1920, 1080, 0, 0)});
  EXPECT_FALSE(snapshot.list());
  EXPECT_EQ(live.lists, 1);
}

// A system that reads the list and the primary screen together.
class OneReadingScreens final : public Screens {
 public:
  std::optional<ScreenList> list() override {
    ++separate_reads;
    return inner.list();
  }
  std::optional<ScreenInfo> primary() override {
    ++separate_reads;
    return inner.primary();
  }
  std::optional<AdapterList> adapters() override { return inner.adapters(); }
  // Counts the combined read apart from list() and primary(), so the test can tell which path the
  // snapshot took.
  Layout layout() override {
    ++layouts;
    return Layout{inner.list(), inner.primary()};
  }
  sim::SimScreens inner;
  int layouts = 0;
  int separate_reads = 0;
};

// Asking for the primary takes the list in the same reading. So the list read after the change
// still holds DISPLAY1 and matches the primary, and no separate list() or primary() call is made.
TEST(ScreensSnapshotTest, TheListAndThePrimaryScreenComeFromOneReading) {
  OneReadingScreens live;
  live.inner.set_screens(ScreenList{sim::make_screen("\\\\.\\DISPLAY1", 1920, 1080, 0, 0)});
  ScreensSnapshot snapshot(live);
  const auto primary = snapshot.primary();
  live.inner.set_screens(ScreenList{sim::make_screen("\\\\.\\DISPLAY2", 2560, 720, 0, 0)});
  const auto list = snapshot.list();
  EXPECT_EQ((std::vector<int>{live.layouts, live.separate_reads}), (std::vector<int>{1, 0}));
  ASSERT_TRUE(primary && list && list->size() == 1);
  EXPECT_EQ(primary->name, (*list)[0].name);
  EXPECT_EQ(primary->name, std::optional<std::string>("\\\\.\\DISPLAY1"));
}

// Before renew only list() and adapters() are asked, yet two primary reads are expected at the
// end, so the first list() also read the primary. After renew each question reaches the system
// once more, and the repeated list() does not.
TEST(ScreensSnapshotTest, RenewedItReadsAgainOnce) {
  CountingScreens live;
  live.inner.set_screens(ScreenList{sim::make_screen("\\\\.\\DISPLAY1", 1920, 1080, 0, 0)});
  ScreensSnapshot snapshot(live);
  snapshot.list();
  snapshot.adapters();
  live.inner.set_screens(ScreenList{sim::make_screen("\\\\.\\DISPLAY2", 2560, 720, 0, 0)});
  snapshot.renew();
  const auto list = snapshot.list();
  snapshot.primary();
  snapshot.adapters();
  snapshot.list();
  EXPECT_EQ((std::vector<int>{live.lists, live.primaries, live.adapter_reads}), (std::vector<int>{2, 2, 2}));
  ASSERT_TRUE(list && list->size() == 1);
  EXPECT_EQ((*list)[0].name, std::optional<std::string>("\\\\.\\DISPLAY2"));
}

}  // namespace
}  // namespace orvex
