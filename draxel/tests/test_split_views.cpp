// Split views: the plain divider and the titled header with its pane control
// and status button, driven by real pointer events.

#include "theme/VQColorAdditions.h"
#include "theme/VQStyleSheet.h"
#include "ui/VQSplitView.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
// Drives split views with real mouse moves and clicks and compares pane sizes, control rectangles,
// cursors and painted pixels. Titled builds a window with two panes and a header, and its click()
// moves the pointer in from the header's middle before pressing. The header places its controls
// while painting, so Titled grabs it after building and after each click, and a test that alters
// the layout itself must grab it again before reading a rectangle. StatusLog records what the view
// reports to its delegate, in order.
struct StatusLog : VQTitledSplitViewDelegate {
  std::vector<int> statuses;
  void splitView(VQTitledSplitView *, qint32 status) override { statuses.push_back(status); }
};

// A titled split view 300 x 400 with a 22-point header between two panes.
struct Titled {
  VQTitledSplitView view;
  // The panes become children of the view but are members, not heap objects. Declared after the
  // view, they are destroyed first and detach themselves, so the view does not delete them again.
  QWidget upper, lower;
  explicit Titled(const QString &title, double divider = 22, bool closedLower = false) {
    view.addWidget(&upper);
    view.addWidget(&lower);
    view.setDividerSize(divider);
    view.awakeFromNib();
    view.setDividerTitle(title);
    view.resize(300, 400);
    // Open, the heights fill the view: 200 + 22 + 178 = 400. Closed, the lower pane gets 0 and the
    // splitter gives the spare room to the upper one.
    view.setSizes({200, closedLower ? 0 : 178});
    view.show();
    header()->grab(); // lays out the controls
  }
  // A splitter's handle 0 is always hidden; handle 1 is the one between the two panes.
  QSplitterHandle *header() { return view.handle(1); }
  // The pointer comes from the middle of the header, as a user's would.
  void click(const QRectF &rect) {
    QTest::mouseMove(header(), QPoint(150, 11));
    QTest::mouseMove(header(), rect.center().toPoint());
    QTest::mouseClick(header(), Qt::LeftButton, {}, rect.center().toPoint());
    header()->grab();
  }
};
} // namespace

TEST(SplitView, ThicknessFollowsTheStyleSheetUnlessSet) {
  VQSplitView view;
  EXPECT_EQ(view.dividerThickness(), double(VQStyleSheet::fetchNSNumber(QStringLiteral("dividerSize"))));
  view.setDividerSize(5);
  EXPECT_EQ(view.dividerThickness(), 5.0);
  EXPECT_EQ(view.handleWidth(), 5);

  QWidget a, b;
  view.addWidget(&a);
  view.addWidget(&b);
  view.resize(200, 100);
  view.show();
  const QImage divider = view.handle(1)->grab().toImage();
  // The sample lies in the middle of the divider, which is 5 wide and 100 high.
  EXPECT_EQ(divider.pixel(2, 50), VQStyleSheet::fetchNSColor(QStringLiteral("dividerColor")).rgb());
}

TEST(SplitView, HeaderWithoutTitleOrRoomShowsNoControls) {
  // The braces matter: with round brackets this line would declare a function.
  Titled untitled{QString()};
  EXPECT_TRUE(untitled.view.trackingAreas().empty());
  EXPECT_EQ(untitled.view.statusRect(), QRectF());
  // A header 8 high cannot hold controls that are 14 and 16 high.
  Titled low(QStringLiteral("Tags"), 8);
  EXPECT_TRUE(low.view.trackingAreas().empty());
  EXPECT_EQ(low.view.disclosureRect(), QRectF());
}

