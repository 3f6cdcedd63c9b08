/*
 * Presents the library's story tree to an outline view as a Qt item model, and handles its
 * sorting, selection, expansion and edits. Rows are Entry objects built on demand: an entry's
 * children are filtered and sorted when first asked for, and model indexes carry a pointer to
 * their entry. A refresh discards the entries, resets the model and restores expansion and
 * selection from the story's UI settings. It needs a view, so setView comes first. While a refresh
 * runs, a flag stops selection changes from being reported as the user's. Edits go through the
 * library, and the objects it changed are passed on with a title.
 */
#include "browser/VQLibraryListViewController.h"

#include "browser/VQLibraryListCells.h"
#include "kit/VQDocumentRegistry.h"
#include "library/VQAsset.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQImage.h"
#include "theme/VQStringAdditions.h"
#include "theme/VQStyleSheet.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDefaultRate = 30000.0 / 1001.0;

// Strings ignore case; numbers and the rest compare as values; a missing
// value sorts first.
int compareSortValues(const QVariant &a, const QVariant &b) {
  // With only a missing, 0 - 1 gives -1 and it sorts first. Two missing values give 0 and count as
  // equal.
  if (!a.isValid() || !b.isValid()) return int(a.isValid()) - int(b.isValid());
  if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
    return a.toString().compare(b.toString(), Qt::CaseInsensitive);
  // Values that cannot be ordered against each other fall through to 0, so the stable sort leaves
  // them as they were.
  const QPartialOrdering order = QVariant::compare(a, b);
  if (order == QPartialOrdering::Less) return -1;
  if (order == QPartialOrdering::Greater) return 1;
  return 0;
}

QVariant sortValue(const VQStoryNodePtr &node, const QString &key) {
  // These three columns sort by the node's accessors rather than by a stored value under the
  // column's key.
  if (key == QLatin1String("tags")) return node->tags();
  if (key == QLatin1String("used")) return node->used();
  if (key == QLatin1String("duration")) return node->totalDuration();
  const QVariant value = node->valueForKey(key);
  // Numbers stored as text ("start", "rating") sort as numbers.
  if (value.typeId() == QMetaType::QString && key != QLatin1String("name")) {
    // As text "10" would sort before "9"; as numbers it follows. Names are exempt, so a clip
    // called "10" is still compared as text.
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    if (ok) return number;
  }
  return value;
}

// The outline's row of an index whose ancestors are expanded, or -1.
int visualRow(const VQOutlineView *view, const QModelIndex &index) {
  // A row below a collapsed ancestor is not on screen and has no number.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
    if (!view->isExpanded(up)) return -1;
  // Relies on the uniform row heights set in setView. With y 40, a scroll value of 60 and a height
  // of 20, the row is 100 / 20 = 5. An empty rectangle gives -1 and avoids dividing by zero.
  const QRect rect = view->visualRect(index.siblingAtColumn(0));
  return rect.height() > 0 ? (rect.y() + view->verticalScrollBar()->value()) / rect.height() : -1;
}

bool isTimeColumn(const QString &key) {
  return key == QLatin1String("start") || key == QLatin1String("end") || key == QLatin1String("duration");
}

// The rate an asset's times are shown at: its "timescale", else 30000/1001.
double displayRate(const VQStoryNodePtr &node) {
  const std::shared_ptr<VQAsset> asset = node->asset();
  const double rate = asset ? asset->metadata().value(QStringLiteral("timescale")).toDouble() : 0;
  // A rate below 1, NaN or infinity would give no usable timecode, so it falls back to the
  // default.
  return std::isfinite(rate) && rate >= 1.0 ? rate : kDefaultRate;
}
} // namespace

QList<VQLibraryListViewController::Column> VQLibraryListViewController::defaultColumns() {
  // The identifiers are more than labels. They are the keys for sorting, cell text, column widths
  // and the delegate's choice of painting, so a changed identifier has to be changed in all of
  // those places.
  return {{QStringLiteral("name"), QStringLiteral("Name")},       {QStringLiteral("rating"), QStringLiteral("Rating")},
          {QStringLiteral("tags"), QStringLiteral("Tags")},       {QStringLiteral("used"), QStringLiteral("Used")},
          {QStringLiteral("start"), QStringLiteral("Start")},     {QStringLiteral("end"), QStringLiteral("End")},
          {QStringLiteral("duration"), QStringLiteral("Duration")}, {QStringLiteral("type"), QStringLiteral("Type")},
          {QStringLiteral("file-size"), QStringLiteral("Size")},  {QStringLiteral("url"), QStringLiteral("Location")}};
}

