#pragma once
// The cells of the library's icon grid: a tile with the node's picture or its
// story-level pill, "LOADING..." or "Missing" while there is none, a
// selection border and an editable name. The grid makes, configures and
// recycles them and performs the edits they ask for.

#include "browser/VQTrimCtrl.h"
#include "story/VQStoryNode.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class VQTextPill;

// What the grid asks of its cells' owner.
class VQThumbnailGridDelegate {
public:
  virtual ~VQThumbnailGridDelegate() = default;
  virtual void expandNode(const VQStoryNodePtr &node) = 0;
  virtual void openFile(const VQStoryNodePtr &node) = 0;
  // False when the name was refused.
  virtual bool renameNode(const VQStoryNodePtr &node, const QString &newName) = 0;
  virtual void trimNode(const VQStoryNodePtr &node, double in, double out) = 0;
  // The node's picture at its new scrub time.
  virtual QImage updateNode(const VQStoryNodePtr &node, double scrubTime) = 0;
};

// The represented object of a cell: the node and, once made, its picture.
// The state a cell shows: the asset's "status" (0 complete, 1 being read,
// `VQImportFailedStatus` when its file could not be read), or 2 when
// its local media file is gone.
int VQAssetCellStatus(const std::shared_ptr<VQAsset> &asset);

class VQThumbnailInfo : public QObject {
  Q_OBJECT
public:
  static VQThumbnailInfo *infoWithNode(const VQStoryNodePtr &node, QObject *parent = nullptr);
  VQStoryNodePtr node() const { return node_.lock(); }
  QImage image;

private:
  std::weak_ptr<VQStoryNode> node_;
};

class VQThumbnailView : public QWidget {
  Q_OBJECT
public:
  explicit VQThumbnailView(QWidget *parent = nullptr);

  bool selected = false;
  int status = 0;
  QImage image;
  // An icon (a container's picture) is drawn in a 42 x 42 square.
  bool imageIsIcon = false;
  QString text;
  QUrl url;
  // Why the file could not be read, under the status of a failed import.
  QString failure;
  double dropCounter = 0;
  std::function<void()> doubleClickHandler;
  std::function<void(const VQTrimItem &)> trimHandler;

  VQTextPill *levelText() const { return levelText_; }
  QLineEdit *nameField() const { return nameField_; }

  // Frames in Qt coordinates, worked out bottom-left as the tile is drawn.
  QRectF tileRect() const;
  QRectF contentRect() const;
  QRectF imageRect() const;
  QRectF statusRect() const;
  QRectF failureRect() const;
  // "Missing", "FAILED", "LOADING..." or empty when a picture shows.
  QString statusText() const;
  // The picture used while dragging the cell.
  QImage imageRepresentation() { return grab().toImage(); }
  // Opens the trim window for the cell's movie; a node as sender sets its
  // in, out and scrub time.
  void trimWindow(const VQStoryNodePtr &sender);

signals:
  void clicked(Qt::KeyboardModifiers modifiers);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  bool showsPicture() const;
  VQTextPill *levelText_ = nullptr;
  QLineEdit *nameField_ = nullptr;
};

class VQThumbnailCtrl : public QObject {
  Q_OBJECT
public:
  static constexpr const char *kIdentifier = "library.asset.thumbnail";

  explicit VQThumbnailCtrl(QWidget *parent = nullptr);
  ~VQThumbnailCtrl() override;

  VQThumbnailView *view() const { return view_; }
  VQStoryNodePtr node() const { return node_.lock(); }
  bool isMovie() const { return isMovie_; }
  void setDelegate(VQThumbnailGridDelegate *delegate) { delegate_ = delegate; }

  QObject *representedObject() const { return represented_; }
  // Configures the cell for a VQThumbnailInfo; anything else is ignored.
  void setRepresentedObject(QObject *object);
  void udpateThumbnail(const QImage &image);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  void viewWillAppear();
  void prepareForReuse();
  void clearMediaPlayer() {}
  QImage draggingImage() { return view_->imageRepresentation(); }
  void doubleClick();
  void trim(const VQTrimItem *item);
  void setTime(double seconds);
  void textChanged();

private:
  QPointer<VQThumbnailView> view_;
  QPointer<QObject> represented_;
  std::weak_ptr<VQStoryNode> node_;
  VQThumbnailGridDelegate *delegate_ = nullptr;
  bool isMovie_ = false, selected_ = false;
};
