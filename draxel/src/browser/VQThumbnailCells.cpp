/*
 * Draws the cells of the library grid and turns clicks, name edits and trims into calls on the
 * grid's delegate. The controller copies a node's name, path, status and picture into the view,
 * which paints from these copies. Double clicks and finished trims come back from the view through
 * two handlers that the controller installs. A cell can be given another node at any time, so the
 * node is held weakly and looked up anew for each action. Frames are computed with y pointing up
 * and flipped to Qt's coordinates as the last step.
 */
#include "browser/VQThumbnailCells.h"

#include "kit/VQGeometry.h"
#include "library/VQAsset.h"
#include "library/VQImportFailure.h"
#include "library/VQMediaExtensions.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQTextPill.h"

#include "vqbase/vq_time.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr double kIconSide = 42;
constexpr double kStatusWidth = 80, kStatusHeight = 20;

QFont statusFont() {
  QFont font(QStringLiteral("Helvetica Neue"));
  font.setBold(true);
  font.setItalic(true);
  font.setPixelSize(14);
  return font;
}

// A time in seconds as the player keeps it: a whole number of 1/ts steps.
double onTimescale(double seconds, double ts) {
  // Infinity and NaN become 0, so they do not reach the trim window.
  if (!std::isfinite(seconds)) return 0;
  // With ts 24000, 1.00003 s is 24000.72 steps and becomes 24001 / 24000 s. A ts below 1 stands
  // for an unknown timescale and leaves the time unchanged.
  return ts >= 1 ? std::round(seconds * ts) / ts : seconds;
}

// The fallback covers a missing value, text that is no number, and infinity or NaN.
double seconds(const QVariant &value, double fallback) {
  bool ok = false;
  const double v = value.toDouble(&ok);
  return ok && std::isfinite(v) ? v : fallback;
}
} // namespace

// The info does not keep its node alive. It belongs to the parent, or to the caller when there is
// none.
VQThumbnailInfo *VQThumbnailInfo::infoWithNode(const VQStoryNodePtr &node, QObject *parent) {
  auto *info = new VQThumbnailInfo;
  info->setParent(parent);
  info->node_ = node;
  return info;
}

// --- view

VQThumbnailView::VQThumbnailView(QWidget *parent) : QWidget(parent) {
  // Starts hidden because showsPicture counts a pill that is not hidden as a picture.
  levelText_ = new VQTextPill(this);
  levelText_->hide();
  nameField_ = new QLineEdit(this);
  nameField_->setFrame(false);
  nameField_->setAlignment(Qt::AlignCenter);
  nameField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #e6e6e6; }"));
}

QRectF VQThumbnailView::tileRect() const { return QRectF(rect()).adjusted(2, 2, -2, -2); }

// Bottom-left frames: the content sits 18.5 above the tile's bottom, leaving
// room for the name.
QRectF VQThumbnailView::contentRect() const {
  // In a 100 x 100 cell the tile is 96 high and the content 76, from 3.5 to 79.5 in Qt
  // coordinates: 1.5 stay free above it and 18.5 below.
  const QRectF tile = VQGeometry::flippedRect(tileRect(), height());
  const QRectF content(tile.x() + 2, tile.y() + 18.5, tile.width() - 4, tile.height() - 20);
  return VQGeometry::flippedRect(content, height());
}