VQLibraryListViewController::VQLibraryListViewController(const std::shared_ptr<VQStory> &story, QObject *parent)
    : QAbstractItemModel(parent), story_(story), columns_(defaultColumns()) {}

VQLibraryListViewController::~VQLibraryListViewController() {
  if (popover_) popover_->deleteLater();
}

void VQLibraryListViewController::setView(VQOutlineView *view) {
  view_ = view;
  if (!view) return;
  view->fixColumnHeaders();
  // The model comes before the column layout and the selection connection below: the header has no
  // sections until then, and setModel installs a new selection model.
  view->setModel(this);
  // The view does not take ownership of a delegate. This one is a child of the controller.
  view->setItemDelegate(new VQLibraryListCellDelegate(this));
  view->setUniformRowHeights(true);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  view->setDragEnabled(true);
  view->setAcceptDrops(true);
  view->setDropIndicatorShown(true);
  // A double click opens popovers, files and the trim window, so it must not toggle the row too.
  view->setExpandsOnDoubleClick(false);
  view->oddColor = VQStyleSheet::fetchNSColor(QStringLiteral("grey_10"));
  // 118 means 18 percent brighter than the odd rows.
  view->evenColor = view->oddColor.lighter(118);
  QHeaderView *header = view->header();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // Set before sorting is enabled, because enabling it sorts by the indicator's column at once.
  // Column -1 leads to sort(-1), which clears the descriptors and starts the list in the story's
  // order.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setStretchLastSection(true);
  view->setSortingEnabled(true);
  layOutColumns();
  connect(view, &QTreeView::expanded, this, [this](const QModelIndex &i) { itemExpanded(i, true); });
  connect(view, &QTreeView::collapsed, this, [this](const QModelIndex &i) { itemExpanded(i, false); });
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
}

void VQLibraryListViewController::setColumns(const QList<Column> &columns) {
  // Column count and meaning change together, so the model is reset around the assignment. The
  // widths follow afterwards, when the header has its new sections.
  beginResetModel();
  columns_ = columns;
  endResetModel();
  layOutColumns();
}

void VQLibraryListViewController::layOutColumns() {
  if (!view_) return;
  static const QHash<QString, int> widths{{QStringLiteral("name"), 220},  {QStringLiteral("rating"), 80},
                                          {QStringLiteral("tags"), 120},  {QStringLiteral("used"), 44},
                                          {QStringLiteral("start"), 96},  {QStringLiteral("end"), 96},
                                          {QStringLiteral("duration"), 96}, {QStringLiteral("type"), 110},
                                          {QStringLiteral("file-size"), 90}};
  // Identifiers without an entry, such as "url", get 160 pixels.
  for (int i = 0; i < columns_.size(); ++i) view_->header()->resizeSection(i, widths.value(columns_[i].identifier, 160));
}

int VQLibraryListViewController::columnOf(const QString &identifier) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].identifier == identifier) return i;
  return -1;
}

void VQLibraryListViewController::setSortDescriptors(const QList<VQSortDescriptor> &descriptors) {
  // Only stored: the rows keep their order until the next refresh. A later header click replaces
  // the whole list.
  sortDescriptors_ = descriptors;
}

void VQLibraryListViewController::sort(int column, Qt::SortOrder order) {
  // A header click: that column's order replaces the previous one.
  sortDescriptors_.clear();
  // An invalid column leaves the list without descriptors, and sortedNodes then returns the nodes
  // unsorted.
  if (column >= 0 && column < columns_.size())
    sortDescriptors_.append({columns_[column].identifier, order == Qt::AscendingOrder});
  refresh();
}

// --- listing

VQStoryNodePtr VQLibraryListViewController::effectiveRoot() const {
  if (viewRoot_) return viewRoot_;
  const auto s = story();
  const auto library = s ? s->library() : nullptr;
  return library ? library->rootNode() : nullptr;
}

