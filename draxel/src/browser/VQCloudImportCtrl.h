#pragma once
// The window listing media the companion application left in the cloud:
// tick which to download and import, choose the folder, discard the rest.
// Window-modal without a nested event loop, so download completions keep
// arriving while it is open.

#include "document/VQCloudExchange.h"
#include "story/VQStoryNode.h"

#include <QDialog>
#include <QImage>

#include <memory>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class VQLibrary;

struct VQCloudImportItem {
  bool selected = true;
  QImage mediaImage;
  QString mediaName, mediaType;
  std::weak_ptr<VQStoryNode> node;
  QVariantMap dict;
  // Missing name, type or image take "no image 0000.jpg", "image" and "VelmoraLogo".
  static VQCloudImportItem itemWithName(const QString &name, const QString &type, const QImage &image,
                                        const VQStoryNodePtr &node);
};

class VQCloudImportCtrl : public QDialog, public VQCloudImportWindow {
  Q_OBJECT
public:
  enum Column { Select, Thumbnail, StoryGroup, Labels, Info };
  static VQCloudImportCtrl &sharedCloudImporter();
  explicit VQCloudImportCtrl(QWidget *parent = nullptr);

  void setLibrary(const std::shared_ptr<VQLibrary> &library) { library_ = library; }
  void setDocDelegate(VQCloudImportDelegate *hooks) { docDelegate_ = hooks; }
  const QList<VQCloudImportItem> &importItems() const { return items_; }

  void setItemsForImport(const QVariantList &items) override;
  void showWindow() override;
  bool isVisible() const override { return QDialog::isVisible(); }
  void hideItem(const QVariantMap &item) override;
  void hideProgress() override;
  void closeWindow() override;

  void removeItems(const QList<int> &rows);
  void setItemSelected(int row, bool selected);
  void selectAllPressed(bool on);
  void removePressed();
  void importPressed();
  void pathButtonClicked();

  QTreeWidget *importTable() const { return importTable_; }
  QLineEdit *pathField() const { return pathField_; }
  QPushButton *importButton() const { return importButton_; }
  QPushButton *removeButton() const { return removeButton_; }
  QProgressBar *progressWheel() const { return progressWheel_; }
  // The row's Info lines: the target node's name, then the media name.
  QStringList infoTexts(int row) const;

private:
  void reloadTable();
  VQStoryNodePtr shownNode(const VQCloudImportItem &item) const;

  QTreeWidget *importTable_ = nullptr;
  QLineEdit *pathField_ = nullptr;
  QPushButton *pathButton_ = nullptr, *removeButton_ = nullptr, *cancelButton_ = nullptr, *importButton_ = nullptr;
  QCheckBox *selectAllButton_ = nullptr;
  QProgressBar *progressWheel_ = nullptr;
  std::weak_ptr<VQLibrary> library_;
  VQCloudImportDelegate *docDelegate_ = nullptr;
  QList<VQCloudImportItem> items_;
  bool reloading_ = false;
};