QRectF VQThumbnailView::imageRect() const {
  const QRectF c = VQGeometry::flippedRect(contentRect(), height());
  if (image.isNull()) return {};
  QRectF frame;
  if (imageIsIcon) {
    // An 84 x 42 icon becomes 42 x 21 and is centred in the square.
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(kIconSide, kIconSide), Qt::KeepAspectRatio);
    const QRectF square(c.x() + std::floor((c.width() - kIconSide) / 2), c.y() + std::floor((c.height() - kIconSide) / 2),
                        kIconSide, kIconSide);
    frame = QRectF(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  } else {
    // A 160 x 90 picture in a content of 92 x 76 becomes 92 x 51.75, with equal gaps above and
    // below.
    const QSizeF fitted = QSizeF(image.size()).scaled(c.size(), Qt::KeepAspectRatio);
    frame = QRectF(c.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  }
  return VQGeometry::flippedRect(frame, height());
}

QRectF VQThumbnailView::statusRect() const {
  // In a 100 x 100 cell the frame starts at x 4 + 6 = 10 and at a height of 20.5 + 28 = 48.5,
  // rounded to 49. Flipped, it reaches from 31 to 51.
  const QRectF c = VQGeometry::flippedRect(contentRect(), height());
  // std::round takes halves away from zero.
  const QRectF frame(std::round(c.x() + std::floor((c.width() - kStatusWidth) / 2)),
                     std::round(c.y() + std::floor((c.height() - kStatusHeight) / 2)), kStatusWidth, kStatusHeight);
  return VQGeometry::flippedRect(frame, height());
}

// A node without an asset counts as complete. The file is looked for only when the asset itself is
// complete, so a running or failed import keeps its own status.
int VQAssetCellStatus(const std::shared_ptr<VQAsset> &asset) {
  if (!asset) return 0;
  // Media moved or deleted since it was read: 2, shown as "Missing".
  if (asset->status == 0 && VQIsMissingLocalFile(asset->url)) return 2;
  return asset->status;
}

// isHidden tells whether the pill itself was hidden, so the answer holds even while the window is
// not on screen.
bool VQThumbnailView::showsPicture() const { return status == 0 && (!image.isNull() || !levelText_->isHidden()); }

// A complete node whose picture is not made yet has status 0 as well and also reads "LOADING...".
QString VQThumbnailView::statusText() const {
  if (showsPicture()) return {};
  if (status == 2) return QStringLiteral("Missing");
  if (status == VQImportFailedStatus) return QStringLiteral("FAILED");
  return QStringLiteral("LOADING...");
}

// Below the status, across the content.
QRectF VQThumbnailView::failureRect() const {
  const QRectF c = contentRect(), s = statusRect();
  // The height is held at 0 for cells too low to leave room under the status. In a 100 x 100 cell
  // it is 79.5 - 51 - 4 = 24.5.
  return QRectF(c.left() + 4, s.bottom() + 2, c.width() - 8, std::max(0.0, c.bottom() - s.bottom() - 4));
}

void VQThumbnailView::resizeEvent(QResizeEvent *) {
  // The pill must adapt its size first, because that size is read below to centre it.
  levelText_->resize();
  const QRectF c = contentRect();
  const QSize pill = levelText_->size();
  levelText_->move(int(c.center().x() - pill.width() / 2.0), int(c.center().y() - pill.height() / 2.0));
  const QRectF tile = tileRect();
  // The name takes the strip between content and tile bottom, in a 100 x 100 cell from 80.5 to 98
  // before rounding.
  nameField_->setGeometry(QRectF(tile.left() + 2, c.bottom() + 1, tile.width() - 4, tile.bottom() - c.bottom() - 1).toRect());
}

void VQThumbnailView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF tile = tileRect();
  QPainterPath path;
  path.addRoundedRect(tile, 4, 4);
  p.fillPath(path, QColor::fromRgbF(0.14f, 0.14f, 0.14f, 1));
  if (showsPicture()) {
    // Without an image the pill shows by itself, being a child widget.
    if (!image.isNull()) p.drawImage(imageRect(), image);
    if (selected) {
      // A border of width 2 drawn inside the tile, as a layer border is.
      QPainterPath inner;
      inner.addRoundedRect(tile.adjusted(2, 2, -2, -2), 2, 2);
      p.fillPath(path.subtracted(inner), VQAdditionsQuestionable::VQLibrarySelectionColor());
    }
    return;
  }
  p.setFont(statusFont());
  p.setPen(VQAdditionsQuestionable::normalGrey());
  p.drawText(statusRect(), Qt::AlignCenter, statusText());
  if (status == VQImportFailedStatus && !failure.isEmpty()) {
    QFont small = font();
    small.setPixelSize(10);
    p.setFont(small);
    p.drawText(failureRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, failure);
  }
}

