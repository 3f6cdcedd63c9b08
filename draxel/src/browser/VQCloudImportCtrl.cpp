/*
 * Runs the import dialog from one list, items_, filled by setItemsForImport from the maps it is
 * given. The table only mirrors that list: code that changes items_ calls reloadTable, which
 * builds the rows again in list order, so row n of the table is items_[n]. Clicks come back as row
 * numbers, change the list and lead to another rebuild, while reloading_ keeps the rebuild's own
 * signals from being taken for clicks. Removals and imports leave through docDelegate_ as lists of
 * media names.
 */
#include "browser/VQCloudImportCtrl.h"

#include "kit/VQOperationQueue.h"
#include "kit/VQPresenter.h"
#include "library/VQLibrary.h"
#include "theme/VQImage.h"
#include "theme/VQStyleSheet.h"
#include "theme/VQTextPill.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kMaxThumbnailSide = 4096;
constexpr QSize kThumbnailSize(64, 36);

// Two lines of text, one above the other, in the given colours.
QWidget *twoLines(const QString &first, const QString &second, const QPalette &palette) {
  // The box has no parent here; setItemWidget in reloadTable hands it over to the tree, which then
  // owns it.
  auto *box = new QWidget;
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(0);
  for (const QString &text : {first, second}) {
    auto *line = new QLabel(text, box);
    line->setPalette(palette);
    layout->addWidget(line);
  }
  return box;
}

// Thumbnails come from the cloud: decoded only when of a sane size.
QImage thumbnailFrom(const QVariant &value) {
  // The type id test narrows canConvert to values that hold a QImage itself. Everything else is
  // tried as encoded bytes.
  if (value.canConvert<QImage>() && value.typeId() == QMetaType::QImage) return value.value<QImage>();
  QImage image;
  const QByteArray data = value.toByteArray();
  if (data.isEmpty() || !image.loadFromData(data)) return {};
  // A side of exactly 4096 passes. At 4097 the result is a null image, which itemWithName replaces
  // with the logo.
  if (image.width() > kMaxThumbnailSide || image.height() > kMaxThumbnailSide) return {};
  return image;
}
QImage logoImage() { return VQImage::imageNamed(QStringLiteral("VelmoraLogo")).toImage(QSize(64, 64)); }
} // namespace

// The item starts ticked and with an empty dict, which setItemsForImport fills in afterwards. The
// node is held weakly, so a listed item does not keep a deleted node alive.
VQCloudImportItem VQCloudImportItem::itemWithName(const QString &name, const QString &type, const QImage &image,
                                                  const VQStoryNodePtr &node) {
  VQCloudImportItem item;
  item.mediaName = name.isEmpty() ? QStringLiteral("no image 0000.jpg") : name;
  item.mediaType = type.isEmpty() ? QStringLiteral("image") : type;
  item.mediaImage = image.isNull() ? logoImage() : image;
  item.node = node;
  return item;
}

// Created on the first call and not deleted here, so no widget destructor runs during static
// destruction, when QApplication may already be gone.
VQCloudImportCtrl &VQCloudImportCtrl::sharedCloudImporter() {
  static VQCloudImportCtrl *shared = new VQCloudImportCtrl;
  return *shared;
}

VQCloudImportCtrl::VQCloudImportCtrl(QWidget *parent) : QDialog(parent) {
  setWindowTitle(tr("Import Media from the Cloud"));
  importTable_ = new QTreeWidget(this);
  importTable_->setHeaderLabels({tr("Select"), tr("Thumbnail"), tr("Story Group"), QString(), tr("Info")});
  importTable_->setRootIsDecorated(false);
  importTable_->header()->setStretchLastSection(true);
  importTable_->setColumnWidth(Select, 50);
  importTable_->setColumnWidth(Thumbnail, kThumbnailSize.width() + 16);
  importTable_->setColumnWidth(StoryGroup, 130);
  importTable_->setColumnWidth(Labels, 60);
  pathField_ = new QLineEdit(QDir(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)).path() + '/', this);
  pathButton_ = new QPushButton(tr("Choose…"), this);
  selectAllButton_ = new QCheckBox(tr("Select All"), this);
  selectAllButton_->setChecked(true);
  progressWheel_ = new QProgressBar(this);
  // An empty range turns the bar into a busy indicator, as no percentage is known.
  progressWheel_->setRange(0, 0);
  progressWheel_->hide();
  removeButton_ = new QPushButton(tr("Remove"), this);
  removeButton_->setEnabled(false);
  cancelButton_ = new QPushButton(tr("Cancel"), this);
  importButton_ = new QPushButton(tr("Import"), this);
  importButton_->setDefault(true);

  // clicked fires for the user only, not for setChecked, so ticking this box in showWindow does
  // not run selectAllPressed over the items.
  connect(selectAllButton_, &QCheckBox::clicked, this, &VQCloudImportCtrl::selectAllPressed);
  connect(removeButton_, &QPushButton::clicked, this, &VQCloudImportCtrl::removePressed);
  connect(cancelButton_, &QPushButton::clicked, this, &VQCloudImportCtrl::closeWindow);
  connect(importButton_, &QPushButton::clicked, this, &VQCloudImportCtrl::importPressed);
  connect(pathButton_, &QPushButton::clicked, this, &VQCloudImportCtrl::pathButtonClicked);
  connect(importTable_, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!reloading_) removeButton_->setEnabled(!importTable_->selectedItems().isEmpty());
  });
  // A tick reaches the item through its row number. Without the reloading_ test, a change made
  // during a rebuild could start another rebuild from inside the first.
  connect(importTable_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *row, int column) {
    if (!reloading_ && column == Select)
      setItemSelected(importTable_->indexOfTopLevelItem(row), row->checkState(Select) == Qt::Checked);
  });

  auto *path = new QHBoxLayout;
  path->addWidget(pathField_, 1);
  path->addWidget(pathButton_);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(selectAllButton_);
  buttons->addWidget(removeButton_);
  buttons->addWidget(progressWheel_);
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  buttons->addWidget(importButton_);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(importTable_, 1);
  layout->addLayout(path);
  layout->addLayout(buttons);
  resize(640, 420);
}