TEST(SplitView, ControlsSitWhereTheHeaderPlacesThem) {
  Titled titled(QStringLiteral("Tags"));
  // The button is centred in the header: (22 - 16) / 2 = 3.
  EXPECT_EQ(titled.view.statusRect(), QRectF(6, 3, 16, 16));
  // Without pane images: the triangle at the right end.
  EXPECT_EQ(titled.view.disclosureRect(), QRectF(300 - 12, 4, 6, 14));
  EXPECT_EQ(titled.view.trackingAreas().size(), 2u);

  Titled pictured(QStringLiteral("Tags"));
  pictured.view.setPaneOpen(VQImage::imageNamed(QStringLiteral("ActionTemplate")));
  pictured.view.setPaneClosed(VQImage::imageNamed(QStringLiteral("ActionTemplate")));
  pictured.header()->grab();
  // With images the pane control moves to the left, 2 after the status button, which ends at 6 +
  // 16 = 22.
  EXPECT_EQ(pictured.view.disclosureRect(), QRectF(24, 3, 16, 16));
}

TEST(SplitView, TriangleIsHighlightedWhileHovered) {
  using namespace VQAdditionsQuestionable;
  Titled titled(QStringLiteral("Tags"));
  const QPoint inside(292, 9); // open: pointing down, widest at the top
  // Each sample paints the header anew, so it shows the colour for the pointer's present position.
  const auto sample = [&] { return titled.header()->grab().toImage().pixel(inside); };
  EXPECT_EQ(sample(), normalGrey().rgb());
  QTest::mouseMove(titled.header(), titled.view.disclosureRect().center().toPoint());
  EXPECT_EQ(titled.view.handleId(), VQSplitViewDisclosureHandle);
  EXPECT_TRUE(titled.view.isHovered());
  EXPECT_EQ(titled.header()->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(sample(), pressedGrey().rgb());
  QTest::mouseMove(titled.header(), QPoint(150, 11));
  EXPECT_EQ(titled.view.handleId(), QString());
  EXPECT_EQ(titled.header()->cursor().shape(), Qt::SplitVCursor);
}

// One window at a time: pointer events go to the window under the pointer.
TEST(SplitView, PaneControlClosesAndRestoresTheLowerPane) {
  Titled titled(QStringLiteral("Tags"));
  titled.view.setSizes({137, 241});
  titled.header()->grab();
  titled.click(titled.view.disclosureRect());
  EXPECT_EQ(titled.view.sizes().value(1), 0);
  // The remembered height is that of the upper pane, so opening again gives the upper pane 137 and
  // the lower one the other 241.
  EXPECT_EQ(titled.view.previousHeight(), 137.0);
  EXPECT_TRUE(titled.view.lowerPaneClosed());
  titled.click(titled.view.disclosureRect());
  EXPECT_EQ(titled.view.sizes().value(0), 137);
}

TEST(SplitView, LowerPaneThatStartsClosedOpensAt120) {
  Titled closed(QStringLiteral("Tags"), 22, true);
  EXPECT_TRUE(closed.view.lowerPaneClosed());
  closed.click(closed.view.disclosureRect());
  // No height was remembered, so the default applies. The 120 belongs to the upper pane, which
  // leaves 400 - 22 - 120 = 258 for the lower one.
  EXPECT_EQ(closed.view.sizes().value(0), 120);
}

TEST(SplitView, StatusButtonCyclesAndTellsTheDelegate) {
  Titled titled(QStringLiteral("Tags"));
  StatusLog log;
  titled.view.setDelegate(&log);
  // The delegate is already set here, yet the log below holds only 0 and 1: setting the status in
  // code is not reported, while a click is.
  titled.view.setStatus(-1);
  const QList<int> before = titled.view.sizes();
  titled.click(titled.view.statusRect());
  EXPECT_EQ(titled.view.status(), 0);
  titled.click(titled.view.statusRect());
  EXPECT_EQ(titled.view.status(), 1);
  EXPECT_EQ(log.statuses, (std::vector<int>{0, 1}));
  EXPECT_EQ(titled.view.sizes(), before); // a press on a control never drags
  EXPECT_FALSE(titled.view.isPressed());
}
