/*
 * Builds the inspector pane and keeps it in step with the selection. A new selection goes through
 * configureTabs, which fits the tab items to the mediator's tab names, and then configureTabViews,
 * which turns each tab's parameter list into groups of controls. Later changes take one of two
 * paths: value updates look the controls up in ctrlCache_ by name and type and change them in
 * place, while rebuilds make the controls again. previousSelection_ ties these together: it holds
 * the information last handed to configureTabViews, and clearing it forces the next build. Control
 * events go the other way, stamped with the selected tab, to the mediator.
 */
#include "inspector/VQInspectorViewController.h"

#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQInspectorGroupState.h"
#include "inspector/VQInspectorRowsView.h"
#include "inspector/VQInspectorTabBarView.h"
#include "inspector/VQParamMediator.h"
#include "inspector/VQSelectionInfo.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQObject.h"
#include "nodes/VQParamKeys.h"
#include "story/VQStory.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQStyleSheet.h"
#include "theme/VQTextPill.h"
#include "ui/VQScrollView.h"
#include "ui/VQTabView.h"

#include "document/VQDocument.h"

#include "vqbase/vq_library.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <QtDebug>

Q_LOGGING_CATEGORY(lcInspector, "velmora.inspector")

namespace {
constexpr int kPaneWidth = 440;
const QString kSummary = QStringLiteral("summary");

// Read at every playhead step for each animated row: the two strings are
// the record's own, not a new one.
std::pair<QString, QString> controlKey(const QVariantMap &info) {
  // showTimeStep looks controls up with a pair made from a row's name and type, so the order and
  // content here must stay the same as there.
  return {info.value(VQParamKey::name).toString(), info.value(VQParamKey::type).toString()};
}

// The tabs of a selection's information, each followed by its rows' controls.
QStringList rowsOf(const QVariantMap &info) {
  // Values are left out, so two selections that differ only in values compare equal. A map entry
  // such as the summary is skipped. A tab "A" with one row named x of type y gives "A", "x\ny";
  // the line break keeps name "ab" with type "c" apart from name "a" with type "bc".
  QStringList rows;
  for (auto it = info.cbegin(); it != info.cend(); ++it) {
    if (it.value().userType() != QMetaType::QVariantList)
      continue;
    rows << it.key();
    for (const QVariant &entry : it.value().toList()) {
      const auto [name, type] = controlKey(entry.toMap());
      rows << name + QLatin1Char('\n') + type;
    }
  }
  return rows;
}

void setTextColor(QLabel *label, const QColor &color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}
} // namespace

VQInspectorViewController::VQInspectorViewController(QObject *parent)
    : VQViewController(parent), unplaced_(std::make_unique<QWidget>()), state_(std::make_unique<GroupState>()),
      workQueue_(QStringLiteral("Inspector Updates"), 1) {
  // Installs the event filter on the tab view. mediator_ is still null at this point, so resizes
  // during construction build nothing.
  buildView();
}

VQInspectorViewController::~VQInspectorViewController() {
  // A time update still running holds its own mediator and reaches the pane
  // only through a guarded pointer: nothing to wait for here.
  QList<VQInspectorGroupCtrl *> groups;
  for (const auto &list : std::as_const(groupsPerTab_))
    groups << list;
  // The groups hold this object as their delegate and are deleted from the event loop, so that
  // link has to be cut here, before the pane goes.
  discardGroups(groups);
}