void VQThumbnailView::mousePressEvent(QMouseEvent *event) {
  // Sent for every mouse button and ahead of the context menu, so directly connected listeners
  // have run before the menu event arrives.
  emit clicked(event->modifiers());
  // Control-click is a right click: the grid's context menu for this point.
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) && parentWidget()) {
    QContextMenuEvent menu(QContextMenuEvent::Mouse, mapTo(parentWidget(), event->position().toPoint()),
                           event->globalPosition().toPoint(), event->modifiers());
    QApplication::sendEvent(parentWidget(), &menu);
  }
}

void VQThumbnailView::mouseDoubleClickEvent(QMouseEvent *) {
  // Calling an empty std::function would throw, and the handler stays empty until a complete node
  // is set.
  if (doubleClickHandler) doubleClickHandler();
}

void VQThumbnailView::trimWindow(const VQStoryNodePtr &sender) {
  VQTrimCtrl *trim = VQTrimCtrl::open(url);
  if (sender) {
    const std::shared_ptr<VQAsset> asset = sender->asset();
    const double timescale = asset ? seconds(asset->metadata().value(QStringLiteral("timescale")), 0) : 0;
    // A timescale of 24 gives steps of 1/24000 s, and 29.97 is cut to 29 first. A missing one
    // gives 0, which switches the rounding off.
    const double ts = std::floor(timescale) * 1000;
    trim->setRange(onTimescale(seconds(sender->start(), 0), ts), onTimescale(seconds(sender->end(), 0), ts));
    trim->seek(onTimescale(sender->scrubTime(), ts));
  }
  trim->trimHandler = trimHandler;
  trim->setWindowTitle(QStringLiteral("Trim: %1").arg(text));
  trim->showWindow(this);
}

// --- item

VQThumbnailCtrl::VQThumbnailCtrl(QWidget *parent) : view_(new VQThumbnailView(parent)) {
  // editingFinished also comes when the field loses focus, so textChanged has to cope with an
  // unchanged name.
  connect(view_->nameField(), &QLineEdit::editingFinished, this, &VQThumbnailCtrl::textChanged);
}

// view_ is guarded: if the parent widget has deleted the view already, this deletes null.
VQThumbnailCtrl::~VQThumbnailCtrl() { delete view_; }

void VQThumbnailCtrl::setRepresentedObject(QObject *object) {
  auto *info = qobject_cast<VQThumbnailInfo *>(object);
  if (!info) return;
  // Only compared by address below, to tell a refresh of the same info from a change to another.
  const QObject *previous = represented_;
  represented_ = info;
  const VQStoryNodePtr node = info->node();
  if (!view_ || !node) return;
  node_ = node;
  const std::shared_ptr<VQAsset> asset = node->asset();
  view_->text = node->name();
  // "/clips/a.mov" becomes a file URL, while a path with "://" is taken as a URL already.
  view_->url = node->path().contains(QLatin1String("://")) ? QUrl(node->path()) : QUrl::fromLocalFile(node->path());
  view_->status = VQAssetCellStatus(asset);
  view_->failure = VQImportErrorOf(asset);
  view_->setToolTip(view_->status == VQImportFailedStatus
                        ? QStringLiteral("Could not import %1: %2").arg(view_->text, view_->failure)
                        : QString());
  view_->dropCounter = 0;
  isMovie_ = VQIsMovieURL(view_->url);
  QLineEdit *field = view_->nameField();
  field->setText(view_->text);
  field->setEnabled(view_->status == 0);
  field->setReadOnly(false);
  if (view_->status == 0) {
    view_->levelText()->setIndex(node->projectIndexStr(), node->level(), node->name(), true);
    if (node->isLeafNode() || node->isGroup() || node->isMediaContainer() || node->isArc()) {
      view_->levelText()->hide();
      view_->image = info->image;
      // Containers, arcs, texts and transitions are drawn in the small icon square; other leaves
      // fill the content.
      view_->imageIsIcon = !node->isLeafNode() || node->isArc() || node->isText() || node->isTransition();
      view_->setToolTip(QStringLiteral("%1 %2: %3").arg(node->level(), node->projectIndexStr(), node->name()));
    } else {
      view_->levelText()->show();
      view_->image = QImage();
    }
    if (previous != info) clearMediaPlayer();
    // The trim window is given trimHandler too and may call it after this controller is gone,
    // hence the guarded pointer.
    QPointer<VQThumbnailCtrl> self(this);
    view_->doubleClickHandler = [self] {
      if (self) self->doubleClick();
    };
    view_->trimHandler = [self](const VQTrimItem &item) {
      if (self) self->trim(&item);
    };
  } else {
    // As a child widget the pill would otherwise cover the status text.
    view_->levelText()->hide();
    view_->image = QImage();
  }
  view_->update();
}

