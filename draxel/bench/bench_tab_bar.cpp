// A bar of 100 tabs: inserting and removing a tab at the front, and a drag
// across 50 slots, in microseconds per event, against QTabBar doing the same
// (QTabBar moves tabs with its own drag when setMovable is on).

#include "../../vqbase/bench/paired_timing.h"
#include "ui/VQTabBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kTabs = 100;
constexpr int kSlots = 50;

void send(QWidget *widget, QEvent::Type type, const QPointF &pos) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

struct Bars {
  VQTabControlView ours;
  QTabBar theirs;
  std::vector<VQTabViewItemRef> items;
  Bars() {
    for (int i = 0; i < kTabs; ++i) {
      items.push_back(std::make_shared<VQTabViewItem>());
      items.back()->setLabel(QStringLiteral("Timeline %1").arg(i));
      ours.addTabWithTabViewItem(items.back());
      theirs.addTab(QStringLiteral("Timeline %1").arg(i));
    }
    theirs.setTabsClosable(true);
    theirs.setMovable(true);
    theirs.setUsesScrollButtons(false);
    theirs.setExpanding(false);
    ours.resize(kTabs * 160 + 200, 24);
    theirs.resize(theirs.sizeHint());
    ours.show();
    theirs.show();
    QApplication::processEvents();
  }
};

void BM_TabBarInsertRemoveAtFront(benchmark::State &state) {
  Bars bars;
  auto extra = std::make_shared<VQTabViewItem>();
  extra->setLabel(QStringLiteral("Extra"));
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    bars.ours.insertTabWithTabViewItem(extra, 0);
    bars.ours.removeTabWithTabViewItem(extra);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    bars.theirs.insertTab(0, QStringLiteral("Extra"));
    bars.theirs.removeTab(0);
    reference += seconds_since(t1);
  }
  bench::report_pair(state, "VQTabControlView", subject, "QTabBar", reference, 2, 1e6, "us");
}
BENCHMARK(BM_TabBarInsertRemoveAtFront)->Unit(benchmark::kMicrosecond);

// Press on the first tab, move in steps of one slot to slot 50, release, then
// drag it back the same way: 2 * (kSlots + 2) events per iteration.
template <typename Bar> double dragAcross(Bar &bar, const QPointF &start, double step) {
  auto t0 = clock_type::now();
  for (int back = 0; back < 2; ++back) {
    const QPointF from = back ? start + QPointF(step * kSlots, 0) : start;
    const double direction = back ? -step : step;
    send(&bar, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= kSlots; ++i)
      send(&bar, QEvent::MouseMove, from + QPointF(direction * i, 0));
    send(&bar, QEvent::MouseButtonRelease, from + QPointF(direction * kSlots, 0));
  }
  return seconds_since(t0);
}

void BM_TabBarDragAcrossFiftySlots(benchmark::State &state) {
  Bars bars;
  const QPointF ourStart = QPointF(bars.ours.tabs()->mapTo(&bars.ours, QPoint(0, 0))) + QPointF(80, 11);
  const QRect first = bars.theirs.tabRect(0);
  double subject = 0, reference = 0;
  for (auto _ : state) {
    subject += dragAcross(bars.ours, ourStart, 158);
    reference += dragAcross(bars.theirs, QPointF(first.center()), first.width());
    QApplication::processEvents(); // let QTabBar's move animations settle
  }
  bench::report_pair(state, "VQTabControlView", subject, "QTabBar", reference, 2 * (kSlots + 2), 1e6, "us");
}
BENCHMARK(BM_TabBarDragAcrossFiftySlots)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
