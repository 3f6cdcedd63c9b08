/*
 * Shows two small popups for the library views: a table of the timelines that use an asset, and a
 * set of type boxes that act as a filter. For the first, the nodes must be set before makePopover,
 * which fills the table and sizes the frame from them; a click then goes through itemClicked to
 * the document. For the second, the controls are built on first use, and a user click brings the
 * boxes and the all box into step before the new filter goes to the action callback.
 */
#include "browser/VQLibraryPopovers.h"

#include "document/VQDocument.h"
#include "library/VQObject.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kBullet = QStringLiteral(" \u2022 ");
} // namespace

// Without a view the cell counts as global coordinates. QRect's bottom is its last pixel row,
// hence the extra pixel: a cell with top 0 and height 22 ends at 21, so the popup starts at 22.
void VQShowPopoverBelow(QWidget *popup, QWidget *view, const QRect &cell) {
  if (!popup) return;
  popup->setAttribute(Qt::WA_DeleteOnClose);
  QPoint at = cell.bottomLeft();
  if (view) {
    auto *scroll = qobject_cast<QAbstractScrollArea *>(view);
    at = (scroll ? scroll->viewport() : view)->mapToGlobal(cell.bottomLeft() + QPoint(0, 1));
  }
  popup->adjustSize();
  popup->move(at);
  popup->show();
}

// --- usage

VQDocumentProtocol *VQAssetUsageCtrl::document() const { return dynamic_cast<VQDocumentProtocol *>(document_.data()); }

// Held without ownership: the QPointer turns null when the document is destroyed, and the casts in
// document() and itemClicked then give null.
void VQAssetUsageCtrl::setDocument(VQDocumentProtocol *document) { document_ = document; }

QWidget *VQAssetUsageCtrl::makePopover(QWidget *parent) {
  auto *popup = new QWidget(parent, Qt::Popup);
  popup->setObjectName(QStringLiteral("assetUsagePopover"));
  auto *layout = new QVBoxLayout(popup);
  layout->setContentsMargins(4, 4, 4, 4);
  tableView_ = new QTableWidget(popup);
  tableView_->setColumnCount(1);
  tableView_->setHorizontalHeaderLabels({QStringLiteral("name")});
  tableView_->horizontalHeader()->hide();
  tableView_->verticalHeader()->hide();
  tableView_->horizontalHeader()->setStretchLastSection(true);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setShowGrid(false);
  layout->addWidget(tableView_);
  // The handlers capture their own table because tableView_ moves on to the newest popover;
  // itemClicked ignores clicks from an older one.
  QTableWidget *table = tableView_;
  connect(table, &QTableWidget::cellClicked, this, [this, table](int row) { itemClicked(table, row); });
  connect(table, &QTableWidget::cellDoubleClicked, this, [this, table](int row) { itemClicked(table, row); });
  viewWillAppear();
  tableView_->verticalHeader()->setDefaultSectionSize(22);
  // No rows or one row give 34 pixels and 13 rows give 298; from 14 on the height stays at 300 and
  // the table scrolls.
  popup->setFixedSize(320, std::clamp(12 + 22 * int(timelineNodes_.size()), 34, 300));
  return popup;
}

int VQAssetUsageCtrl::numberOfRows(const QTableWidget *table) const {
  return table && table == tableView_ ? int(timelineNodes_.size()) : 0;
}

QString VQAssetUsageCtrl::textForRow(int row) const {
  const VQStoryNodePtr node = timelineNodes_.value(row);
  if (!node) return {};
  QStringList names{node->name()};
  // Stops before the ancestor that has no parent, so the root's name is left out.
  for (VQStoryNodePtr up = node->parent(); up && up->parent(); up = up->parent()) names.prepend(up->name());
  return names.join(kBullet);
}

void VQAssetUsageCtrl::viewWillAppear() {
  if (!tableView_) return;
  const int rows = numberOfRows(tableView_);
  tableView_->setRowCount(rows);
  // Links in the dark theme's light blue.
  const QColor link(0x5a, 0xaa, 0xff);
  for (int row = 0; row < rows; ++row) {
    auto *item = new QTableWidgetItem(textForRow(row));
    item->setForeground(link);
    tableView_->setItem(row, 0, item);
  }
}

void VQAssetUsageCtrl::itemClicked(const QTableWidget *table, int row) {
  if (!table || table != tableView_ || row < 0 || row >= timelineNodes_.size()) return;
  auto *doc = dynamic_cast<VQDocument *>(document_.data());
  if (doc) doc->openTimelineInCurrentTab(VQObject::newWithObject(timelineNodes_[row]->baseNode()));
}