void VQInspectorViewController::buildView() {
  auto *pane = new QWidget;
  pane->setObjectName(QStringLiteral("VQInspectorView"));
  pane->setAutoFillBackground(true);
  QPalette palette = pane->palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(0.15, 0.15, 0.15, 1.0));
  pane->setPalette(palette);
  auto *column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  topView_ = new QWidget(pane);
  topView_->setObjectName(QStringLiteral("inspectorTop"));
  // Margins of 6 above and below leave 44 of these 56, enough for the 40 high badge.
  topView_->setFixedHeight(56);
  auto *header = new QHBoxLayout(topView_);
  header->setContentsMargins(10, 6, 10, 6);
  // The icon and the pill share one slot; the pill places itself in it.
  auto *badge = new QWidget(topView_);
  badge->setFixedSize(40, 40);
  titleIcon_ = new QLabel(badge);
  titleIcon_->setGeometry(0, 0, 40, 40);
  titleIcon_->setScaledContents(true);
  titlePill_ = new VQTextPill(badge);
  titlePill_->hide();
  header->addWidget(badge);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(0);
  kindLabel_ = new QLabel(topView_);
  titleLabel_ = new QLabel(topView_);
  timeLabel_ = new QLabel(topView_);
  QFont titleFont = titleLabel_->font();
  titleFont.setBold(true);
  titleLabel_->setFont(titleFont);
  // Titles come from the user's material: as plain text, a name with angle brackets shows as
  // written and is not read as markup.
  for (QLabel *label : {kindLabel_, titleLabel_, timeLabel_}) {
    label->setTextFormat(Qt::PlainText);
    texts->addWidget(label);
  }
  header->addLayout(texts, 1);
  // The style sheet may have no valid colour for this key; light gray stands in for it then.
  const QColor labelColour = VQStyleSheet::darkPalette().colorWithKey(QStringLiteral("labelTextNormal"));
  setTextColor(kindLabel_, labelColour.isValid() ? labelColour : QColor(Qt::lightGray));
  setTextColor(timeLabel_, labelColour.isValid() ? labelColour : QColor(Qt::lightGray));
  setTextColor(titleLabel_, Qt::white);
  column->addWidget(topView_);

  auto *toolbar = new VQInspectorToolbarView(pane);
  toolbar->setFixedHeight(28);
  auto *toolbarLayout = new QHBoxLayout(toolbar);
  toolbarLayout->setContentsMargins(0, 0, 0, 0);
  tabBarView_ = new VQInspectorTabBarView(toolbar);
  tabBarView_->setFixedHeight(28);
  toolbarLayout->addWidget(tabBarView_);
  column->addWidget(toolbar);

  bottomView_ = new QWidget(pane);
  auto *bottom = new QVBoxLayout(bottomView_);
  bottom->setContentsMargins(0, 0, 0, 0);
  tabView_ = new VQTabView(bottomView_);
  // The buttons of tabBarView_ choose the page, so the tab view's own bar would be a second one.
  tabView_->setTabBarHidden(true);
  bottom->addWidget(tabView_);
  // The only stretching part: header and toolbar are fixed at 56 and 28, so a pane 600 high leaves
  // 516 for the pages.
  column->addWidget(bottomView_, 1);
  tabBarView_->setTabView(tabView_);
  // eventFilter turns a resize of the tab view into a rebuild of the pages.
  tabView_->installEventFilter(this);
  setView(pane);
}

void VQInspectorViewController::setDocument(QObject *document) {
  auto &center = VQNotificationCenter::defaultCenter();
  // Without this the former document's changes would go on reaching this pane.
  if (document_)
    center.removeObserver(this);
  document_ = document;
  // A null document only ends the observing. The mediator and the pages stay as they are until
  // clearSelection or updateSelection.
  if (!document)
    return;
  center.addObserver(this, VQLibraryDidChangeNotification, document, [this](const VQNotification &n) { libraryChanged(n); });
  center.addObserver(this, VQProjectSettingsDidChangeNotification, document,
                     [this](const VQNotification &n) { projectChanged(n); });
  // The single argument picks the notification handler; the overload with two arguments takes a
  // control's change event.
  center.addObserver(this, VQTagsDidChangeNotification, document,
                     [this](const VQNotification &n) { tagsChanged(n); });
}

// Selection.

void VQInspectorViewController::updateSelection(const QVariantMap &info,
                                                const std::shared_ptr<VQParamMediator> &mediator) {
  // The order matters. The cache goes first, so that no control of the old selection can be found
  // under the same name and type. previousSelection_ is cleared so that equal information is still
  // built. mediator_ is set before configureTabs, which asks it for the tab names, and the tabs
  // come before configureTabViews, which drops rows whose tab is not in the tab view.
  ctrlCache_.clear();
  previousSelection_.clear();
  mediator_ = mediator;
  forgetRetimeCost();
  configureTabs();
  configureTabViews(info);
}

void VQInspectorViewController::clearSelection() {
  previousSelection_.clear();
  titleIcon_->clear();
  titleIcon_->show();
  titlePill_->hide();
  kindLabel_->setText(QString());
  titleLabel_->setText(QString());
  timeLabel_->setText(QString());
  // Tabs and groups stay in place and are merely hidden; configureTabViews shows the pages again
  // once a summary gives a handle.
  handle_.reset();
  for (const VQTabViewItemRef &item : tabView_->tabViewItems())
    if (item->view())
      item->view()->hide();
  // With no mediator, time changes, rebuilds and most control events end at their first test, and
  // a time step still on its way is dropped because its mediator is no longer this one.
  mediator_.reset();
  forgetRetimeCost();
}