QList<VQStoryNodePtr> VQLibraryListViewController::filteredChildrenOfNode(const VQStoryNodePtr &node) const {
  const auto s = story();
  if (!node) return {};
  // An empty tag list is passed when tag filtering is off or the story has no tags. The search,
  // type and flat settings apply either way.
  const QList<VQTagNodePtr> tags = tagFiltering_ && s && s->tags() ? s->activeTags() : QList<VQTagNodePtr>();
  return node->filteredChildrenWithTags(tags, searchFilter_, typeFilter_, flattened_);
}

QList<VQStoryNodePtr> VQLibraryListViewController::sortedNodes(const QList<VQStoryNodePtr> &nodes) const {
  if (sortDescriptors_.isEmpty() || nodes.size() < 2) return nodes;
  // Each node's keys are read once, not at every comparison.
  struct Keyed {
    QVariantList keys;
    VQStoryNodePtr node;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(size_t(nodes.size()));
  for (const VQStoryNodePtr &node : nodes) {
    Keyed k{{}, node};
    for (const VQSortDescriptor &d : sortDescriptors_) k.keys.append(sortValue(node, d.key));
    keyed.push_back(std::move(k));
  }
  // Ties keep the order the filter delivered. A descending column flips the comparison instead of
  // reversing the result, so ties keep that order in both directions. The final false for equal
  // keys is needed for a valid strict ordering.
  std::stable_sort(keyed.begin(), keyed.end(), [this](const Keyed &a, const Keyed &b) {
    for (int i = 0; i < sortDescriptors_.size(); ++i) {
      const int c = compareSortValues(a.keys[i], b.keys[i]);
      if (c != 0) return sortDescriptors_[i].ascending ? c < 0 : c > 0;
    }
    return false;
  });
  QList<VQStoryNodePtr> sorted;
  sorted.reserve(nodes.size());
  for (Keyed &k : keyed) sorted.append(std::move(k.node));
  return sorted;
}

QList<VQStoryNodePtr> VQLibraryListViewController::itemsForView(const VQStoryNodePtr &node) {
  const VQStoryNodePtr item = node ? node : effectiveRoot();
  if (!item) return {};
  // The cache holds the children of one node, the last one asked for. An empty result does not
  // count as cached and is computed again. The cache does not notice changed filters or sorting,
  // so those need clearCache, which refresh calls.
  if (item == cachedNode_ && !cachedResults_.isEmpty()) return cachedResults_;
  ++filterRuns_;
  cachedResults_ = sortedNodes(filteredChildrenOfNode(item));
  cachedNode_ = item;
  return cachedResults_;
}

void VQLibraryListViewController::clearCache() {
  cachedNode_ = nullptr;
  cachedResults_.clear();
}

VQLibraryListViewController::Entry *VQLibraryListViewController::rootEntry() const {
  // Created on demand, as Qt may ask for rows at any time. Until there is a library the result is
  // null and the model is empty. The root entry is not a row: it stands for Qt's invalid parent
  // index.
  if (root_) return root_;
  VQStoryNodePtr node = effectiveRoot();
  if (!node) return nullptr;
  // entries_ owns every entry, while root_, parent and shown only point at them. Growing the
  // vector moves the unique pointers, not the entries, so pointers held by model indexes stay
  // valid.
  entries_.push_back(std::make_unique<Entry>());
  root_ = entries_.back().get();
  root_->node = std::move(node);
  return root_;
}

const std::vector<VQLibraryListViewController::Entry *> &
VQLibraryListViewController::shownRows(Entry *entry) const {
  if (entry->listed || entry->leaf) return entry->shown;
  // Marked before the children are fetched, so an entry whose filtered list is empty is not
  // filtered again each time the view asks.
  entry->listed = true;
  const auto s = story();
  const auto library = s ? s->library() : nullptr;
  const QList<VQStoryNodePtr> children =
      const_cast<VQLibraryListViewController *>(this)->itemsForView(entry->node);
  entry->shown.reserve(size_t(children.size()));
  for (const VQStoryNodePtr &child : children) {
    entries_.push_back(std::make_unique<Entry>());
    Entry *row = entries_.back().get();
    // Cells read through the node's library: the one installed now.
    if (library && child->library() != library) child->setLibrary(library);
    row->node = child;
    row->parent = entry;
    // The position is stored with the row, so parent() and indexForNode need no search.
    row->row = int(entry->shown.size());
    row->leaf = child->isLeafNode();
    entry->shown.push_back(row);
  }
  return entry->shown;
}

// Finds a node's entry by walking down from the root, listing levels on the way that the view has
// not asked for yet. It returns null for a node the current filter hides.
VQLibraryListViewController::Entry *VQLibraryListViewController::entryForNode(const VQStoryNodePtr &node) const {
  Entry *top = rootEntry();
  if (!node || !top) return nullptr;
  if (node == top->node) return top;
  // The path from the view root down. A flat or searched list shows rows
  // below their parents' level: each level takes the nearest ancestor listed.
  QList<VQStoryNodePtr> path{node};
  for (VQStoryNodePtr up = node->parent(); up && up != top->node; up = up->parent()) path.prepend(up);
  Entry *at = top;
  for (qsizetype i = 0; i < path.size();) {
    Entry *next = nullptr;
    qsizetype found = path.size();
    for (Entry *row : shownRows(at)) {
      // The lowest position in the path wins. For the path A, B, C with both A and C listed here,
      // A is taken and the search goes on inside it from B. If only C is listed, as in a flat
      // list, k is 2 and the walk ends.
      const qsizetype k = path.indexOf(row->node, i);
      if (k >= 0 && k < found) {
        next = row;
        found = k;
      }
    }
    if (!next) return nullptr;
    at = next;
    i = found + 1;
  }
  return at;
}

VQStoryNodePtr VQLibraryListViewController::nodeForIndex(const QModelIndex &index) const {
  return index.isValid() ? entryOf(index)->node : nullptr;
}

QModelIndex VQLibraryListViewController::indexForNode(const VQStoryNodePtr &node, int column) const {
  Entry *entry = entryForNode(node);
  // The view root has an entry but no row, so it maps to the invalid index, as does a node that is
  // not listed.
  return entry && entry != root_ ? createIndex(entry->row, column, entry) : QModelIndex();
}

QModelIndex VQLibraryListViewController::index(int row, int column, const QModelIndex &parent) const {
  if (row < 0 || column < 0 || column >= columns_.size()) return {};
  // Children hang below column 0 only, the usual convention for Qt tree models. rowCount and
  // hasChildren follow it too.
  if (parent.isValid() && parent.column() != 0) return {};
  Entry *above = parent.isValid() ? entryOf(parent) : rootEntry();
  if (!above) return {};
  const auto &rows = shownRows(above);
  if (size_t(row) >= rows.size()) return {};
  return createIndex(row, column, rows[size_t(row)]);
}

QModelIndex VQLibraryListViewController::parent(const QModelIndex &child) const {
  if (!child.isValid()) return {};
  Entry *above = entryOf(child)->parent;
  // Top rows have the root entry as parent, which Qt knows as the invalid index.
  return above && above != root_ ? createIndex(above->row, 0, above) : QModelIndex();
}

int VQLibraryListViewController::rowCount(const QModelIndex &parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  Entry *entry = parent.isValid() ? entryOf(parent) : rootEntry();
  return entry ? int(shownRows(entry).size()) : 0;
}

int VQLibraryListViewController::columnCount(const QModelIndex &) const { return int(columns_.size()); }

bool VQLibraryListViewController::hasChildren(const QModelIndex &parent) const {
  // Answered without listing any children, so showing an expander does not run the filter.
  if (!parent.isValid()) return rootEntry() != nullptr;
  // Every story level can be opened, also while nothing in it is shown.
  return parent.column() == 0 && !entryOf(parent)->leaf;
}

QVariant VQLibraryListViewController::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
  if (role == Qt::DisplayRole) return columns_[section].title;
  if (role == IdentifierRole) return columns_[section].identifier;
  return {};
}

