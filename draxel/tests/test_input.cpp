/*
 * Feeds hand-made values to the helpers for modifier keys, click counts, hover areas and drag
 * data, so no window or real mouse is needed. Positions and times are passed in as arguments,
 * which keeps the results independent of the clock. The click counter and the hover tracker
 * remember earlier calls, so the order of steps in their tests is part of what is checked. The
 * drag tests build the mime data or drop event themselves and check which formats survive the way
 * into a VQDragInfo.
 */
#include "kit/VQClickCounter.h"
#include "kit/VQDragInfo.h"
#include "kit/VQHoverTracker.h"
#include "kit/VQModifiers.h"

#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

TEST(VQModifiersTest, MapBothWays) {
  struct Row {
    Qt::KeyboardModifiers qt;
    VQModifierFlags flags;
  };
  // Qt's Control stands for Command and Qt's Meta for Control, so the names do not match across a
  // row. The row with three keys shows that the bits are mapped independently.
  const Row rows[] = {
      {Qt::ControlModifier, VQModifierCommand},
      {Qt::AltModifier, VQModifierOption},
      {Qt::MetaModifier, VQModifierControl},
      {Qt::ShiftModifier, VQModifierShift},
      {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
       VQModifierCommand | VQModifierOption | VQModifierShift},
      {Qt::NoModifier, VQModifierNone},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(vqModifierFlagsFromQt(row.qt), row.flags);
    EXPECT_EQ(vqQtModifiersFromFlags(row.flags), row.qt);
  }
  // Stays out of the table because it cannot make the way back: the keypad bit has no flag of its
  // own and is dropped.
  EXPECT_EQ(vqModifierFlagsFromQt(Qt::KeypadModifier), VQModifierNone);
}

TEST(VQModifiersTest, ControlClickIsAContextClick) {
  EXPECT_TRUE(vqIsContextClick(Qt::RightButton, Qt::NoModifier));
  // Meta is the Control key in the mapping above, so this is the Control-click; Qt's Control in
  // the next check is Command.
  EXPECT_TRUE(vqIsContextClick(Qt::LeftButton, Qt::MetaModifier));
  EXPECT_FALSE(vqIsContextClick(Qt::LeftButton, Qt::ControlModifier)); // Command-click selects
  EXPECT_FALSE(vqIsContextClick(Qt::LeftButton, Qt::NoModifier));
}

TEST(VQClickCounterTest, CountsOnPressAndCarriesThemToRelease) {
  VQClickCounter c;
  c.setInterval(400);
  c.setDistance(5);
  struct Step {
    bool press;
    Qt::MouseButton button;
    QPointF at;
    qint64 t;
    int expected;
  };
  // With an interval of 400 and a distance of 5, the presses at 0, 200 and 500 follow closely
  // enough to count 1, 2, 3. The press at 1000 comes 500 after the last one and starts again at 1.
  // The one at 1100 is in time but 29 away, so it also gives 1. A release repeats the count of its
  // press.
  const Step steps[] = {
      {true, Qt::LeftButton, {10, 10}, 0, 1},      {false, Qt::LeftButton, {10, 10}, 50, 1},
      {true, Qt::LeftButton, {11, 10}, 200, 2},    {false, Qt::LeftButton, {11, 10}, 250, 2},
      {true, Qt::LeftButton, {11, 11}, 500, 3},    {false, Qt::LeftButton, {11, 11}, 550, 3},
      {true, Qt::LeftButton, {11, 11}, 1000, 1},   // too late
      {true, Qt::LeftButton, {40, 11}, 1100, 1},   // too far
      {true, Qt::RightButton, {40, 11}, 1200, 1},  // another button
      {false, Qt::LeftButton, {40, 11}, 1250, 0},  // a release whose press was another button's
  };
  for (const Step &s : steps) {
    const int n = s.press ? c.press(s.button, s.at, s.t) : c.release(s.button, s.at, s.t);
    EXPECT_EQ(n, s.expected) << (s.press ? "press" : "release") << " at t=" << s.t;
  }
}

