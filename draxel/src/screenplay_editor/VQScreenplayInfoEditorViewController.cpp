/*
 * Shows a show's title page as an editable table of keys and values and writes edits back. Loading
 * goes from the show's text, or else its metadata, through reloadData() into the model, which does
 * not report it as an edit. A user's change goes through the model's edited() to setContent(),
 * which builds new metadata and text and posts them as an asset in a notification. The controller
 * remembers the metadata and text it last read or wrote, so that its own change coming back does
 * not reload the table.
 */
#include "screenplay_editor/VQScreenplayInfoEditorViewController.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"
#include "library/VQObject.h"
#include "story/VQScreenplayTitlePage.h"
#include "theme/VQStringAdditions.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_asset.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const vq_sptr<zi_string> &titlePageKey() {
  static const vq_sptr<zi_string> key = VQEngineString(QStringLiteral("title_page"));
  return key;
}

vq_sptr<zi_dict> oneEntry(const vq_sptr<zi_string> &key, const vq_sptr<zi_object> &value) {
  return zi_dict::create(&key, &value, nullptr);
}
} // namespace

// Puts the entry that compares as descending first, so the order is the reverse of the
// comparison's; entries that compare equal keep their order.
void VQScreenplayTitlePageModel::sort(Entries &entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
    return VQAdditions::VQScreenplayInfoKeyCompare(a.first, b.first) == VQOrderedDescending;
  });
}

// Does not call onContentEdited, so filling the table from the show writes nothing back. The reset
// makes a view drop its open editor and current cell.
void VQScreenplayTitlePageModel::setEntries(const Entries &entries) {
  beginResetModel();
  entries_ = entries;
  sort(entries_);
  endResetModel();
}

// The one way for changes made in the table: it sorts, updates the model and then reports. A
// changed value leaves the keys alike row by row; an added, removed or renamed key takes the path
// with a reset.
void VQScreenplayTitlePageModel::edited(Entries entries) {
  sort(entries);
  bool sameKeys = entries.size() == entries_.size();
  for (int i = 0; sameKeys && i < entries.size(); ++i) sameKeys = entries.at(i).first == entries_.at(i).first;
  if (sameKeys) {
    // Rows stay where they are, so an open editor and the current cell survive the edit.
    entries_ = entries;
    emit dataChanged(index(0, 0), index(int(entries_.size()) - 1, 1));
  } else {
    setEntries(entries);
  }
  // Called last, when the model already holds the entries, so setContent() finds them equal and
  // does not reset the table again.
  if (onContentEdited) onContentEdited(entries_);
}

// A valid parent is a cell, and cells in a table have no children.
int VQScreenplayTitlePageModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(entries_.size());
}
int VQScreenplayTitlePageModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 2; }

QVariant VQScreenplayTitlePageModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const auto &entry = entries_.at(index.row());
  return index.column() == 0 ? entry.first : entry.second;
}

QVariant VQScreenplayTitlePageModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? tr("Key") : tr("Value");
}

Qt::ItemFlags VQScreenplayTitlePageModel::flags(const QModelIndex &index) const {
  return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool VQScreenplayTitlePageModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  // Works on a copy, so a refused key leaves the model untouched and edited() can compare old keys
  // with new.
  Entries entries = entries_;
  const QString text = value.toString();
  auto &entry = entries[index.row()];
  if (index.column() == 0) {
    // Keys stay unique: a key taken by another row is refused.
    if (text.isEmpty()) return false;
    for (int i = 0; i < entries.size(); ++i)
      if (i != index.row() && entries.at(i).first == text) return false;
    entry.first = text;
  } else {
    entry.second = text;
  }
  // Closing an editor without a change is accepted but reported to no one, so no notification is
  // posted.
  if (entries == entries_) return true;
  // Sorting may move a renamed row, so index need not point to the same entry after this.
  edited(entries);
  return true;
}

int VQScreenplayTitlePageModel::addRow() {
  Entries entries = entries_;
  QString key = tr("Key");
  // Tries "Key", then "Key 2", "Key 3" and so on until one is free, because setData() keeps keys
  // unique too.
  for (int n = 2; std::any_of(entries.begin(), entries.end(), [&](const auto &e) { return e.first == key; }); ++n)
    key = tr("Key %1").arg(n);
  entries.append({key, QString()});
  edited(entries);
  // The new entry was appended but then sorted, so its row has to be looked up by its key.
  for (int i = 0; i < entries_.size(); ++i)
    if (entries_.at(i).first == key) return i;
  return -1;
}

void VQScreenplayTitlePageModel::removeRowAt(int row) {
  if (row < 0 || row >= entries_.size()) return;
  Entries entries = entries_;
  entries.removeAt(row);
  edited(entries);
}

VQScreenplayInfoEditorViewController::VQScreenplayInfoEditorViewController(QObject *parent)
    : VQScreenplayModeViewController(parent) {
  setTitle(tr("Title Page"));
  model_ = new VQScreenplayTitlePageModel(this);
  // The model is a child of this controller, so the captured pointer stays valid while the table
  // can report edits.
  model_->onContentEdited = [this](const VQScreenplayTitlePageModel::Entries &entries) { setContent(entries); };
  auto *view = new QWidget;
  auto *layout = new QVBoxLayout(view);
  tableView_ = new QTableView(view);
  tableView_->setModel(model_);
  tableView_->horizontalHeader()->setStretchLastSection(true);
  tableView_->verticalHeader()->hide();
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The width can be set only once the model has given the header its columns.
  tableView_->setColumnWidth(0, 200);
  layout->addWidget(tableView_, 1);
  auto *buttons = new QHBoxLayout;
  auto *add = new QPushButton(QStringLiteral("+"), view);
  auto *remove = new QPushButton(QStringLiteral("−"), view);
  add->setToolTip(tr("Add a title page entry"));
  remove->setToolTip(tr("Remove the selected entry"));
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  setView(view);
  connect(add, &QPushButton::clicked, this, [this] {
    const int row = model_->addRow();
    // Opens the new row's key for typing, at the place where sorting has put it.
    if (row >= 0) tableView_->edit(model_->index(row, 0));
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    const QModelIndex current = tableView_->currentIndex();
    if (current.isValid()) model_->removeRowAt(current.row());
  });
}