// --- type filter

const QStringList &VQLibraryTypePopover::typeStrings() {
  // The order must match the titles in viewDidLoad, since setState and state pair boxes and types
  // by index.
  static const QStringList types{QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("image"),
                                 QStringLiteral("story group")};
  return types;
}

// The view is created without a parent, so it is deleted here unless a parent has since taken it
// over.
VQLibraryTypePopover::~VQLibraryTypePopover() {
  if (view_ && !view_->parent()) delete view_;
}

QWidget *VQLibraryTypePopover::view() {
  if (!view_) viewDidLoad();
  return view_;
}

QCheckBox *VQLibraryTypePopover::cell(int i) {
  view();
  return cells_.value(i);
}

QCheckBox *VQLibraryTypePopover::allButton() {
  view();
  return all_;
}

void VQLibraryTypePopover::viewDidLoad() {
  view_ = new QWidget(nullptr, Qt::Popup);
  view_->setObjectName(QStringLiteral("libraryTypePopover"));
  auto *layout = new QVBoxLayout(view_);
  all_ = new QCheckBox(tr("All"), view_);
  all_->setTristate(true);
  layout->addWidget(all_);
  const QStringList titles{tr("Video"), tr("Audio"), tr("Image"), tr("Story Group")};
  for (const QString &title : titles) {
    auto *box = new QCheckBox(title, view_);
    layout->addWidget(box);
    cells_.append(box);
    // clicked fires for user clicks but not for setChecked, so setState changes the boxes without
    // reporting a filter.
    connect(box, &QCheckBox::clicked, this, [this] { matrixItemClicked(); });
  }
  connect(all_, &QCheckBox::clicked, this, [this] { allClicked(); });
  // Works only once view_ is set; before that, setState would just store the list again.
  setState(initialState_);
}

void VQLibraryTypePopover::setState(const QStringList &types) {
  if (!view_) {
    initialState_ = types;
    return;
  }
  const bool all = types.contains(QStringLiteral("all"));
  if (all || types.isEmpty()) {
    for (QCheckBox *box : std::as_const(cells_)) box->setChecked(all);
    all_->setCheckState(all ? Qt::Checked : Qt::Unchecked);
    return;
  }
  for (int i = 0; i < cells_.size(); ++i) cells_[i]->setChecked(types.contains(typeStrings()[i]));
  // A list of types is a choice, even of all four.
  all_->setCheckState(Qt::PartiallyChecked);
}

// The all box decides first: the single boxes are read only when it is partially checked.
QStringList VQLibraryTypePopover::state() {
  view();
  switch (all_->checkState()) {
  case Qt::Checked: return {QStringLiteral("all")};
  case Qt::Unchecked: return {};
  default: break;
  }
  QStringList types;
  for (int i = 0; i < cells_.size(); ++i)
    if (cells_[i]->isChecked()) types.append(typeStrings()[i]);
  return types;
}

void VQLibraryTypePopover::emitState() {
  if (action) action(state());
}

// With four boxes, none on unchecks the all box, two on make it partial and four on check it,
// which reports ["all"].
void VQLibraryTypePopover::matrixItemClicked() {
  int on = 0;
  for (QCheckBox *box : std::as_const(cells_)) on += box->isChecked() ? 1 : 0;
  all_->setCheckState(on == 0 ? Qt::Unchecked : on == cells_.size() ? Qt::Checked : Qt::PartiallyChecked);
  emitState();
}

void VQLibraryTypePopover::allClicked() {
  switch (all_->checkState()) {
  case Qt::Checked:
    for (QCheckBox *box : std::as_const(cells_)) box->setChecked(true);
    break;
  case Qt::Unchecked:
    for (QCheckBox *box : std::as_const(cells_)) box->setChecked(false);
    break;
  // Qt steps a three-state box from unchecked to partial, so a click on an empty filter lands here
  // and gives video and audio.
  default:
    cells_[0]->setChecked(true);
    cells_[1]->setChecked(true);
    break;
  }
  emitState();
}

// Takes the cell in the view's own coordinates. The popup is not set to delete on close, so the
// controls and their state last until the next showing.
void VQLibraryTypePopover::showBelow(QWidget *view, const QRect &cell) {
  QWidget *popup = this->view();
  popup->adjustSize();
  popup->move(view ? view->mapToGlobal(cell.bottomLeft() + QPoint(0, 1)) : cell.bottomLeft());
  popup->show();
}