void VQThumbnailCtrl::udpateThumbnail(const QImage &image) {
  if (image.isNull() || !view_) return;
  view_->image = image;
  view_->update();
}

void VQThumbnailCtrl::setSelected(bool selected) {
  // Recorded even without a delegate, but the border is then not updated.
  selected_ = selected;
  if (!delegate_ || !view_) return;
  view_->selected = selected;
  view_->update();
}

void VQThumbnailCtrl::viewWillAppear() {
  if (!view_) return;
  view_->show();
  view_->nameField()->setText(view_->text);
}

void VQThumbnailCtrl::prepareForReuse() {
  if (view_) view_->show();
  clearMediaPlayer();
}

void VQThumbnailCtrl::doubleClick() {
  const VQStoryNodePtr node = this->node();
  if (!delegate_ || !node) return;
  // The order of the cases matters: containers expand even when locked, and a locked leaf does
  // nothing even when it is external.
  if (!node->isLeafNode()) return delegate_->expandNode(node);
  if (node->isLocked() || node->isArc() || node->isText() || node->isTransition()) return;
  if (node->isExternal()) return delegate_->openFile(node);
  if (view_ && VQIsMovieURL(view_->url)) return view_->trimWindow(node);
  delegate_->openFile(node);
}

void VQThumbnailCtrl::trim(const VQTrimItem *item) {
  if (!item) return;
  // The scrub edit may make the grid reconfigure this cell for another node.
  const VQStoryNodePtr node = this->node();
  VQThumbnailGridDelegate *delegate = delegate_;
  const double in = item->in, out = item->out, now = item->current;
  // A playhead resting on the out point goes back to the start: with in 2, out 5 and current 5 the
  // scrub time becomes 2, with current 3 it stays 3.
  setTime(now == out ? in : now);
  if (delegate && node) delegate->trimNode(node, in, out);
  if (view_) view_->update();
}

void VQThumbnailCtrl::setTime(double seconds) {
  const VQStoryNodePtr node = this->node();
  // Stops when the time equals the current scrub time within the tolerance, which saves asking for
  // the same picture again.
  if (!node || !delegate_ || vq_time_equal(seconds, node->scrubTime(), 0.0001)) return;
  const QImage image = delegate_->updateNode(node, seconds);
  // Kept in the info as well, because setRepresentedObject takes the picture from there when the
  // cell is configured again.
  if (auto *info = qobject_cast<VQThumbnailInfo *>(represented_.data())) info->image = image;
  if (view_) {
    view_->image = image;
    view_->update();
  }
}

void VQThumbnailCtrl::textChanged() {
  const VQStoryNodePtr node = this->node();
  if (!node || !view_) return;
  QLineEdit *field = view_->nameField();
  if (field->text() == node->name() || !delegate_) return;
  // A refused name is replaced by the node's own. After a rename the text is read back from the
  // node, not from the field.
  if (!delegate_->renameNode(node, field->text())) field->setText(node->name());
  else view_->text = node->name();
}