// Replaces the whole list, so earlier ticks are lost and each item starts ticked. With the library
// gone the items are still listed, only without a node of their own.
void VQCloudImportCtrl::setItemsForImport(const QVariantList &items) {
  const std::shared_ptr<VQLibrary> library = library_.lock();
  items_.clear();
  for (const QVariant &entry : items) {
    const QVariantMap dict = entry.toMap();
    const VQStoryNodePtr node =
        library ? library->nodeAtPath(dict.value(QStringLiteral("projPath")).toString()) : nullptr;
    VQCloudImportItem item = VQCloudImportItem::itemWithName(dict.value(QStringLiteral("title")).toString(),
                                                             dict.value(QStringLiteral("assetType")).toString(),
                                                             thumbnailFrom(dict.value(QStringLiteral("thumbnailData"))), node);
    item.dict = dict;
    items_ << item;
  }
  reloadTable();
}

void VQCloudImportCtrl::showWindow() {
  // A window already on screen keeps its state, such as a running progress bar or a disabled
  // Import button.
  if (isVisible()) return;
  reloadTable();
  importButton_->setEnabled(true);
  removeButton_->setEnabled(false);
  progressWheel_->hide();
  selectAllButton_->setChecked(true);
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  open();
}

// Only the first item of that name goes; with two alike, the second stays until another call.
// Returning at once also ends the loop whose list has just changed. Unlike removeItems, this does
// not call the delegate.
void VQCloudImportCtrl::hideItem(const QVariantMap &item) {
  const QString title = item.value(QStringLiteral("title")).toString();
  for (int row = 0; row < items_.size(); ++row)
    if (items_[row].mediaName == title) {
      items_.removeAt(row);
      reloadTable();
      return;
    }
}

void VQCloudImportCtrl::hideProgress() { progressWheel_->hide(); }

// 0 is QDialog::Rejected. The dialog is hidden and items_ stays filled, so showWindow can list the
// same items again.
void VQCloudImportCtrl::closeWindow() { done(0); }

// The rows must be distinct, since a repeated one would also take the item that moved into its
// place. Rows outside the list are skipped.
void VQCloudImportCtrl::removeItems(const QList<int> &rows) {
  QVariantList names;
  QList<int> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  for (int row : sorted)
    if (row >= 0 && row < items_.size()) names << items_[row].mediaName;
  // Going from the highest row down keeps the remaining numbers valid. For rows 1 and 3 of five,
  // removing 1 first would shift the list, and 3 would then hit the old row 4.
  for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
    if (*it >= 0 && *it < items_.size()) items_.removeAt(*it);
  reloadTable();
  // The delegate hears of it last, when the list and the table already agree, and not at all if no
  // row was valid.
  if (docDelegate_ && !names.isEmpty()) docDelegate_->removeSyncItems(names);
}

void VQCloudImportCtrl::setItemSelected(int row, bool selected) {
  if (row < 0 || row >= items_.size()) return;
  items_[row].selected = selected;
  // The whole table is rebuilt because the tick also decides how the thumbnail is drawn.
  reloadTable();
}

void VQCloudImportCtrl::selectAllPressed(bool on) {
  for (VQCloudImportItem &item : items_) item.selected = on;
  reloadTable();
}

void VQCloudImportCtrl::removePressed() {
  const QList<QTreeWidgetItem *> selected = importTable_->selectedItems();
  if (selected.isEmpty()) return;
  // The row number is taken before removeItems, whose rebuild deletes this tree item.
  const int row = importTable_->indexOfTopLevelItem(selected.first());
  if (row < 0 || row >= items_.size()) return;
  removeItems({row});
  // Needed here because the selection handler ignores changes made during a rebuild.
  removeButton_->setEnabled(false);
}

