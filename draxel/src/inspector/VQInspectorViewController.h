#pragma once
// The inspector pane: a summary header, a tab bar and one page per tab of
// the selection, each page a column of parameter groups. Shows what a
// mediator gives, refreshes on library, tag, settings and time changes,
// routes the controls' change events to the mediator, and remembers per
// object which groups are closed and how they are ordered.

#include "inspector/VQInspectorDelegate.h"
#include "kit/VQOperationQueue.h"
#include "kit/VQViewController.h"
#include "ui/VQTabViewItem.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QMimeData;
class VQHandle;
class VQInspectorGroupCtrl;
class VQInspectorRowsView;
class VQInspectorTabBarView;
class VQObject;
class VQParamMediator;
struct VQInspectorTimeStep;
class VQTabView;
class VQTextPill;
struct VQDragInfo;
struct VQNotification;
struct VQObjectKey;

class VQInspectorViewController : public VQViewController, public VQInspectorDelegate {
  Q_OBJECT
public:
  explicit VQInspectorViewController(QObject *parent = nullptr);
  ~VQInspectorViewController() override;
  static VQInspectorViewController *createController() { return new VQInspectorViewController; }
  // Observes the document's library, settings and tag notifications.
  void setDocument(QObject *document);

  // Called by the document.
  void updateSelection(const QVariantMap &info, const std::shared_ptr<VQParamMediator> &mediator);
  void clearSelection();
  void refresh();
  void timeChanged(double seconds);
  void clipModified(const std::shared_ptr<VQObject> &clip, const QVariant &info);
  void textSelectionChanged(const QVariant &range);
  void formatChanged(const QVariant &);

  // Notification handlers.
  void libraryChanged(const VQNotification &note);
  void projectChanged(const VQNotification &note);
  void tagsChanged(const VQNotification &note);
  void tableResized();

  // Control events.
  void valueChanged(const QVariantMap &event, VQParamCtrl *sender) override;
  void clipChanged(const QVariantMap &event, VQParamCtrl *sender) override;
  void tagsChanged(const QVariantMap &event, VQParamCtrl *sender) override;
  void effectChanged(const QVariantMap &event, VQParamCtrl *sender) override;
  void animationChanged(const QVariantMap &event, VQParamCtrl *sender) override;
  void arcChanged(const QVariantMap &event, VQParamCtrl *sender) override;
  void arcOrderChanged(const QVariantMap &event, VQParamCtrl *sender) override;
  VQTagNodePtr tagWithName(const QString &name) override;

  // The rebuild and the value updates.
  void configureTabs();
  void configureTabViews(const QVariantMap &info);
  void updateSummary(const QVariantMap &summary);
  void updateControls(const QVariantMap &update);
  void updateParam(const QVariantMap &info);
  // A playhead step's rows into their controls.
  void showTimeStep(const VQInspectorTimeStep &step);
  VQInspectorRowsView *tableForTabViewItem(const VQTabViewItemRef &item);
  VQParamCtrl *ctrlForParamInfo(const QVariantMap &info) const;
  void cacheCtrl(VQParamCtrl *ctrl, const QVariantMap &info);

  // Rows of a tab's page.
  int numberOfRows(const VQInspectorRowsView *table) const;
  double heightOfRow(const VQInspectorRowsView *table, int row) const;
  VQInspectorGroupCtrl *groupAtRow(int row, const VQInspectorRowsView *table) const;

  // Group state per selected object.
  QStringList closedGroupsForTab(const QString &tab) const;
  std::optional<QList<int>> groupOrderingForTab(const QString &tab) const;
  void disclosureChanged(VQInspectorGroupCtrl *group);
  QVariantMap uiSettings() const;
  void updateUISettings(const QVariantMap &settings);
  static QString uidForHandle(const QVariant &handle);
  static std::shared_ptr<VQHandle> handleForUID(const QString &uid);
  QMimeData *pasteboardWriterForRow(const VQInspectorRowsView *table, int row) const;
  bool validateDrop(const VQInspectorRowsView *table, const VQDragInfo &info, int row, bool between) const;
  bool acceptDrop(VQInspectorRowsView *table, const VQDragInfo &info, int row, bool between);

