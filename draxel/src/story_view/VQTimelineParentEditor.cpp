/*
 * Runs one drag as begin, perform for each mouse move, then end. beginEditing picks the mode from
 * the press point and records the starting values; each later step works from those values,
 * applies an operation to the parent model and copies the segment's resulting source range into
 * the open model. The read-out and the notifications follow from that state. Until beginEditing
 * has found the parent segment, editing_ stays false and the other two steps do nothing.
 */
#include "story_view/VQTimelineParentEditor.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQLibraryFacade.h"
#include "theme/VQStringAdditions.h"
#include "timeline/VQDragInfoView.h"
#include "timeline/VQFrames.h"
#include "timeline_model/VQEditingOperations.h"
#include "timeline_model/VQSegmentKinds.h"
#include "timeline_model/VQTimelineModel.h"

namespace {
// Maps a view into window coordinates, the space the mouse points come in. A null view gives an
// empty rectangle, which contains no point, so a missing handle is never hit.
QRectF windowRect(const QWidget *view) {
  return view ? QRectF(QPointF(view->mapTo(view->window(), QPoint(0, 0))), QSizeF(view->size())) : QRectF();
}
// Wraps the text in the format when the condition holds, otherwise returns it bare.
QString sign(const QString &format, bool condition, const QString &text) {
  return condition ? format.arg(text) : text;
}
} // namespace

VQTimelineParentEditor::VQTimelineParentEditor(QObject *parent) : QObject(parent) {}

void VQTimelineParentEditor::beginEditing(const VQTimelineModelPtr &model, const QPointF &p) {
  model_ = model;
  editMode_ = 0;
  VQTimelineViewControllerProtocol *tlvc = timelineViewController;
  if (!tlvc || !model) return;
  // The in handle is tested first, so it wins where the two handles overlap.
  if (windowRect(tlvc->parentInView()).contains(p))
    editMode_ = 1;
  else if (windowRect(tlvc->parentOutView()).contains(p))
    editMode_ = 2;
  else
    editMode_ = 3;
  VQLibraryFacade *facade = tlvc->libraryFacade();
  const auto library = facade ? facade->localLibrary() : nullptr;
  const auto parentNode = model->parentNodeObj();
  if (!parentNode || !parentNode->base()) return;
  parentModel_ = VQTimelineModel::newWithNode(parentNode, library);
  parentSegment_ = parentModel_ ? VQSegmentsWithHandle(parentModel_, model->nodeObject()) : nullptr;
  if (!parentSegment_) return;
  // The read-out uses this timescale as its timecode rate, so a zero is replaced by the
  // controller's.
  if (parentModel_->timescale() == 0) parentModel_->setTimescale(tlvc->timescale());
  startingInPoint = model->parent_in();
  startingOutPoint = model->parent_out();
  startingBgn = parentSegment_->bgn();
  startingEnd = parentSegment_->end();
  editingStartingLocation = p;
  // Must be set before the read-out is placed, because displayInfoAtPoint hides the view while no
  // edit is running.
  editing_ = true;
  displayInfoAtPoint(locationForInfoView());
  VQNotificationCenter::defaultCenter().post(VQNTimelineParentEditDidBeginNotification, nullptr,
                                             {{QStringLiteral("sourceTitle"), parentModel_->title()}});
}

void VQTimelineParentEditor::performEditingWithEvent(const QPointF &p) {
  if (!editing_ || !parentModel_ || !parentSegment_) return;
  // The whole distance from the press, never an increment.
  const double dx = p.x() - editingStartingLocation.x();
  // Without a converter the distance counts as zero and the values stay at their start.
  const double d = converter ? converter->lengthToDuration(dx) : 0;
  QString name;
  double value = 0;
  // The value is an absolute position, not a change: with startingBgn 10 and d 2 the in ripple
  // goes to 12, and with startingInPoint 5 the slip goes to 7.
  switch (editMode_) {
  case 1: name = VQTimelineEditingOperationRippleIn, value = startingBgn + d; break;
  case 2: name = VQTimelineEditingOperationRippleOut, value = startingEnd + d; break;
  case 3: name = VQTimelineEditingOperationSlip, value = startingInPoint + d; break;
  default: break;
  }
  const auto info = VQTimelineEditingInfoObj::newWithName(name, parentSegment_, value);
  parentModel_->performEditingOperation(info);
  // Read back from the segment after the operation, so the open model shows what the operation
  // produced rather than what the mouse asked for.
  model_->setParent_in(parentSegment_->srcIn());
  model_->setParent_out(parentSegment_->srcOut());
  displayInfoAtPoint(locationForInfoView());
  if (timelineViewController) timelineViewController->timelineDidPerformEditingOperation(parentModel_.get(), info);

  QString lhs, rhs;
  const QString left = timelineViewController ? timelineViewController->leftSiblingName() : QString();
  const QString right = timelineViewController ? timelineViewController->rightSiblingName() : QString();
  // A side without a sibling keeps an empty text. A slip leaves both texts empty and reports the
  // handles as hidden.
  if (editMode_ == 1) {
    lhs = left.isEmpty() ? QString() : QStringLiteral("Last frame of \n%1").arg(left);
    rhs = QStringLiteral("First frame of \n%1").arg(model_->title());
  } else if (editMode_ == 2) {
    lhs = QStringLiteral("Last frame of \n%1").arg(model_->title());
    rhs = right.isEmpty() ? QString() : QStringLiteral("First frame of \n%1").arg(right);
  }
  VQNotificationCenter::defaultCenter().post(
      VQNTimelineParentHandlesDidChangeNotification, nullptr,
      {{QStringLiteral("hidden"), editMode_ == 1 || editMode_ == 2 ? 0 : 1},
       {QStringLiteral("textLHS"), lhs},
       {QStringLiteral("textRHS"), rhs}});
}

