#include "browser/VQCloudImportCtrl.h"

#include "kit/VQOperationQueue.h"
#include "kit/VQPresenter.h"
#include "library/VQLibrary.h"
#include "theme/VQImage.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
enum Column { kSelect, kThumbnail, kStoryGroup, kInfo };
constexpr int kMaxThumbnailSide = 4096;

// Thumbnails come from the cloud: decoded only when of a sane size.
QImage thumbnailFrom(const QVariant &value) {
  if (value.canConvert<QImage>() && value.typeId() == QMetaType::QImage) return value.value<QImage>();
  QImage image;
  const QByteArray data = value.toByteArray();
  if (data.isEmpty() || !image.loadFromData(data)) return {};
  if (image.width() > kMaxThumbnailSide || image.height() > kMaxThumbnailSide) return {};
  return image;
}
// The program's logo; a plain tile where the image set has none.
QImage logoImage() {
  QImage logo = VQImage::imageNamed(QStringLiteral("VelmoraLogo")).toImage(QSize(64, 64));
  if (logo.isNull()) {
    logo = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
    logo.fill(QColor(0x3a, 0x3a, 0x3a));
  }
  return logo;
}
} // namespace

VQCloudImportItem VQCloudImportItem::itemWithName(const QString &name, const QString &type, const QImage &image,
                                                  const VQStoryNodePtr &node) {
  VQCloudImportItem item;
  item.mediaName = name.isEmpty() ? QStringLiteral("no image 0000.jpg") : name;
  item.mediaType = type.isEmpty() ? QStringLiteral("image") : type;
  item.mediaImage = image.isNull() ? logoImage() : image;
  item.node = node;
  return item;
}

VQCloudImportCtrl &VQCloudImportCtrl::sharedCloudImporter() {
  static VQCloudImportCtrl *shared = new VQCloudImportCtrl;
  return *shared;
}

VQCloudImportCtrl::VQCloudImportCtrl(QWidget *parent) : QDialog(parent) {
  setWindowTitle(tr("Import Media from the Cloud"));
  importTable_ = new QTreeWidget(this);
  importTable_->setHeaderLabels({tr("Select"), tr("Thumbnail"), tr("StoryGroup"), tr("Info")});
  importTable_->setRootIsDecorated(false);
  importTable_->setIconSize(QSize(64, 36));
  importTable_->header()->setStretchLastSection(true);
  pathField_ = new QLineEdit(QDir(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)).path() + '/', this);
  pathButton_ = new QPushButton(tr("Choose…"), this);
  selectAllButton_ = new QCheckBox(tr("Select All"), this);
  selectAllButton_->setChecked(true);
  progressWheel_ = new QProgressBar(this);
  progressWheel_->setRange(0, 0);
  progressWheel_->hide();
  removeButton_ = new QPushButton(tr("Remove"), this);
  removeButton_->setEnabled(false);
  cancelButton_ = new QPushButton(tr("Cancel"), this);
  importButton_ = new QPushButton(tr("Import"), this);
  importButton_->setDefault(true);

  connect(selectAllButton_, &QCheckBox::clicked, this, &VQCloudImportCtrl::selectAllPressed);
  connect(removeButton_, &QPushButton::clicked, this, &VQCloudImportCtrl::removePressed);
  connect(cancelButton_, &QPushButton::clicked, this, &VQCloudImportCtrl::closeWindow);
  connect(importButton_, &QPushButton::clicked, this, &VQCloudImportCtrl::importPressed);
  connect(pathButton_, &QPushButton::clicked, this, &VQCloudImportCtrl::pathButtonClicked);
  connect(importTable_, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!reloading_) removeButton_->setEnabled(!importTable_->selectedItems().isEmpty());
  });
  connect(importTable_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *row, int column) {
    if (!reloading_ && column == kSelect)
      setItemSelected(importTable_->indexOfTopLevelItem(row), row->checkState(kSelect) == Qt::Checked);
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
  if (isVisible()) return;
  reloadTable();
  importButton_->setEnabled(true);
  removeButton_->setEnabled(false);
  progressWheel_->hide();
  selectAllButton_->setChecked(true);
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  open();
}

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

void VQCloudImportCtrl::closeWindow() { done(0); }

void VQCloudImportCtrl::removeItems(const QList<int> &rows) {
  QVariantList names;
  QList<int> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  for (int row : sorted)
    if (row >= 0 && row < items_.size()) names << items_[row].mediaName;
  for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
    if (*it >= 0 && *it < items_.size()) items_.removeAt(*it);
  reloadTable();
  if (docDelegate_ && !names.isEmpty()) docDelegate_->removeSyncItems(names);
}

void VQCloudImportCtrl::setItemSelected(int row, bool selected) {
  if (row < 0 || row >= items_.size()) return;
  items_[row].selected = selected;
  reloadTable();
}

void VQCloudImportCtrl::selectAllPressed(bool on) {
  for (VQCloudImportItem &item : items_) item.selected = on;
  reloadTable();
}

void VQCloudImportCtrl::removePressed() {
  const QList<QTreeWidgetItem *> selected = importTable_->selectedItems();
  if (selected.isEmpty()) return;
  const int row = importTable_->indexOfTopLevelItem(selected.first());
  if (row < 0 || row >= items_.size()) return;
  removeItems({row});
  removeButton_->setEnabled(false);
}

void VQCloudImportCtrl::importPressed() {
  QVariantList names;
  for (const VQCloudImportItem &item : items_)
    if (item.selected) names << item.mediaName;
  if (!docDelegate_) return;
  progressWheel_->show();
  if (names.size() == items_.size()) importButton_->setEnabled(false);
  const QUrl folder = QUrl::fromLocalFile(pathField_->text());
  VQDocumentCloudHooks *hooks = docDelegate_;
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
  if (!chosen.isEmpty() && chosen.first() != pathField_->text()) pathField_->setText(chosen.first());
}

VQStoryNodePtr VQCloudImportCtrl::shownNode(const VQCloudImportItem &item) const {
  if (const VQStoryNodePtr node = item.node.lock()) return node;
  const std::shared_ptr<VQLibrary> library = library_.lock();
  return library ? library->rootNode() : nullptr;
}

void VQCloudImportCtrl::reloadTable() {
  reloading_ = true;
  importTable_->clear();
  for (const VQCloudImportItem &item : items_) {
    auto *row = new QTreeWidgetItem;
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(kSelect, item.selected ? Qt::Checked : Qt::Unchecked);
    row->setIcon(kThumbnail, QIcon(QPixmap::fromImage(item.mediaImage)));
    row->setDisabled(false);
    const VQStoryNodePtr node = shownNode(item);
    const QString type = item.mediaType.toLower();
    const QString icon = type.contains(QLatin1String("image"))   ? QStringLiteral("Icon-Media-Image-N")
                         : type.contains(QLatin1String("video")) ? QStringLiteral("Icon-Media-Video-N")
                                                                 : QString();
    if (!icon.isEmpty()) row->setIcon(kStoryGroup, QIcon(QPixmap::fromImage(VQImage::imageNamed(icon).toImage(QSize(16, 16)))));
    if (node) row->setText(kStoryGroup, QStringLiteral("%1 %2").arg(node->level(), node->projectIndexStr()));
    row->setText(kInfo, QStringLiteral("%1 — %2").arg(node ? node->name() : QString(), item.mediaName));
    importTable_->addTopLevelItem(row);
  }
  reloading_ = false;
}