void VQInspectorViewController::configureTabs() {
  const QList<VQTabViewItemRef> items = tabView_->tabViewItems();
  const QStringList names = mediator_ ? mediator_->tabNames() : QStringList();
  // Order counts as well as content: A, B against B, A has equal sizes but differs at index 0, so
  // the tabs are set up again. Equal lists leave the tab view alone, and with it the chosen tab.
  bool same = items.size() == names.size();
  for (int i = 0; same && i < items.size(); ++i)
    same = items[i]->identifier().toString() == names[i];
  if (same)
    return;
  // Removed items live on in tabCache_ with their pages, so a tab that comes back is added again
  // and not made anew. The loop runs over its own copy of the list, which the removal does not
  // disturb.
  for (const VQTabViewItemRef &item : items)
    tabView_->removeTabViewItem(item);
  QList<VQTabButton *> buttons;
  for (const QString &name : names) {
    VQTabButton *button = tabBarView_->buttonWithIdentifier(name);
    VQTabViewItemRef item = tabCache_.value(name);
    if (!item) {
      item = std::make_shared<VQTabViewItem>(name);
      item->setLabel(name);
      tabCache_.insert(name, item);
      // The page exists before the item joins the tab view, which takes its view then.
      tableForTabViewItem(item);
      button->setTabViewItem(item);
      button->setToolTip(name);
    }
    tabView_->addTabViewItem(item);
    // A name without a bar button has no way to be chosen; it is not listed.
    if (button->parentWidget() == tabBarView_)
      buttons << button;
    else
      delete button;
  }
  tabBarView_->setActiveTabs(buttons);
}

VQTabViewItemRef VQInspectorViewController::tabItem(const QString &identifier) const {
  // Searches the tabs now in the tab view, not tabCache_: an item cached from another selection is
  // not found here.
  for (const VQTabViewItemRef &item : tabView_->tabViewItems())
    if (item->identifier().toString() == identifier)
      return item;
  return nullptr;
}

void VQInspectorViewController::discardGroups(const QList<VQInspectorGroupCtrl *> &groups) {
  for (VQInspectorGroupCtrl *group : groups) {
    // Cached controls outlive the group: their views leave it before it goes.
    // Without its view the group's own children went with it already.
    if (QWidget *groupView = group->view()) {
      // A child owned by the group's view is destroyed with it and is left alone. One that is
      // owned elsewhere but shown inside has its view taken out first, or the view would be
      // destroyed along with its parent widget.
      for (VQParamCtrl *child : group->children())
        if (child->parent() != groupView && child->view() && child->view()->parentWidget() == groupView) {
          child->view()->hide();
          child->view()->setParent(nullptr);
        }
      groupView->hide();
      groupView->setParent(nullptr);
    }
    // The group lives until the event loop runs; in that time it must not call a pane that may
    // itself be gone.
    group->setDelegate(nullptr);
    // Until it is deleted it follows no viewer: its rows may be gone already.
    VQNotificationCenter::defaultCenter().removeObserver(group);
    // Deferred, so that any code of the group still on the call stack can return first.
    group->deleteLater();
  }
}