void VQCloudImportCtrl::importPressed() {
  QVariantList names;
  for (const VQCloudImportItem &item : items_)
    if (item.selected) names << item.mediaName;
  if (!docDelegate_) return;
  progressWheel_->show();
  // The button is locked only when the whole list was asked for. With 3 of 5 ticked it stays
  // usable for the other two.
  if (names.size() == items_.size()) importButton_->setEnabled(false);
  const QUrl folder = QUrl::fromLocalFile(pathField_->text());
  // The operation carries its own copies of the names, the folder and the delegate pointer, so
  // later edits in the window do not alter it. The delegate must stay alive until the operation
  // has run.
  VQCloudImportDelegate *hooks = docDelegate_;
  VQOperationQueue::mainQueue().addOperation([hooks, names, folder] { hooks->downloadItems(names, folder); });
}

void VQCloudImportCtrl::pathButtonClicked() {
  VQOpenPanel panel;
  panel.message = tr("Choose where to download media");
  panel.directory = pathField_->text();
  panel.canChooseFiles = false;
  panel.canChooseDirectories = true;
  panel.canCreateDirectories = true;
  const QStringList chosen = VQPresenter::shared().runOpenPanel(panel, this);
  // An empty answer leaves the folder as it was.
  if (!chosen.isEmpty() && chosen.first() != pathField_->text()) pathField_->setText(chosen.first());
}

// An item whose node was not found or has since gone is shown under the library's root. The result
// is null when the library is gone too, so callers must test it.
VQStoryNodePtr VQCloudImportCtrl::shownNode(const VQCloudImportItem &item) const {
  if (const VQStoryNodePtr node = item.node.lock()) return node;
  const std::shared_ptr<VQLibrary> library = library_.lock();
  return library ? library->rootNode() : nullptr;
}

// Builds each row from scratch, which also drops the table's selection and deletes the old tree
// items; no pointer to a row may be kept across this call.
void VQCloudImportCtrl::reloadTable() {
  reloading_ = true;
  importTable_->clear();
  QPalette labelPalette = importTable_->palette();
  labelPalette.setColor(QPalette::WindowText, VQStyleSheet::fetchNSColor(QStringLiteral("labelTextNormal")));
  for (const VQCloudImportItem &item : items_) {
    auto *row = new QTreeWidgetItem;
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(Select, item.selected ? Qt::Checked : Qt::Unchecked);
    row->setSizeHint(Thumbnail, QSize(kThumbnailSize.width() + 8, kThumbnailSize.height() + 8));
    // The row has to be in the tree before the setItemWidget calls below, as a row outside it has
    // no index to attach a widget to.
    importTable_->addTopLevelItem(row);
    const VQStoryNodePtr node = shownNode(item);

    // The thumbnail dims while the item is not ticked.
    auto *thumbnail = new QLabel;
    // The picture is fitted, not cropped: 1920 by 1080 becomes 64 by 36, and a square one 36 by
    // 36.
    thumbnail->setPixmap(QPixmap::fromImage(
        item.mediaImage.scaled(kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    thumbnail->setAlignment(Qt::AlignCenter);
    thumbnail->setEnabled(item.selected);
    importTable_->setItemWidget(row, Thumbnail, thumbnail);

    // The target's level pill, and whether a still or a movie comes.
    auto *group = new QWidget;
    auto *groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(2, 0, 2, 0);
    auto *pillBox = new QWidget(group);
    pillBox->setFixedSize(90, 24);
    auto *pill = new VQTextPill(pillBox);
    if (node) pill->setIndex(node->projectIndexStr(), node->level(), node->name(), false);
    // The pill takes its size before it is centred. One 60 wide then sits at (90 - 60) / 2 = 15.
    pill->resize();
    pill->move((pillBox->width() - pill->width()) / 2, (pillBox->height() - pill->height()) / 2);
    auto *kind = new QLabel(group);
    kind->setObjectName(QStringLiteral("mediaKind"));
    const QString type = item.mediaType.toLower();
    // The image test comes first, so a type containing both words counts as an image. "Video/mp4"
    // is lowered and gets the video icon; a type with neither word gets none.
    const QString icon = type.contains(QLatin1String("image"))   ? QStringLiteral("Icon-Media-Image-N")
                         : type.contains(QLatin1String("video")) ? QStringLiteral("Icon-Media-Video-N")
                                                                 : QString();
    kind->setProperty("imageName", icon);
    if (!icon.isEmpty()) kind->setPixmap(QPixmap::fromImage(VQImage::imageNamed(icon).toImage(QSize(16, 16))));
    groupLayout->addWidget(pillBox);
    groupLayout->addWidget(kind);
    groupLayout->addStretch();
    importTable_->setItemWidget(row, StoryGroup, group);

    importTable_->setItemWidget(row, Labels, twoLines(tr("Story"), tr("Media"), labelPalette));
    importTable_->setItemWidget(row, Info, twoLines(node ? node->name() : QString(), item.mediaName, labelPalette));
  }
  reloading_ = false;
}

// A row outside the table gives an empty list. The labels come in the order twoLines created them,
// which puts the node's name first.
QStringList VQCloudImportCtrl::infoTexts(int row) const {
  QStringList texts;
  QTreeWidgetItem *item = importTable_->topLevelItem(row);
  if (QWidget *info = item ? importTable_->itemWidget(item, Info) : nullptr)
    for (QLabel *line : info->findChildren<QLabel *>()) texts << line->text();
  return texts;
}