bool VQLibraryListViewController::used(Entry *entry) const {
  // Negative means not asked yet. The document is asked once per entry and the answer kept, since
  // painting asks often. A refresh creates new entries and so asks again.
  if (entry->used < 0) {
    const bool yes = docDelegate_ && entry->node->asset() && docDelegate_->timelineUsesAsset(entry->node->asset());
    entry->used = yes ? 1 : 0;
    // Sorting by "used" reads what the rows shown so far were given.
    entry->node->setUsed(yes ? QStringLiteral("1") : QStringLiteral("0"));
  }
  return entry->used == 1;
}

QString VQLibraryListViewController::textForColumn(const VQStoryNodePtr &node, const QString &identifier) const {
  if (!node) return {};
  if (identifier == QLatin1String("name")) return node->name();
  if (identifier == QLatin1String("tags")) return node->tags();
  if (isTimeColumn(identifier)) {
    // Durations are computed by the node; start and end are stored values. Anything that is not a
    // finite number of at least 0 gives an empty cell.
    const QVariant value =
        identifier == QLatin1String("duration") ? QVariant(node->totalDuration()) : node->valueForKey(identifier);
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    const auto asset = node->asset();
    // A stub of an unfinished import has no times yet; nothing lasts 0 s.
    if (!value.isValid() || !ok || !std::isfinite(seconds) || seconds < 0 || (asset && asset->status != 0)) return {};
    // Only a duration is blank at 0. A start of 0 is a real time and is shown.
    if (identifier == QLatin1String("duration") && seconds <= 0) return {};
    return VQAdditions::timecodeWithTimeInSeconds(seconds, displayRate(node));
  }
  if (identifier == QLatin1String("url")) {
    const QString text = node->path();
    return text.isEmpty() ? QString() : QUrl(text).path();
  }
  return node->valueForKey(identifier).toString();
}

