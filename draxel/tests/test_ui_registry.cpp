// ctest: one process per case
// The shared bar registry is created once per process from the stored
// switch, so each case starts in a process of its own.
#include "kit/VQDefaults.h"
#include "kit_test_support.h"
#include "library_fixtures.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQUICommonObject.h"

#include <QCheckBox>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Q_OBJECT and the slot section register sparseViewAction with Qt's meta-object system. Because
// the class lives in a .cpp file, the generated code has to be compiled here too, which is why the
// file ends by including its .moc.
class Bar : public QWidget {
  Q_OBJECT
public:
  int actions = 0;
  bool sparseSeen = false;
public slots:
  // The switch is read during the call instead of arriving as an argument, so sparseSeen records
  // the value in force on delivery, not the one at scheduling time.
  void sparseViewAction(QObject *) {
    ++actions;
    sparseSeen = VQUICommonObject::isSparse();
  }
};

TEST(UIRegistry, SwitchStartsFromTheStoredDefaultAndIsWrittenBack) {
  // The write has to precede the first isSparse() call: the registry takes its starting value from
  // the store when it is created and would miss a later write.
  VQDefaults::standard().setBool(QStringLiteral("sparseView"), true);
  EXPECT_TRUE(VQUICommonObject::isSparse());
  // Going from true to false is what gives the last check its force, since the store still holds
  // true unless assignSparseView() writes through.
  VQUICommonObject::assignSparseView(false);
  EXPECT_FALSE(VQUICommonObject::isSparse());
  EXPECT_FALSE(VQDefaults::standard().boolForKey(QStringLiteral("sparseView")));
}

TEST(UIRegistry, TriggerWithNoBarsSchedulesNothingAndStaysQuiet) {
  // Bars of views not built yet are no fault: nothing goes to the log.
  VQLogCapture log;
  VQUICommonObject::triggerTrackingAreaViews();
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST(UIRegistry, BarsFollowTheSwitchOnTheNextTurnAndNilKeepsTheRole) {
  // Pairs an attach function with its getter and the line it logs for nil. The line names the
  // attach function, so an entry wired to the wrong role fails on the text as well as on the
  // pointer.
  struct Role {
    void (*attach)(QWidget *);
    QWidget *(*get)();
    QString nilLine;
  };
  // The order matters further down: entry 0 is the centre bar, the one that gets replaced, and
  // bars[i] belongs to roles[i].
  const std::vector<Role> roles{
      {VQUICommonObject::attachCenterBarView, VQUICommonObject::getTheCenterBarView,
       "attachCenterBarView - passed view is nil!"},
      {VQUICommonObject::attachTransportView, VQUICommonObject::getTheTransportView,
       "attachTransportView - passed view is nil!"},
      {VQUICommonObject::attachViewerLowerLHSView, VQUICommonObject::getViewerLowerLHSView,
       "attachViewerLowerLHSView - passed view is nil!"},
      {VQUICommonObject::attachViewerLowerRHSView, VQUICommonObject::getViewerLowerRHSView,
       "attachViewerLowerRHSView - passed view is nil!"},
      {VQUICommonObject::attachTimelineUpperRHSiconsView, VQUICommonObject::getTimelineUpperRHSView,
       "attachTimelineUpperRHSiconsView - passed view is nil!"},
  };
  // Held by pointer because a QWidget can be neither copied nor moved, and because the registered
  // addresses must stay the same while the vector grows.
  std::vector<std::unique_ptr<Bar>> bars;
  for (const Role &role : roles) {
    bars.push_back(std::make_unique<Bar>());
    role.attach(bars.back().get());
    // Capturing starts after the valid attach, so the comparison covers the nil call alone. A new
    // capture per role keeps the lines of earlier roles out.
    VQLogCapture log;
    role.attach(nullptr);
    EXPECT_EQ(log.lines(), QStringList{role.nilLine});
    EXPECT_EQ(role.get(), bars.back().get());
  }
  Bar replacement;
  VQUICommonObject::attachCenterBarView(&replacement);
  EXPECT_EQ(VQUICommonObject::getTheCenterBarView(), &replacement);

  VQUICommonObject::assignSparseView(true);
  VQUICommonObject::triggerTrackingAreaViews();
  EXPECT_EQ(replacement.actions, 0) << "runs after the caller has finished";
  vqTurnEventLoop();
  EXPECT_EQ(replacement.actions, 1);
  EXPECT_TRUE(replacement.sparseSeen);
  EXPECT_EQ(bars[0]->actions, 0) << "a replaced bar is no longer told";
  // Starts at 1 because bars[0] lost its role to the replacement; the other four are still
  // registered and get one call for the one trigger.
  for (size_t i = 1; i < bars.size(); ++i)
    EXPECT_EQ(bars[i]->actions, 1);

  QObject sentinel;
  VQLogCapture log;
  // Both calls run under the capture, so the exact match also proves that attaching a real
  // controller logs nothing.
  VQUICommonObject::attachCenterBarViewController(&sentinel);
  VQUICommonObject::attachCenterBarViewController(nullptr);
  EXPECT_EQ(VQUICommonObject::getCenterBarViewController(), &sentinel);
  EXPECT_EQ(log.lines(), QStringList{"attachCenterBarViewController - passed view is nil!"});
}

TEST(ToolTips, FollowTheToggleStateAndLeaveMixedAlone) {
  VQPlatformButton toggle;
  toggle.setButtonType(VQPlatformButton::PushOnPushOff);
  toggle.setAllowsMixedState(true);
  const QString on = QStringLiteral("Hide it"), off = QStringLiteral("Show it");
  toggle.setState(VQPlatformButton::On);
  VQToolTips::updateToggleButton(&toggle, on, off);
  EXPECT_EQ(toggle.toolTip(), on);
  toggle.click();
  VQToolTips::updateToggleButton(&toggle, on, off);
  EXPECT_EQ(toggle.toolTip(), off);
  toggle.setState(VQPlatformButton::Mixed);
  // The texts differ from both earlier ones, so a tooltip written for the mixed state would show
  // up; instead the text from the off state stays.
  VQToolTips::updateToggleButton(&toggle, QStringLiteral("x"), QStringLiteral("y"));
  EXPECT_EQ(toggle.toolTip(), off);

  QCheckBox box; // a plain checkable button reads its checked state
  box.setChecked(true);
  VQToolTips::updateToggleButton(&box, on, off);
  EXPECT_EQ(box.toolTip(), on);

  VQLogCapture log;
  VQToolTips::updateToggleButton(nullptr, on, off);
  EXPECT_EQ(log.lines(), QStringList{"VQToolTips: Bailing. nil button."});
}

} // namespace

#include "test_ui_registry.moc"