TEST(VQHoverTrackerTest, EnterAndExitInOrder) {
  VQHoverTracker tracker;
  QStringList log;
  tracker.setHandlers([&](const VQTrackingArea &a) { log << "enter:" + a.userInfo.toString(); },
                      [&](const VQTrackingArea &a) { log << "exit:" + a.userInfo.toString(); });
  // The areas span 0 to 50 and 40 to 90, so x = 45 lies in both: the right one is entered there
  // while the left one stays entered. At 80 only the left is exited, and leaving the window exits
  // the right.
  const int left = tracker.addArea({0, 0, 50, 20}, "left");
  tracker.addArea({40, 0, 50, 20}, "right"); // overlaps the left one
  tracker.mouseMoved({10, 10});
  tracker.mouseMoved({45, 10});
  tracker.mouseMoved({80, 10});
  tracker.mouseMoved({81, 10}); // no change, no call
  tracker.mouseLeft();
  EXPECT_EQ(log, QStringList({"enter:left", "enter:right", "exit:left", "exit:right"}));

  log.clear();
  tracker.mouseMoved({10, 10});
  // Removal drops the inside state without telling anyone, so a handler that undoes its work on
  // exit gets no call for a removed area.
  tracker.removeArea(left); // removed while inside: no exit
  tracker.mouseLeft();
  EXPECT_EQ(log, QStringList({"enter:left"}));
  EXPECT_FALSE(tracker.isInside(left));
}

// The name becomes the ending of the test's name, so it must be unique and hold only letters,
// digits or underscores.
struct DropCase {
  const char *name;
  bool fromThisProcess;
  QStringList expectedFormats;
};

class VQDragInfoFromEvent : public ::testing::TestWithParam<DropCase> {};

TEST_P(VQDragInfoFromEvent, KeepsPrivateFormatsOnlyFromThisProcess) {
  const DropCase c = GetParam();
  QMimeData mime;
  mime.setData("com.velmora.assetRef", "asset-7");
  mime.setData("public.screenplaynode", "node");
  mime.setUrls({QUrl::fromLocalFile("/media/clip.mov")});
  QObject source;
  // Checks the ground the test stands on: an event made by hand has no source, so only the source
  // passed to fromEvent below can mark the drag as coming from this process.
  ASSERT_EQ(QDropEvent({0, 0}, Qt::CopyAction, &mime, Qt::LeftButton, {}).source(), nullptr);
  QDropEvent event({12, 34}, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::AltModifier);
  // Outside a real drag Qt reports no source, as for a drag from another process.
  const VQDragInfo info = c.fromThisProcess ? VQDragInfo::fromEvent(event, 42, &source)
                                            : VQDragInfo::fromEvent(event, 42);
  EXPECT_EQ(info.sequenceNumber, 42u);
  EXPECT_EQ(info.location, QPointF(12, 34));
  EXPECT_EQ(info.modifiers, VQModifierOption);
  EXPECT_EQ(info.fromThisProcess, c.fromThisProcess);
  // A drag from elsewhere loses both private formats but keeps text/uri-list, so its file
  // addresses still arrive.
  EXPECT_EQ(info.formats(), c.expectedFormats);
  ASSERT_EQ(info.fileUrls().size(), 1);
  EXPECT_EQ(info.fileUrls().first().toLocalFile(), "/media/clip.mov");
}

INSTANTIATE_TEST_SUITE_P(
    VQDragSources, VQDragInfoFromEvent,
    ::testing::Values(DropCase{"ThisProcess", true,
                               {"com.velmora.assetRef", "public.screenplaynode", "text/uri-list"}},
                      DropCase{"OtherProcess", false, {"text/uri-list"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VQDragInfoTest, PlainValueRoundTripsThroughMimeData) {
  VQDragInfo info;
  info.sequenceNumber = VQDragInfo::nextSequenceNumber();
  info.data.insert("com.velmora.timeline.segment", "seg");
  // The caller owns the mime data that toMimeData returns, hence the unique_ptr.
  std::unique_ptr<QMimeData> mime(info.toMimeData());
  // The flag marks the data as coming from this process, since the segment format is a private
  // one.
  const VQDragInfo back = VQDragInfo::fromMimeData(*mime, true);
  EXPECT_EQ(back.dataForFormat("com.velmora.timeline.segment"), "seg");
  // Numbers keep growing from call to call, so a later drag can be told from an earlier one.
  EXPECT_GT(VQDragInfo::nextSequenceNumber(), info.sequenceNumber);
}

} // namespace