QVariant VQLibraryListViewController::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.column() >= columns_.size()) return {};
  Entry *entry = entryOf(index);
  const VQStoryNodePtr &node = entry->node;
  const QString &identifier = columns_[index.column()].identifier;
  const bool nameColumn = identifier == QLatin1String("name");
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole:
    // These two are drawn by the delegate from RatingRole and UsedRole. Text here would be of no
    // use to it. In the other columns the edit text equals the shown text, so a rename starts from
    // the current name.
    if (identifier == QLatin1String("rating") || identifier == QLatin1String("used")) return {};
    return textForColumn(node, identifier);
  case Qt::ForegroundRole: {
    const auto asset = node->asset();
    return asset && asset->status != 0 ? VQAdditionsQuestionable::disabledGrey() : VQAdditionsQuestionable::textColor();
  }
  case Qt::ToolTipRole:
    if (!nameColumn) return {};
    return QStringLiteral("%1 %2: %3").arg(node->level(), node->projectIndexStr(), node->name());
  case Qt::DecorationRole: {
    // The pill takes the icon's place, so a row has one or the other.
    if (!nameColumn || data(index, ShowsPillRole).toBool()) return {};
    const auto asset = node->asset();
    const QString name = node->iconName();
    // A stub of an unfinished import shows the disabled form of its icon.
    if (asset && asset->status != 0 && name.endsWith(QLatin1String("-N"))) {
      // An icon named "clip-N" is looked up as "clip-D". If there is no such image, the normal
      // icon below is used.
      const VQImage disabled = VQImage::imageNamed(name.chopped(2) + QStringLiteral("-D"));
      if (!disabled.isNull()) return QPixmap::fromImage(disabled.toImage(QSize(16, 16)));
    }
    const QImage image = node->icon().toImage(QSize(16, 16));
    return image.isNull() ? QVariant() : QVariant(QPixmap::fromImage(image));
  }
  case NodeRole: return QVariant::fromValue(node);
  case ShowsPillRole:
    // Pills mark nodes that can have children and have a parent, except groups and media
    // containers, which keep their icons.
    return nameColumn && !(node->isGroup() || node->isMediaContainer() || entry->leaf || !node->parent());
  case StatusRole: {
    const auto asset = node->asset();
    return asset ? asset->status : 0;
  }
  // Read as a double and then cut, so 3.7 becomes 3. The delegate limits the range when painting.
  case RatingRole: return int(node->rating().toDouble());
  case UsedRole: return used(entry);
  case IdentifierRole: return identifier;
  default: return {};
  }
}