  // State, for the document and tests.
  std::shared_ptr<VQParamMediator> mediator() const { return mediator_; }
  std::shared_ptr<VQHandle> handle() const { return handle_; }
  const QVariantMap &previousSelection() const { return previousSelection_; }
  QList<VQInspectorGroupCtrl *> groupsForTab(const QString &tab) const;
  VQInspectorRowsView *tableForTab(const QString &tab) const { return tableViews_.value(tab); }
  VQTabView *tabView() const { return tabView_; }
  VQInspectorTabBarView *tabBarView() const { return tabBarView_; }
  QLabel *titleIcon() const { return titleIcon_; }
  VQTextPill *titlePill() const { return titlePill_; }
  QLabel *kindLabel() const { return kindLabel_; }
  QLabel *titleLabel() const { return titleLabel_; }
  QLabel *timeLabel() const { return timeLabel_; }
  VQOperationQueue &workQueue() { return workQueue_; }
  // Time steps handed to workQueue()'s thread whose rows are not shown yet.
  int queuedTimeSteps() const { return queuedTimeSteps_; }
  // How many times the tab pages were built (a rebuild that ran to its end).
  int rebuildCount() const { return rebuilds_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct GroupState;
  void buildView();
  void rebuild(bool forced);
  void update(const std::optional<QVariantMap> &info, const QString &updateType);
  // Scrolls a control whose value changed into its page's visible rows.
  void scrollToCtrl(VQParamCtrl *ctrl);
  bool timeStepFitsInPlace(const VQParamMediator &mediator) const;
  bool runTimeStepInPlace(const std::shared_ptr<VQParamMediator> &mediator, double seconds);
  void queueTimeStep(const std::shared_ptr<VQParamMediator> &mediator, double seconds);
  void noteRetimeCost(const std::shared_ptr<VQParamMediator> &mediator, const VQInspectorTimeStep &step,
                      std::chrono::nanoseconds cost);
  void forgetRetimeCost();
  void discardGroups(const QList<VQInspectorGroupCtrl *> &groups);
  VQTabViewItemRef tabItem(const QString &identifier) const;
  QString selectedTab() const;
  QVariantMap stamped(const QVariantMap &event) const;
  QList<int> &orderForEditing(const QString &tab);
  VQInspectorRowsView *makeTable(const QString &tab);

  VQTabView *tabView_ = nullptr;
  VQInspectorTabBarView *tabBarView_ = nullptr;
  QWidget *topView_ = nullptr;
  QWidget *bottomView_ = nullptr;
  // Never shown: holds the controls of parameters that precede every group.
  std::unique_ptr<QWidget> unplaced_;
  QLabel *titleIcon_ = nullptr;
  VQTextPill *titlePill_ = nullptr;
  QLabel *kindLabel_ = nullptr;
  QLabel *titleLabel_ = nullptr;
  QLabel *timeLabel_ = nullptr;

  std::shared_ptr<VQHandle> handle_;
  std::shared_ptr<VQParamMediator> mediator_;
  QHash<QString, VQInspectorRowsView *> tableViews_;
  QHash<QString, QList<VQInspectorGroupCtrl *>> groupsPerTab_;
  std::unique_ptr<GroupState> state_;
  QVariantMap previousSelection_;
  // By parameter name and type.
  QHash<std::pair<QString, QString>, QPointer<VQParamCtrl>> ctrlCache_;
  QHash<QString, VQTabViewItemRef> tabCache_;
  VQOperationQueue workQueue_;
  // Time steps on workQueue_'s thread whose result has not been applied yet.
  int queuedTimeSteps_ = 0;
  // What the shown mediator's retimes of its built rows took, wherever they
  // ran: the lesser of the last two, known once two have run. A selection's
  // first retime pays for setting up (its tab names, a thread's first
  // allocations), and one slow run on a busy machine is no heavy mediator.
  std::optional<std::chrono::nanoseconds> retimeCost_;
  std::optional<std::chrono::nanoseconds> lastRetime_;
  QPointer<QObject> document_;
  int rebuilds_ = 0;
};
