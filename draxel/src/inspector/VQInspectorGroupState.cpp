// Closed and reordered groups of the inspector: remembered per selected
// object and tab, changed by the disclosure button and by dragging a group's
// header, saved with the project by unique id.

#include "inspector/VQInspectorGroupState.h"

#include "document/VQUISettingsIds.h"
#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQInspectorRowsView.h"
#include "kit/VQDragInfo.h"
#include "library/VQDragDropStash.h"
#include "library/VQEngineBridge.h"

#include "vqbase/vq_asset.h"

#include <QMimeData>
#include <QSet>
#include <QtEndian>

#include <cmath>

namespace {
VQObjectKey keyOf(const std::shared_ptr<VQHandle> &handle) { return VQObjectKey{handle}; }

// An order whose entries repeat cannot be a permutation: rows follow the
// mediator's order instead.
bool usable(const QList<int> &order) { return QSet<int>(order.cbegin(), order.cend()).size() == order.size(); }

// A saved per-tab map of integer lists; lists that are not integer lists go.
QHash<QString, QList<int>> ordersFromSaved(const QVariantMap &tabs) {
  QHash<QString, QList<int>> orders;
  for (auto it = tabs.cbegin(); it != tabs.cend(); ++it) {
    // The type must match exactly, which is why uiSettings writes each order as a QVariantList.
    if (it.value().userType() != QMetaType::QVariantList)
      continue;
    QList<int> order;
    bool integers = true;
    for (const QVariant &entry : it.value().toList()) {
      bool ok = false;
      const double number = entry.toDouble(&ok);
      const bool numeric = entry.userType() != QMetaType::QString && entry.userType() != QMetaType::Bool;
      if (!ok || !numeric || !std::isfinite(number) || std::abs(number) > 1e6 || number != std::floor(number)) {
        integers = false;
        break;
      }
      order << int(number);
    }
    if (integers)
      orders.insert(it.key(), order);
  }
  return orders;
}
} // namespace

// Reads with value(), which adds no entry to the maps. No selection, an unknown object and an
// unknown tab all give an empty list.
QStringList VQInspectorViewController::closedGroupsForTab(const QString &tab) const {
  return handle_ ? state_->closedGroups.value(keyOf(handle_)).value(tab) : QStringList();
}

// No value means that nothing was stored for the tab, which is different from a stored empty list.
std::optional<QList<int>> VQInspectorViewController::groupOrderingForTab(const QString &tab) const {
  if (!handle_)
    return std::nullopt;
  const auto perTab = state_->reorderedGroups.constFind(keyOf(handle_));
  if (perTab == state_->reorderedGroups.cend() || !perTab->contains(tab))
    return std::nullopt;
  return perTab->value(tab);
}

// Translates a visible row into a group through the stored order: with 2, 0, 1 stored, row 0 shows
// the group at position 2. When the order is absent, repeats an entry or is too short for the row,
// the row number itself is the position. A row outside the groups gives null, which callers have
// to expect.
VQInspectorGroupCtrl *VQInspectorViewController::groupAtRow(int row, const VQInspectorRowsView *table) const {
  const QList<VQInspectorGroupCtrl *> groups = groupsPerTab_.value(table->identifier());
  int index = row;
  const std::optional<QList<int>> order = groupOrderingForTab(table->identifier());
  if (order && usable(*order) && order->size() > row && row >= 0)
    index = order->at(row);
  if (index >= 0 && index < groups.size())
    return groups.at(index);
  return row >= 0 && row < groups.size() ? groups.at(row) : nullptr;
}

void VQInspectorViewController::disclosureChanged(VQInspectorGroupCtrl *group) {
  if (!group)
    return;
  QString tab;
  // The group does not know its tab, so the tab is found by searching the lists. A group that is
  // in none of them is ignored.
  for (auto it = groupsPerTab_.cbegin(); it != groupsPerTab_.cend() && tab.isNull(); ++it)
    if (it.value().contains(group))
      tab = it.key();
  if (tab.isNull())
    return;
  if (auto *table = qobject_cast<VQInspectorRowsView *>(group->tableView()))
    table->reloadData();
  // Without a selected object the row has already been laid out again, but there is no key to
  // remember the change under.
  if (!handle_)
    return;
  // The indexing creates the entry on first use. Groups are remembered by parameter name, so two
  // groups of the same name in one tab share an entry. Closing appends without looking for an
  // earlier entry, and removeAll on opening clears repeats too.
  QStringList &closed = state_->closedGroups[keyOf(handle_)][tab];
  if (group->disclosureIsOpen())
    closed.removeAll(group->paramName());
  else
    closed.append(group->paramName());
}

// Needs a selected object, which acceptDrop checks first. Returns a reference into the hash, so it
// must not be used after something else is inserted there. With nothing stored the result is 0 to
// n - 1; a stored 1, 0 with four groups becomes 1, 0, 2, 3.
QList<int> &VQInspectorViewController::orderForEditing(const QString &tab) {
  const int n = int(groupsPerTab_.value(tab).size());
  QHash<QString, QList<int>> &perTab = state_->reorderedGroups[keyOf(handle_)];
  QList<int> &order = perTab[tab];
  // Groups added after the order was stored take the positions it lacks.
  for (int position = 0; order.size() < n && position < n; ++position)
    if (!order.contains(position))
      order.append(position);
  return order;
}

QMimeData *VQInspectorViewController::pasteboardWriterForRow(const VQInspectorRowsView *, int row) const {
  auto *data = new QMimeData;
  // The payload is the visible row as eight little-endian bytes; acceptDrop depends on this exact
  // size and byte order.
  const qint64 little = qToLittleEndian<qint64>(row);
  data->setData(VQInspectorGroupRefType, QByteArray(reinterpret_cast<const char *>(&little), sizeof little));
  return data;
}