Qt::ItemFlags VQLibraryListViewController::flags(const QModelIndex &index) const {
  // The invalid index is the empty area below the rows. It accepts drops, which dropTarget sends
  // to the root.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  const Entry *entry = entryOf(index);
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (canDrag(entry->node)) f |= Qt::ItemIsDragEnabled;
  if (!entry->leaf) f |= Qt::ItemIsDropEnabled;
  // Renaming happens in the name column, and a locked node cannot be renamed.
  // controlTextShouldEndEditing does not test the lock itself, so this flag is what holds an edit
  // back.
  if (columns_[index.column()].identifier == QLatin1String("name") && !entry->node->isLocked())
    f |= Qt::ItemIsEditable;
  return f;
}

// --- refresh and state

void VQLibraryListViewController::refresh() {
  if (!view_) return;
  // Set before the reset, because resetting and restoring change the selection and
  // selectionChanged must ignore that.
  reloading_ = true;
  clearCache();
  beginResetModel();
  // The old entries are kept alive, since indexes held during the reset still point at them. They
  // are freed when the next refresh overwrites this list.
  retired_ = std::move(entries_);
  entries_.clear();
  root_ = nullptr;
  endResetModel();
  // Runs after the reset has ended, as it needs indexes of the new rows.
  restoreState();
  reloading_ = false;
}

void VQLibraryListViewController::restoreState() {
  const auto s = story();
  if (!view_ || !s) return;
  // refresh calls this with the flag already set. Putting back the earlier value keeps it set
  // until refresh itself is done.
  const bool wasReloading = reloading_;
  reloading_ = true;
  const QVariantMap settings = s->uiSettings();
  // The settings name the collapsed nodes, not the expanded ones, so a node they do not mention
  // opens expanded.
  QSet<const VQStoryNode *> collapsed;
  for (const QVariant &v : settings.value(kCollapsedKey).toList())
    if (const auto node = v.value<VQStoryNodePtr>()) collapsed.insert(node.get());
  {
    // Restoring is no user's expansion: the document does not hear of it.
    const QSignalBlocker quiet(view_.data());
    if (collapsed.isEmpty()) {
      view_->expandAll();
    } else {
      // indexBelow sees the rows an expansion has just revealed.
      for (QModelIndex row = index(0, 0); row.isValid(); row = view_->indexBelow(row))
        view_->setExpanded(row, !collapsed.contains(entryOf(row)->node.get()));
    }
  }
  const VQStoryNodePtr selected = settings.value(kSelectedKey).value<VQStoryNodePtr>();
  const QModelIndex row = indexForNode(selected);
  if (selected && view_->selectItem(row)) {
    // Records the restored rows as already reported, so the same selection does not reach the
    // document again.
    previousSelection_.clear();
    for (const QModelIndex &i : view_->selectionModel()->selectedRows(0)) previousSelection_.append(visualRow(view_, i));
    std::sort(previousSelection_.begin(), previousSelection_.end());
    view_->scrollTo(row);
  } else {
    // The next selection is news, whatever rows it has.
    previousSelection_.clear();
    previousSelection_.append(-1);
  }
  reloading_ = wasReloading;
}

void VQLibraryListViewController::setRowBgColours(VQOutlineView *outline) {
  // The outline paints its stripes by row number on every paint.
  if (outline) outline->viewport()->update();
}

QList<VQStoryNodePtr> VQLibraryListViewController::selectedNodes() const {
  QList<std::pair<int, VQStoryNodePtr>> rows;
  if (!view_) return {};
  // The selection model returns rows in no promised order, hence the sort by position on screen.
  for (const QModelIndex &i : view_->selectionModel()->selectedRows(0)) rows.append({visualRow(view_, i), nodeForIndex(i)});
  std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  QList<VQStoryNodePtr> nodes;
  for (const auto &row : rows) nodes.append(row.second);
  return nodes;
}

