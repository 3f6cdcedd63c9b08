#pragma once
// The screenplay editor's title page mode: the shown node's title page as a
// table of keys and values, known title-page keys first. The title page is
// the block of entries at the top of the show's text, the one that prints;
// every edit rewrites that block and the copy in the node's screenplay data,
// as one new asset.

#include "screenplay_editor/VQScreenplayChildEditors.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPair>

class QTableView;

// Rows of key and value, sorted by VQScreenplayInfoKeyCompare descending.
// An edit, add or removal hands the whole new content to onContentEdited.
class VQScreenplayTitlePageModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using Entries = QList<QPair<QString, QString>>;
  using QAbstractTableModel::QAbstractTableModel;

  const Entries &entries() const { return entries_; }
  // Shows entries without reporting an edit.
  void setEntries(const Entries &entries);
  std::function<void(const Entries &)> onContentEdited;

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  // A new row with a key not yet used; returns its row.
  int addRow();
  void removeRowAt(int row);

private:
  static void sort(Entries &entries);
  void edited(Entries entries);
  Entries entries_;
};

class VQScreenplayInfoEditorViewController : public VQScreenplayModeViewController {
  Q_OBJECT
public:
  explicit VQScreenplayInfoEditorViewController(QObject *parent = nullptr);

  // The title page as shown (key, value), in table order.
  const VQScreenplayTitlePageModel::Entries &content() const { return model_->entries(); }
  // Writes the title page back: one VQAssetDidChangeNotification.
  void setContent(const VQScreenplayTitlePageModel::Entries &content);
  void reloadData() override;

  QTableView *tableView() const { return tableView_; }
  VQScreenplayTitlePageModel *model() const { return model_; }
  // The metadata last loaded or written.
  vq_sptr<zi_dict> meta() const { return meta_; }

private:
  QString showText() const;
  VQScreenplayTitlePageModel *model_ = nullptr;
  QTableView *tableView_ = nullptr;
  vq_sptr<zi_dict> meta_;
  QString text_; // the show's text last loaded or written
};