void VQInspectorViewController::configureTabViews(const QVariantMap &info) {
  // This is why callers clear previousSelection_ to force a build: an empty one never counts as a
  // match.
  if (VQSelectionInfoEqual(info, previousSelection_) && !previousSelection_.isEmpty())
    return;
  previousSelection_ = info;
  // Empty information leaves the present groups standing, but it has been stored above, so the
  // next call with content builds.
  if (info.isEmpty())
    return;
  // The old groups are set aside and discarded only after their replacements are made. By then
  // cacheCtrl has pointed the shared names and types at the new controls.
  QList<VQInspectorGroupCtrl *> previous;
  for (const auto &list : std::as_const(groupsPerTab_))
    previous << list;
  groupsPerTab_.clear();

  bool locked = false;
  if (info.contains(kSummary)) {
    const QVariantMap summary = info.value(kSummary).toMap();
    // Has to come before the test of handle_ below, since it is what sets handle_ for this
    // selection.
    updateSummary(summary);
    locked = summary.value(QStringLiteral("locked")).toBool();
  } else {
    qCWarning(lcInspector).noquote() << "configureTabViews error: selectionInfo missing summary" << info;
  }
  const QList<VQTabViewItemRef> items = tabView_->tabViewItems();
  // With no object to show, the pages are hidden and the old groups discarded. This return does
  // not count in rebuilds_.
  if (!handle_) {
    for (const VQTabViewItemRef &item : items)
      if (item->view())
        item->view()->hide();
    discardGroups(previous);
    return;
  }
  for (const VQTabViewItemRef &item : items)
    if (item->view())
      item->view()->show();

  // Map entries such as the summary are not tabs and are passed over silently. Anything else that
  // is not a list is logged and skipped, and the other tabs are still built.
  for (auto it = info.cbegin(); it != info.cend(); ++it) {
    if (it.value().userType() == QMetaType::QVariantMap)
      continue;
    if (it.value().userType() != QMetaType::QVariantList) {
      qCWarning(lcInspector) << "VQInspectorViewController error: unexpected item in selectionInfo" << it.value();
      continue;
    }
    const VQTabViewItemRef item = tabItem(it.key());
    if (!item) {
      qCWarning(lcInspector).noquote() << "VQInspectorViewController error: tab not found with id" << it.key();
      continue;
    }
    const QStringList closed = closedGroupsForTab(it.key());
    // A reference into the hash: nothing may be inserted into groupsPerTab_ while the loop below
    // uses it.
    QList<VQInspectorGroupCtrl *> &groups = groupsPerTab_[it.key()];
    VQInspectorRowsView *table = nullptr;
    VQInspectorGroupCtrl *current = nullptr;
    // The list is flat, and a group takes the controls after it up to the next group. From P, G1,
    // a, b, G2, c come two rows: G1 with a and b, and G2 with c. P precedes every group and is
    // parented to unplaced_.
    for (const QVariant &entry : it.value().toList()) {
      const QVariantMap param = entry.toMap();
      VQParamCtrl *ctrl = VQParamCtrl::createControllerForInfo(param, current ? current->view() : unplaced_.get());
      if (!ctrl)
        continue;
      ctrl->setDelegate(this);
      // A locked selection still shows its values, but its controls and their views are disabled.
      ctrl->setEnabled(!locked);
      if (ctrl->view())
        ctrl->view()->setEnabled(!locked);
      cacheCtrl(ctrl, param);
      // Both tests must hold to open a new row. A control that fails either is added to the
      // current group as a child.
      if (auto *group = qobject_cast<VQInspectorGroupCtrl *>(ctrl); group && ctrl->isGroup()) {
        table = tableForTabViewItem(item);
        group->setTableView(table);
        if (closed.contains(group->paramName()))
          group->setDisclosureIsOpen(false);
        groups << group;
        current = group;
      } else if (current) {
        current->addChild(ctrl);
      }
      // A control before the first group is made and cached, and shown nowhere.
    }
  }
  discardGroups(previous);
  // Every page reloads, also those of tabs this selection lacks: none keeps
  // rows that point at discarded groups.
  for (VQInspectorRowsView *table : std::as_const(tableViews_))
    table->reloadData();
  ++rebuilds_;
}

VQInspectorRowsView *VQInspectorViewController::makeTable(const QString &tab) {
  auto *table = new VQInspectorRowsView(tab, this);
  auto *scroll = new VQScrollView;
  scroll->setObjectName(QStringLiteral("scroll.%1").arg(tab));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(table);
  // The page keeps the size it gives itself and is scrolled, instead of being stretched to the
  // viewport.
  scroll->setWidgetResizable(false);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QPalette palette = scroll->palette();
  palette.setColor(QPalette::Window, VQStyleSheet::fetchNSColor(QStringLiteral("bgLower")));
  scroll->setPalette(palette);
  QPalette rows = table->palette();
  rows.setColor(QPalette::Window, VQAdditionsQuestionable::VQInspectorBG());
  table->setPalette(rows);
  table->setAutoFillBackground(true);
  table->setScrollView(scroll);
  return table;
}

