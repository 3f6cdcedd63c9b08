#pragma once
// The tiles of the welcome window's recent projects: a model per project, a
// list model over them and the delegate that paints a tile.
#include "theme/VQImage.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QUrl>

#include <functional>
#include <memory>

class VQProjectItem {
public:
  VQProjectItem(const QString &title, const QString &version, const VQImage &thumbnail, const QUrl &url,
                bool selected);
  static std::shared_ptr<VQProjectItem> itemWithTitle(const QString &title, const QString &version,
                                                      const VQImage &thumbnail, const QUrl &url, bool selected);

  const QString &title() const { return title_; }
  const QString &version() const { return version_; }
  const VQImage &thumbnail() const { return thumbnail_; }
  const QUrl &url() const { return url_; }
  bool isSelected() const { return selected_; }
  // The list view's selection; reports the change to the welcome window.
  void setSelected(bool selected);
  // Opens the project at once.
  void doubleClick();

  // Set by the welcome window; called on every selection change.
  std::function<void(VQProjectItem *)> selectionReporter;
  std::function<void(VQProjectItem *)> launcher;

private:
  QString title_;
  QString version_;
  VQImage thumbnail_;
  QUrl url_;
  bool selected_ = false;
};

class VQProjectItemModel : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;
  enum Roles { ItemRole = Qt::UserRole + 1 };
  void setItems(std::vector<std::shared_ptr<VQProjectItem>> items);
  const std::vector<std::shared_ptr<VQProjectItem>> &items() const { return items_; }
  VQProjectItem *itemAt(int row) const;
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;

private:
  std::vector<std::shared_ptr<VQProjectItem>> items_;
};

// Draws a tile: the frame image ("ThumbFrame-Default-P" selected, "-N" not),
// the thumbnail inside it and the title below.
class VQProjectItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static QSize tileSize();
  // Where the frame image goes inside a tile's rectangle.
  static QRectF frameRect(const QRect &tile);
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