void VQLibraryListViewController::selectionChanged() {
  // Changes made by a refresh or a restore are not the user's and are not reported.
  if (!view_ || reloading_) return;
  QList<std::pair<int, VQStoryNodePtr>> rows;
  for (const QModelIndex &i : view_->selectionModel()->selectedRows(0)) rows.append({visualRow(view_, i), nodeForIndex(i)});
  std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  QList<int> indexes;
  QList<VQStoryNodePtr> nodes;
  for (const auto &[row, node] : rows) {
    indexes.append(row);
    nodes.append(node);
  }
  // Rows are compared, not nodes. An unchanged set of rows is not reported twice.
  if (indexes == previousSelection_) return;
  previousSelection_ = indexes;
  if (docDelegate_) docDelegate_->selectNodes(nodes, view_, false, kSelectedKey);
}

void VQLibraryListViewController::itemExpanded(const QModelIndex &index, bool expanded) {
  setRowBgColours(view_);
  const QModelIndexList selected = view_ ? view_->selectionModel()->selectedRows(0) : QModelIndexList();
  // Remembered as a node, because telling the document may rebuild the rows and leave the index
  // stale. With several rows selected, or none, nothing is remembered.
  const VQStoryNodePtr remembered = selected.size() == 1 ? nodeForIndex(selected.first()) : nullptr;
  if (auto *document = windowDocument()) {
    // Both calls go to the document under the key that restoreState reads, which is how expansion
    // survives a refresh.
    if (expanded) document->expandStoryItem(nodeForIndex(index), kCollapsedKey);
    else document->collapseStoryItem(nodeForIndex(index), kCollapsedKey);
  }
  if (remembered && view_) view_->selectItem(indexForNode(remembered));
}

VQDocumentProtocol *VQLibraryListViewController::windowDocument() const {
  // Looked up at each call rather than stored, so it follows the view. Callers must expect null,
  // as there may be no view or no document for it.
  return view_ ? VQDocumentRegistry::documentFor<VQDocumentProtocol>(view_) : nullptr;
}

// --- edits

void VQLibraryListViewController::updateAssets(const QList<std::shared_ptr<VQObject>> &changed, const QString &title,
                                              QObject *view, bool redraw) {
  // The shared controller takes variants, so the objects are wrapped first. Every edit of this
  // list passes through here with its title.
  QVariantList list;
  for (const auto &object : changed) list.append(VQVariantFromObject(object));
  VQStoryController::updateAssets(list, title, view, redraw);
}

bool VQLibraryListViewController::renameNode(const VQStoryNodePtr &node, const QString &newName) {
  const auto s = story();
  const auto library = s ? s->library() : nullptr;
  // A blank name is no name a node path can find.
  if (!node || !library || newName.trimmed().isEmpty()) return false;
  // Siblings must differ in name. The check runs before anything is modified, so a refused rename
  // changes nothing.
  if (!VQLibrary::nameIsUnique(newName, node->parent(), true)) return false;
  // Taken before the edit, because the title needs the old name and the node has the new one
  // afterwards.
  const QString oldName = node->name();
  updateAssets(library->modifyNode(node, QStringLiteral("name"), newName),
               QStringLiteral("Rename %1 to %2").arg(oldName, newName), view_, true);
  // The update can rebuild the rows, so the renamed node is looked up afresh and selected again,
  // perhaps at another place in the sort order.
  if (view_) view_->selectItem(indexForNode(node));
  return true;
}

void VQLibraryListViewController::controlTextShouldEndEditing(const VQStoryNodePtr &node, QLineEdit *editor) {
  // Closing the editor without a change is not an edit, so no update is sent for it.
  if (!node || !editor || editor->text() == node->name()) return;
  // A blank or duplicate name is refused, and the field goes back to the name the node still has.
  if (!renameNode(node, editor->text())) editor->setText(node->name());
}

void VQLibraryListViewController::setRating(const VQStoryNodePtr &node, int rating) {
  // The lock is tested here for clicks too, since the delegate passes them on without looking at
  // it.
  if (!node || !view_ || node->isLocked()) return;
  // The node records the edit from its control's value.
  QWidget *control = view_->viewport();
  // The value must be on the control before ratingChanged is called. The viewport serves as that
  // control, since the marks are painted and have no widget of their own.
  control->setProperty("integerValue", std::clamp(rating, 0, 5));
  node->ratingChanged(control);
}