VQInspectorRowsView *VQInspectorViewController::tableForTabViewItem(const VQTabViewItemRef &item) {
  const QString tab = item->identifier().toString();
  // One page per tab name, kept as long as the pane. The item is given its view only when the page
  // is made, so an item and its page are made together.
  if (VQInspectorRowsView *table = tableViews_.value(tab))
    return table;
  VQInspectorRowsView *table = makeTable(tab);
  item->setView(table->scrollView());
  tableViews_.insert(tab, table);
  return table;
}

void VQInspectorViewController::updateSummary(const QVariantMap &summary) {
  const QString kind = summary.value(QStringLiteral("level")).toString();
  const QString name = summary.value(QStringLiteral("title")).toString();
  const QVariant time = summary.value(QStringLiteral("value"));
  const VQImage icon = summary.value(QStringLiteral("icon")).value<VQImage>();
  // The label is 40 by 40 and scales its contents, so an image delivered at the requested 80 by 80
  // is drawn at half size.
  titleIcon_->setPixmap(icon.isNull() ? QPixmap() : QPixmap::fromImage(icon.toImage(QSize(80, 80))));
  kindLabel_->setText(kind);
  titleLabel_->setText(name);
  timeLabel_->setText(time.toString());
  // The variant may hold a handle or another object, from which a handle is made. If neither
  // works, handle_ ends up null, even if it was set before, and configureTabViews then hides the
  // pages.
  handle_ = std::dynamic_pointer_cast<VQHandle>(VQObjectFromVariant(summary.value(QStringLiteral("handle"))));
  if (!handle_)
    if (const auto object = VQObjectFromVariant(summary.value(QStringLiteral("handle"))))
      handle_ = VQHandle::fromObject(object->base());
  const bool library = summary.value(QStringLiteral("source")).toString() == QLatin1String("library");
  setTextColor(titleLabel_, library ? VQAdditionsQuestionable::VQLibrarySelectionColor()
                                    : VQAdditionsQuestionable::VQTimelineSelectionColor());
  // An index replaces the icon with the pill in the same slot. A frame 14 high at 13 sits in the
  // middle of 40: 13 + 14 + 13.
  const QString index = summary.value(QStringLiteral("value2")).toString();
  if (!index.isEmpty()) {
    titleIcon_->hide();
    titlePill_->show();
    // The small pill centres itself on its frame: start from the slot's middle row.
    titlePill_->setGeometry(0, 13, 40, 14);
    titlePill_->setIndex(index, kind, name, false);
  } else {
    titleIcon_->show();
    titlePill_->hide();
  }
}

void VQInspectorViewController::updateControls(const QVariantMap &update) {
  // Changes existing controls only. A row with no cached control is ignored, so a change in which
  // rows there are needs configureTabViews.
  const QVariantMap info = update.value(QStringLiteral("selectionInfo")).toMap();
  const bool timeUpdate = update.value(VQParamKey::updateType).toString() == QLatin1String("timeChanged");
  for (auto it = info.cbegin(); it != info.cend(); ++it) {
    if (it.value().userType() != QMetaType::QVariantList)
      continue;
    for (const QVariant &entry : it.value().toList()) {
      const QVariantMap param = entry.toMap();
      // A playhead move touches only rows that carry a key frame entry; for other update types
      // every listed row is passed on.
      if (!timeUpdate || param.contains(VQParamKey::keyFrame))
        updateParam(param);
    }
  }
  if (info.contains(kSummary))
    updateSummary(info.value(kSummary).toMap());
}

void VQInspectorViewController::updateParam(const QVariantMap &info) {
  VQParamCtrl *ctrl = ctrlForParamInfo(info);
  if (!ctrl || ctrl->isGroup())
    return;
  // Has to be read before updateValue: afterwards the control would be compared with the value it
  // had just been given. An unchanged control has its focus taken away, so the mark of an earlier
  // update does not stay.
  const bool equal = ctrl->valueEqual(info);
  ctrl->setFocus(!equal);
  ctrl->updateValue(info);
  if (!equal)
    scrollToCtrl(ctrl);
}