bool VQInspectorViewController::validateDrop(const VQInspectorRowsView *table, const VQDragInfo &info, int row,
                                             bool between) const {
  // A drag is taken only from the same page, so rows cannot move between tabs. A row equal to the
  // group count, which proposedRow returns below the middle of the last row, is refused.
  return info.hasFormat(VQInspectorGroupRefType) && info.source == table && between && row >= 0 &&
         row < groupsPerTab_.value(table->identifier()).size();
}

bool VQInspectorViewController::acceptDrop(VQInspectorRowsView *table, const VQDragInfo &info, int row, bool between) {
  if (!handle_ || !validateDrop(table, info, row, between))
    return false;
  const QByteArray bytes = info.dataForFormat(VQInspectorGroupRefType);
  const int n = int(groupsPerTab_.value(table->identifier()).size());
  // The conversion below reads eight bytes whatever the array holds, so the length has to be
  // checked first.
  if (bytes.size() != int(sizeof(qint64)))
    return false;
  const qint64 from = qFromLittleEndian<qint64>(bytes.constData());
  if (from < 0 || from >= n)
    return false;
  QList<int> &order = orderForEditing(table->identifier());
  // An order with repeats starts over from the mediator's order. Either way it now holds at least
  // n distinct entries, so the indexes from and row are both within it.
  if (!usable(order)) {
    order.clear();
    for (int i = 0; i < n; ++i)
      order << i;
  }
  // The payload is a visible row, so the stored order turns it into a group position. Inserting
  // before removing shifts the old entry by one if it lies behind the gap. From 0, 1, 2, 3, moving
  // row 3 to gap 1 gives 0, 3, 1, 2, 3, and removing index 4 leaves 0, 3, 1, 2. Dropping a row on
  // its own gap changes nothing.
  const int value = order.at(int(from));
  order.insert(row, value);
  order.removeAt(from > row ? int(from) + 1 : int(from));
  table->reloadData();
  return true;
}

// Each step that finds nothing leads to an empty string, which uiSettings treats as an object that
// cannot be saved.
QString VQInspectorViewController::uidForHandle(const QVariant &handle) {
  if (VQUISettingsIds::isNullMarker(handle))
    return QString(QLatin1String(""));
  const auto object = VQObjectFromVariant(handle);
  const vq_sptr<zi_handle> engine = vq_query<zi_handle>(object ? object->base() : nullptr);
  const vq_sptr<zi_string> uid = engine ? engine->_uid() : nullptr;
  return uid ? VQQString(uid) : QString(QLatin1String(""));
}

std::shared_ptr<VQHandle> VQInspectorViewController::handleForUID(const QString &uid) {
  if (uid.isEmpty())
    return nullptr;
  const vq_sptr<zi_handle> handle = zi_handle::find(VQEngineString(uid), zi_handle::kVersionDefaultValue());
  return handle ? VQHandle::newWithHandle(handle) : nullptr;
}

QVariantMap VQInspectorViewController::uiSettings() const {
  QVariantMap closed, reordered;
  for (auto it = state_->closedGroups.cbegin(); it != state_->closedGroups.cend(); ++it) {
    const QString uid = uidForHandle(VQVariantFromObject(it.key().object));
    // Objects without an id would all land under the same empty key and overwrite one another.
    if (uid.isEmpty())
      continue;
    QVariantMap tabs;
    for (auto tab = it.value().cbegin(); tab != it.value().cend(); ++tab)
      tabs.insert(tab.key(), tab.value());
    closed.insert(uid, tabs);
  }
  for (auto it = state_->reorderedGroups.cbegin(); it != state_->reorderedGroups.cend(); ++it) {
    const QString uid = uidForHandle(VQVariantFromObject(it.key().object));
    if (uid.isEmpty())
      continue;
    QVariantMap tabs;
    for (auto tab = it.value().cbegin(); tab != it.value().cend(); ++tab) {
      // Copied entry by entry, because a QList<int> put straight into a variant has another type
      // and ordersFromSaved would drop it.
      QVariantList order;
      for (int position : tab.value())
        order << position;
      tabs.insert(tab.key(), order);
    }
    reordered.insert(uid, tabs);
  }
  return {{QStringLiteral("closedGroups"), closed}, {QStringLiteral("reorderedGroups"), reordered}};
}

// A key that is present replaces the whole map, and an absent key leaves the current one alone.
// The objects must already be findable by id at this point, since entries whose lookup fails are
// dropped. Nothing is laid out again here.
void VQInspectorViewController::updateUISettings(const QVariantMap &settings) {
  if (settings.contains(QStringLiteral("closedGroups"))) {
    QHash<VQObjectKey, QHash<QString, QStringList>> closed;
    const QVariantMap saved = settings.value(QStringLiteral("closedGroups")).toMap();
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
      const std::shared_ptr<VQHandle> handle = handleForUID(it.key());
      if (!handle)
        continue;
      QHash<QString, QStringList> tabs;
      const QVariantMap perTab = it.value().toMap();
      for (auto tab = perTab.cbegin(); tab != perTab.cend(); ++tab)
        tabs.insert(tab.key(), tab.value().toStringList());
      closed.insert(keyOf(handle), tabs);
    }
    state_->closedGroups = closed;
  }
  if (settings.contains(QStringLiteral("reorderedGroups"))) {
    QHash<VQObjectKey, QHash<QString, QList<int>>> reordered;
    const QVariantMap saved = settings.value(QStringLiteral("reorderedGroups")).toMap();
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
      if (const std::shared_ptr<VQHandle> handle = handleForUID(it.key()))
        reordered.insert(keyOf(handle), ordersFromSaved(it.value().toMap()));
    state_->reorderedGroups = reordered;
  }
}