void VQTimelineParentEditor::endEditingWithEvent(const QPointF &p) {
  if (!editing_) return;
  // Applies the release point while editing_ is still true, since the step returns early
  // otherwise. It also shows the read-out again, so the hiding has to come after it.
  performEditingWithEvent(p);
  if (infoView_) infoView_->hide();
  parentModel_->concludeEditingOperation(nullptr);
  editing_ = false;
  if (VQLibraryFacade *facade = timelineViewController ? timelineViewController->libraryFacade() : nullptr) {
    facade->setObject(parentModel_->timelineObject(), parentModel_->metaObject(),
                      VQHandle::fromObject(parentModel_->handleObject()->base()));
    // One undo step of its own.
    const QVariantMap info{{QStringLiteral("title"), QStringLiteral("Timeline Parent Modified")},
                           {QStringLiteral("updateType"), QStringLiteral("clickEvent")}};
    facade->postUpdatesWithInfo(&info);
  }
  VQNotificationCenter::defaultCenter().post(VQNTimelineParentHandlesDidChangeNotification, nullptr,
                                             {{QStringLiteral("hidden"), 1}});
  VQNotificationCenter::defaultCenter().post(VQNTimelineParentEditDidFinishNotification, nullptr,
                                             {{QStringLiteral("hidden"), 1}});
}

void VQTimelineParentEditor::displayInfoAtPoint(const QPointF &point) {
  QWidget *timelineView = timelineViewController ? timelineViewController->timelineView() : nullptr;
  // Made once on first use and kept for later drags, hidden in between.
  if (!infoView_) {
    infoView_ = VQDragInfoView::createWithFrame(QRectF(0, 0, 144, 51), timelineView);
    infoView_->setHandleStr(QStringLiteral("Edit"));
    infoView_->setMode(1);
  }
  if (!editing_) {
    infoView_->hide();
    return;
  }
  infoView_->show();
  infoView_->raise();
  infoView_->setHandleStr(editMode_ == 3 ? QStringLiteral("Slip") : QStringLiteral("Ripple"));
  QRectF frame = VQFrames::frame(infoView_);
  frame.moveTopLeft(point);
  VQFrames::setFrame(infoView_, frame);
  double v = 0, c = 0, n = 0;
  // c is the change, v the position and n the duration. With a segment from 10 to 20, moving the
  // in point from 5 to 7 gives c 2, v 12 and n 8; a slip by the same amount keeps n at 10.
  switch (editMode_) {
  case 1:
    c = model_->parent_in() - startingInPoint, v = startingBgn + c, n = startingEnd - v;
    break;
  case 2:
    c = model_->parent_out() - startingOutPoint, v = startingEnd + c, n = v - startingBgn;
    break;
  case 3:
    c = model_->parent_in() - startingInPoint, v = startingBgn + c, n = startingEnd - startingBgn;
    break;
  default: break;
  }
  const double rate = parentModel_ ? parentModel_->timescale() : 0;
  using VQAdditions::timecodeWithTimeInSeconds;
  // A positive position gets a space where a minus would stand. A zero change still shows a plus,
  // while a zero position or duration gets no prefix.
  infoView_->setValueStr(sign(QStringLiteral(" %1"), v > 0, timecodeWithTimeInSeconds(v, rate)));
  infoView_->setDeltaStr(sign(QStringLiteral("+%1"), c >= 0, timecodeWithTimeInSeconds(c, rate)));
  infoView_->setDurationStr(sign(QStringLiteral("+%1"), n > 0, timecodeWithTimeInSeconds(n, rate)));
  infoView_->update();
}

QPointF VQTimelineParentEditor::locationForInfoView() const {
  VQTimelineViewControllerProtocol *tlvc = timelineViewController;
  QWidget *in = tlvc ? tlvc->parentInView() : nullptr;
  QWidget *out = tlvc ? tlvc->parentOutView() : nullptr;
  QWidget *bar = tlvc ? tlvc->parentBarView() : nullptr;
  // Before the read-out exists its creation height of 51 is used, so the first placement matches
  // later ones.
  const double h = infoView_ ? infoView_->height() : 51;
  if (!in || !out) return {};
  const QRectF i = VQFrames::frame(in), o = VQFrames::frame(out);
  // The read-out starts at the handle's right edge and, with y up, its top stands 10 above the
  // handle's top: a handle from 0 to 20 gives y -21, and -21 + 51 is 30.
  if (editMode_ == 1) return QPointF(i.x() + i.width(), i.y() + i.height() - h + 10);
  if (editMode_ == 2) return QPointF(o.x() + o.width(), o.y() + o.height() - h + 10);
  // A slip belongs to neither handle, so the read-out starts midway between their left edges,
  // measured from the bar's lower edge.
  return QPointF((i.x() + o.x()) / 2, (bar ? VQFrames::frame(bar).y() : 0) - h + 10);
}