void VQInspectorViewController::scrollToCtrl(VQParamCtrl *ctrl) {
  // Climbs from the control to the page that holds it. A control with no view, or one outside a
  // page such as those in unplaced_, scrolls nothing.
  for (QWidget *w = ctrl->view(); w; w = w->parentWidget())
    if (auto *table = qobject_cast<VQInspectorRowsView *>(w)) {
      const int row = table->rowForView(ctrl->view());
      const auto [first, end] = table->rowsInVisibleRect();
      // The range excludes its end: with first 2 and end 5, rows 2 to 4 are visible and row 5
      // scrolls. A negative row means the page does not have the view.
      if (row >= 0 && (row < first || row >= end))
        table->scrollRowToVisible(row);
      return;
    }
}

VQParamCtrl *VQInspectorViewController::ctrlForParamInfo(const QVariantMap &info) const {
  // Null both for an unknown key and for a control that has been deleted, since the cache holds
  // guarded pointers.
  return ctrlCache_.value(controlKey(info));
}

void VQInspectorViewController::cacheCtrl(VQParamCtrl *ctrl, const QVariantMap &info) {
  // A second control of the same name and type replaces the first, whichever tab it is on; updates
  // then reach the later one.
  ctrlCache_.insert(controlKey(info), ctrl);
}

QList<VQInspectorGroupCtrl *> VQInspectorViewController::groupsForTab(const QString &tab) const {
  return groupsPerTab_.value(tab);
}

int VQInspectorViewController::numberOfRows(const VQInspectorRowsView *table) const {
  // A tab without groups has no entry and so counts 0 rows.
  return int(groupsPerTab_.value(table->identifier()).size());
}

double VQInspectorViewController::heightOfRow(const VQInspectorRowsView *table, int row) const {
  const VQInspectorGroupCtrl *group = groupAtRow(row, table);
  return group ? group->getSize().height() : 1.0;
}

// Refreshing.

void VQInspectorViewController::update(const std::optional<QVariantMap> &info, const QString &updateType) {
  // No information means no change: the controls keep what they show.
  if (info)
    updateControls({{QStringLiteral("selectionInfo"), *info}, {VQParamKey::updateType, updateType}});
}

void VQInspectorViewController::rebuild(bool forced) {
  if (!mediator_)
    return;
  // Unforced, configureTabViews does nothing when the fresh information equals the last. Tabs are
  // not fitted here: a list for a tab that is not in the tab view is logged and skipped.
  if (forced)
    previousSelection_.clear();
  mediator_->takeCurrentLibrary();
  const std::optional<QVariantMap> info = mediator_->updatedAssetInfo();
  if (info)
    configureTabViews(*info);
  else
    previousSelection_.clear();
}

void VQInspectorViewController::refresh() { rebuild(true); }

void VQInspectorViewController::tableResized() {
  previousSelection_.clear();
  refresh();
}

void VQInspectorViewController::projectChanged(const VQNotification &) {
  // Other selections do not rebuild for a change of the project's settings.
  if (mediator_ && (mediator_->representsProject() || mediator_->representsShow()))
    rebuild(false);
}

void VQInspectorViewController::formatChanged(const QVariant &) {
  if (mediator_ && (mediator_->representsProject() || mediator_->representsShow()))
    rebuild(false);
}

void VQInspectorViewController::tagsChanged(const VQNotification &) { rebuild(false); }

void VQInspectorViewController::textSelectionChanged(const QVariant &) {
  if (!mediator_)
    return;
  mediator_->takeCurrentLibrary();
  // Values only: no control is made or removed, and nothing happens if the mediator has no
  // information.
  update(mediator_->updatedAssetInfo(), QStringLiteral("textSelectionChanged"));
}

void VQInspectorViewController::clipModified(const std::shared_ptr<VQObject> &clip, const QVariant &) {
  if (!clip || !mediator_ || !mediator_->representsClip(clip))
    return;
  mediator_->takeCurrentLibrary();
  update(mediator_->updatedClipInfo(clip), QStringLiteral("clipChanged"));
}

