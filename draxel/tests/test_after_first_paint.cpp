// Work held back until a window's first paint: run once, at the paint or at
// the deadline, and never after its owner has gone.
#include "shell/VQAfterFirstPaint.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "event_waits.h"

TEST(AfterFirstPaint, RunsOnceAfterThePaintOrAtTheDeadline) {
  QObject owner;
  QWidget window;
  int painted = 0;
  VQAfterFirstPaint::run(&window, &owner, [&] { ++painted; }, 600000);
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(spinUntil([&] { return painted > 0; }));
  window.update();
  bool later = false;
  QTimer::singleShot(20, [&] { later = true; });
  ASSERT_TRUE(spinUntil([&] { return later; }));
  EXPECT_EQ(painted, 1);

  int deadline = 0;
  QWidget hidden;
  VQAfterFirstPaint::run(&hidden, &owner, [&] { ++deadline; }, 1);
  ASSERT_TRUE(spinUntil([&] { return deadline > 0; }));
  EXPECT_EQ(deadline, 1);
}

TEST(AfterFirstPaint, WorkWhoseOwnerHasGoneNeverRuns) {
  auto owner = std::make_unique<QObject>();
  QWidget window;
  bool ran = false;
  VQAfterFirstPaint::run(&window, owner.get(), [&] { ran = true; }, 1);
  owner.reset();
  window.show();
  // Due after the deadline and the paint: both have had their turn by then.
  bool later = false;
  QTimer::singleShot(50, [&] { later = true; });
  ASSERT_TRUE(spinUntil([&] { return later; }));
  EXPECT_FALSE(ran);
}