void VQScreenplayInfoEditorViewController::reloadData() {
  ++reloads;
  // Both sources may be missing: without a root, meta is null and showText() is empty.
  const vq_sptr<zi_dict> meta = root ? root->meta() : nullptr;
  const QString text = showText();
  if (!meta && text.isEmpty()) return;
  // The same metadata and text are what the table shows already, or this controller's own write.
  if (meta == meta_ && text == text_) return;
  meta_ = meta;
  text_ = text;
  VQScreenplayTitlePageModel::Entries entries;
  // The title page is the block at the top of the text; metadata alone speaks for a text without one.
  for (const VQScreenplayTitlePageEntry &entry : VQScreenplayTitlePage::read(text).entries)
    entries.append({entry.key, entry.value()});
  // Keys and values are parallel arrays. An entry whose key is not a string is skipped, and one
  // without a string value is shown with an empty value.
  if (entries.isEmpty()) {
    const auto screenplay = meta ? meta->value_as<zi_dict>(zi_screenplay::kScreenplayKey()) : nullptr;
    const auto titlePage = screenplay ? screenplay->value_as<zi_dict>(titlePageKey()) : nullptr;
    const vq_sptr<zi_array> keys = titlePage ? titlePage->_keys() : nullptr;
    const vq_sptr<zi_array> values = titlePage ? titlePage->_values() : nullptr;
    for (uint64_t i = 0; keys && i < keys->_count(); ++i) {
      const auto key = vq_query<zi_string>(keys->_element(i));
      if (!key) continue;
      const auto value = values && i < values->_count() ? vq_query<zi_string>(values->_element(i)) : nullptr;
      entries.append({VQQString(key), value ? VQQString(value) : QString()});
    }
  }
  model_->setEntries(entries);
}

QString VQScreenplayInfoEditorViewController::showText() const {
  const vq_sptr<zi_storygroup> group = root ? root->storyGroup() : nullptr;
  return group ? VQQString(group->_text()) : QString();
}

void VQScreenplayInfoEditorViewController::setContent(const VQScreenplayTitlePageModel::Entries &content) {
  // Covers content that did not come from the table; after an edit in the table both are equal.
  if (content != model_->entries()) model_->setEntries(content);
  if (!root) return;
  std::vector<vq_sptr<zi_object>> keys, values;
  for (const auto &[key, value] : content) {
    keys.push_back(VQEngineString(key));
    values.push_back(VQEngineString(value));
  }
  // The arrays are created from raw pointers, so keys and values must hold their strings until
  // both create() calls are done.
  std::vector<zi_object *> keyPointers, valuePointers;
  for (size_t i = 0; i < keys.size(); ++i) {
    keyPointers.push_back(keys[i].get());
    valuePointers.push_back(values[i].get());
  }
  const vq_sptr<zi_dict> titlePage =
      zi_dict::create(zi_array::create(keyPointers.data(), keyPointers.size()),
                      zi_array::create(valuePointers.data(), valuePointers.size()));
  // Built from the inside out: the title page goes under its key into the screenplay dictionary,
  // and that into the show's metadata. Where one of these does not exist yet, the dictionary with
  // the single entry takes its place.
  const vq_sptr<zi_dict> meta = root->meta();
  const auto oldScreenplay = meta ? meta->value_as<zi_dict>(zi_screenplay::kScreenplayKey()) : nullptr;
  const vq_sptr<zi_dict> titleEntry = oneEntry(titlePageKey(), titlePage);
  const vq_sptr<zi_dict> screenplay = oldScreenplay ? oldScreenplay->_merge(titleEntry) : titleEntry;
  const vq_sptr<zi_dict> screenplayEntry = oneEntry(zi_screenplay::kScreenplayKey(), screenplay);
  // meta_, and text_ below, are set before the notification is posted, so a reloadData() it causes
  // finds them unchanged and returns. Reading the text back could lose a row just added, as its
  // empty value is kept in the metadata but not in the text.
  meta_ = meta ? meta->_merge(screenplayEntry) : screenplayEntry;
  // The printed title page is the block at the top of the show's text: it follows the table.
  vq_sptr<zi_group> group = vq_query<zi_group>(root->group());
  if (const vq_sptr<zi_storygroup> story = root->storyGroup()) {
    QList<VQScreenplayTitlePageEntry> entries;
    // Entries with a blank key or value stay out of the text. Keys are trimmed and values split
    // into lines without the empty ones: "A\n\nB" gives "A" and "B". The metadata keeps both as
    // typed.
    for (const auto &[key, value] : content)
      if (!key.trimmed().isEmpty() && !value.trimmed().isEmpty())
        entries.append({key.trimmed(), value.split(QLatin1Char('\n'), Qt::SkipEmptyParts)});
    text_ = VQScreenplayTitlePage::replaced(showText(), entries);
    group = story->_with_text(VQEngineString(text_));
  }
  // The asset carries the show's own handle with the new metadata and group. root is not changed
  // here; the change goes out through the notification.
  const vq_sptr<zi_asset> asset = zi_asset::create(root->handle(), meta_, group);
  VQNotificationCenter::defaultCenter().post(VQAssetDidChangeNotification, this,
                                             {{QStringLiteral("VQObject"), VQVariantFromObject(VQObject::newWithObject(asset))}});
}