void VQInspectorViewController::libraryChanged(const VQNotification &note) {
  const QVariantMap info = note.userInfo;
  const QString updateType = info.value(VQParamKey::updateType).toString();
  if (info.contains(QStringLiteral("AssetList")) && mediator_) {
    // A change to assets other than the shown ones ends here and never reaches the undo or library
    // cases below.
    if (!mediator_->representsAsset(info.value(QStringLiteral("AssetList")).toList()))
      return;
    if (updateType == QLatin1String("keyCountChangedEvent")) {
      refresh();
      return;
    }
    mediator_->takeCurrentLibrary();
    const std::optional<QVariantMap> updated = mediator_->updatedAssetInfo();
    // An import that ends (or fails) changes which rows and tabs there are,
    // not only their values: those are built anew.
    if (updated && rowsOf(*updated) != rowsOf(previousSelection_))
      updateSelection(*updated, mediator_);
    else if (updated)
      update(updated, QStringLiteral("libraryChanged"));
    else if (updateType != QLatin1String("dragEvent"))
      clearSelection();
    return;
  }
  // Matches any update type with "undo" in it. The values are updated in place, and with no
  // mediator or no information the pane is cleared.
  if (updateType.contains(QLatin1String("undo"))) {
    std::optional<QVariantMap> updated;
    if (mediator_) {
      mediator_->takeCurrentLibrary();
      updated = mediator_->updatedAssetInfo();
    }
    if (updated)
      update(updated, QStringLiteral("libraryChanged"));
    else
      clearSelection();
    return;
  }
  if (updateType == QLatin1String("dragEvent"))
    return;
  const auto object = VQObjectFromVariant(info.value(QStringLiteral("VQObject")));
  // What remains is a change naming an object. Only one whose base answers as a library forces a
  // rebuild.
  if (object && vq_query<zi_library>(object->base()) && mediator_)
    refresh();
}

// Control events.

QString VQInspectorViewController::selectedTab() const {
  const VQTabViewItemRef item = tabView_->selectedTabViewItem();
  return item ? item->identifier().toString() : QString();
}

QVariantMap VQInspectorViewController::stamped(const QVariantMap &event) const {
  QVariantMap copy = event;
  // Replaces any tab the event already had; it is empty when no tab is selected.
  copy.insert(VQParamKey::tab, selectedTab());
  return copy;
}

void VQInspectorViewController::valueChanged(const QVariantMap &event, VQParamCtrl *sender) {
  const bool accepted = mediator_ && mediator_->valueChanged(stamped(event), view());
  // A control already shows the user's new value, so a refusal, or the lack of a mediator, has to
  // put the old one back.
  if (!accepted && sender)
    sender->revertChange();
}

void VQInspectorViewController::clipChanged(const QVariantMap &event, VQParamCtrl *) {
  if (mediator_)
    mediator_->clipChanged(stamped(event), view());
}

void VQInspectorViewController::tagsChanged(const QVariantMap &event, VQParamCtrl *) {
  if (mediator_)
    mediator_->tagsChanged(stamped(event), view());
}

void VQInspectorViewController::animationChanged(const QVariantMap &event, VQParamCtrl *) {
  if (mediator_)
    mediator_->animationChanged(stamped(event), view());
}

void VQInspectorViewController::arcChanged(const QVariantMap &event, VQParamCtrl *) {
  if (mediator_)
    mediator_->arcChanged(stamped(event), view());
}

void VQInspectorViewController::arcOrderChanged(const QVariantMap &event, VQParamCtrl *) {
  if (mediator_)
    mediator_->arcOrderChanged(stamped(event), view());
}

void VQInspectorViewController::effectChanged(const QVariantMap &event, VQParamCtrl *sender) {
  const QString action = event.value(QStringLiteral("action")).toString();
  // Resetting and activating belong to the mediator. Opening and closing a group is the pane's own
  // matter and works without one. Other actions are dropped.
  if (action == QLatin1String("resetNode") || action == QLatin1String("activateNode")) {
    if (mediator_)
      mediator_->effectChanged(stamped(event), view());
  } else if (action == QLatin1String("toggleDisclosure")) {
    disclosureChanged(qobject_cast<VQInspectorGroupCtrl *>(sender));
  }
}

VQTagNodePtr VQInspectorViewController::tagWithName(const QString &name) {
  // The document set on the pane comes first; without one, the document is looked up from the
  // pane's widget. With no document or no story the result is null.
  auto *document = qobject_cast<VQDocument *>(document_ ? document_.data()
                                                        : VQDocumentRegistry::documentForWidget(view()));
  VQStory *story = document ? document->story() : nullptr;
  return story ? story->tagWithName(name) : nullptr;
}

bool VQInspectorViewController::eventFilter(QObject *watched, QEvent *event) {
  // Only watches: the event goes on to the base class, so the tab view still lays itself out.
  if (watched == tabView_ && event->type() == QEvent::Resize && mediator_)
    tableResized();
  return VQViewController::eventFilter(watched, event);
}
