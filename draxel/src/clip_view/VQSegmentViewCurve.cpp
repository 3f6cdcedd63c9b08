// The clip view's curve: laid out once per curve or size change, then only
// stroked and filled when painting: the range lines, one line per
// component, the keyframe handles and the value label of the selected or
// hovered one.
#include "clip_view/VQSegmentView.h"
#include "clip_view/VQSegmentViewController.h"

#include "theme/VQColorAdditions.h"
#include "theme/VQStringAdditions.h"

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

using namespace VQAdditionsQuestionable;

// An unchanged handle count keeps the selection, so editing a key's value or time leaves it
// selected. A different count means the old index may name another key, so selection and hover are
// dropped. The old count has to be read before recomputePath replaces the layout.
void VQSegmentView::updateCurve(const std::optional<VQCurveInfo> &info) {
  const int before = numberOfHandles();
  curveInfo_ = info;
  recomputePath();
  if (numberOfHandles() != before) {
    selectedIndex_ = -1;
    clearHover();
  }
}

// Rebuilds what depends on the curve or the widget's size, so both updateCurve and resizeEvent end
// up here. selectedCurves_ is emptied because its component indices came from a hit test against
// the old layout.
void VQSegmentView::recomputePath() {
  arcImage_ = QImage();
  if (curveInfo_) {
    layout_ = VQLayoutCurve(*curveInfo_, uiRect());
    arcPaths_ = curveInfo_->isArc ? VQStoryArcPathsFor(layout_, QRectF(rect())) : VQStoryArcPaths();
    selectedCurves_.clear();
  } else {
    // The old handles stay until the next curve; nothing is drawn.
    std::vector<VQHandleEntry> handles = std::move(layout_.handles);
    // Without a curve the handle count stays as it was, so updateCurve sees no change and the
    // selection survives until the next curve. The handles must be moved out before this
    // assignment, which would destroy them.
    layout_ = VQCurveLayout();
    layout_.handles = std::move(handles);
  }
  // The hit areas are built from layout_, so they are renewed only once it is complete.
  updateTrackingAreas();
  update();
}

// Without a curve only the edge zones depend on the size. They are rebuilt at once if the pointer
// is inside; otherwise they are dropped and moveAt rebuilds them at the next move.
void VQSegmentView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The edge zones follow the size too.
  if (curveInfo_)
    recomputePath();
  else if (pointer_)
    updateTrackingAreas();
  else
    dropTrackingAreas();
}

// Null for an index outside the handles, including -1 and the edge zone values below it, so
// callers may pass hoverIndex_ or selectedIndex_ unchecked. The pointer leads into layout_ and
// dies with the next layout: copy the record before calling anything that can change the curve.
const VQKeyframeHandle *VQSegmentView::handleRecord(int i) const {
  return i >= 0 && i < numberOfHandles() ? &layout_.handles[size_t(i)].keyframe : nullptr;
}

double VQSegmentView::framesPerSecond() const { return controller_ ? controller_->fps() : 24.0; }

// The type is read from the handle's notes. An index without a handle gives 0, which is also a
// valid menu position in menuForEvent.
int VQSegmentView::plotPointTypeForHandle(int i) const {
  const VQKeyframeHandle *record = handleRecord(i);
  if (!record) {
    qDebug("_plotPointTypeForHandle: handleIndex out of range");
    return 0;
  }
  return VQPlotPointTypeForString(record->notes);
}

// Besides returning a component, or -1 without a curve, this hands selectedCurves_ over to be
// filled. curveMouseUp and addCurveOptionsToMenu read that list afterwards, and curveMouseUp takes
// its front whenever the result is not -1.
int VQSegmentView::curveNearestToPoint(const QPointF &p) {
  if (!curveInfo_)
    return -1;
  return VQCurveNearestToPoint(*curveInfo_, layout_, p, &selectedCurves_);
}

void VQSegmentView::drawRange(QPainter &painter) const {
  if (!layout_.minLine || !layout_.maxLine)
    return;
  painter.save();
  QPen pen(QColor(128, 128, 128), 1);
  // Qt counts dash lengths in pen widths; at width 1 this is 4 pixels drawn and 2 left out.
  pen.setDashPattern({4, 2});
  painter.setPen(pen);
  painter.drawLine(*layout_.minLine);
  painter.drawLine(*layout_.maxLine);
  QFont font = painter.font();
  font.setPointSizeF(10);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  painter.setPen(QColor(128, 128, 128));
  // The numbers sit just inside the clip, above their lines.
  painter.drawText(QPointF(layout_.ui.left() + 4, layout_.maxLine->y1() - 2), layout_.maxString);
  painter.drawText(QPointF(layout_.ui.left() + 4, layout_.minLine->y1() - 2), layout_.minString);
  painter.restore();
}

void VQSegmentView::drawCurve(QPainter &painter) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  // The colour depends on both the component's index and the count, so the same n must serve the
  // loop and the highlighted curve below.
  const int n = int(layout_.channelCurves.size());
  for (int i = 0; i < n; ++i) {
    painter.setPen(QPen(VQCurveColor(i, n), 2));
    painter.drawPath(layout_.channelCurves[size_t(i)]);
  }
  // The selected component on top.
  if (layout_.vectorSize >= 2 && curveIndex_ >= 0 && curveIndex_ < n) {
    painter.setPen(QPen(VQCurveColor(curveIndex_, n), 3));
    painter.drawPath(layout_.channelCurves[size_t(curveIndex_)]);
  }
  painter.restore();
}

// Later handles cover earlier ones, hence the order: all handles, those of the chosen component,
// the selected one, the hovered one. The early return matters because handles outlive a cleared
// curve, while the helpers dereference curveInfo_.
void VQSegmentView::drawKeyFrames(QPainter &painter) const {
  if (!curveInfo_)
    return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const int n = numberOfHandles();
  for (int i = 0; i < n; ++i)
    drawAnimHandle(painter, i);
  // Handles are stored key by key with one entry per component. With three components and
  // curveIndex_ 1 the loop visits 1, 4, 7 and so on.
  if (layout_.vectorSize >= 2 && curveIndex_ >= 0)
    for (int i = curveIndex_; i < n; i += layout_.vectorSize)
      drawAnimHandle(painter, i);
  if (selectedIndex_ >= 0 && selectedIndex_ < n)
    drawHandle(painter, selectedIndex_, true);
  if (hoverIndex_ >= 0 && hoverIndex_ < n)
    drawHandle(painter, hoverIndex_, false);
  painter.restore();
}

namespace {
void drawShape(QPainter &painter, const QRectF &r, bool square) {
  if (square)
    painter.drawRect(r);
  else
    painter.drawEllipse(r);
}
} // namespace

// The outer ring is stroked 2 pixels outside the handle's rectangle, then the handle itself goes
// on top. The index and curveInfo_ are the caller's to check.
void VQSegmentView::drawAnimHandle(QPainter &painter, int i) const {
  const QRectF r = layout_.handles[size_t(i)].rect;
  const bool square = curveInfo_->isStatic;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(VQHandleOuterRing(), 2));
  drawShape(painter, r.adjusted(-2, -2, 2, 2), square);
  painter.setPen(QPen(VQAnimationPlot(), 2));
  painter.setBrush(VQHandleCenter_N());
  drawShape(painter, r, square);
}

// Paints a smaller centre over the handle that drawAnimHandle left, so its outline stays visible.
// A handle both selected and hovered gets its label once, from the hovered call.
void VQSegmentView::drawHandle(QPainter &painter, int i, bool selected) const {
  const VQHandleEntry &entry = layout_.handles[size_t(i)];
  painter.setPen(Qt::NoPen);
  painter.setBrush(selected ? VQHandleCenter_P() : VQHandleCenter_H());
  drawShape(painter, entry.rect.adjusted(1, 1, -1, -1), curveInfo_->isStatic);
  // Only the hovered handle carries a label.
  if (selected && hoverIndex_ >= 0)
    return;
  // During a drag the label shows the time and value the controller last returned, not those
  // stored in the layout.
  const double time = draggedValue_ ? draggedValue_->first : entry.keyframe.time;
  const double value = draggedValue_ ? draggedValue_->second : entry.keyframe.uiValue;
  bool up = true;
  // The same component's next key lies vectorSize entries further on. The last key has none, and
  // up stays true.
  const int next = i + layout_.vectorSize;
  if (next < numberOfHandles())
    up = value >= layout_.handles[size_t(next)].keyframe.value;
  drawKeyInfo(painter, time, value, entry.rect, up, entry.keyframe.notes, i);
}

namespace {

// A stretch of label text in one font and colour. A newline in the text starts a new block when
// the label is assembled.
struct Run {
  QString text;
  QFont font;
  QColor colour;
};

} // namespace

// Builds the label in one of three forms: value and timecode without notes; notes above percentage
// and timecode on an ordinary curve; or remaining notes, type name and figures on an arc. It is
// then measured, placed and painted.
void VQSegmentView::drawKeyInfo(QPainter &painter, double time, double value, const QRectF &handle, bool up,
                                const QString &notes, int index) const {
  const bool arc = curveInfo_ && curveInfo_->isArc;
  const double fps = framesPerSecond();
  QString letter;
  if (layout_.vectorSize >= 2 && curveIndex_ >= 0 && curveIndex_ < layout_.vectorSize)
    letter = VQChannelAbbreviation(curveInfo_->curveNames, curveIndex_);
  const QString valueText = QString::asprintf("%.2f", value);
  const QString timecode = VQAdditions::timecodeWithTimeInSeconds(time, fps);
  // Adding 0.5 before truncating rounds non-negative values to the nearest whole number: 49.6
  // becomes 50 and 49.4 becomes 49.
  const QString percent = QString::asprintf("%d%%", int(std::trunc(value + 0.5)));
  QFont regular = painter.font();
  regular.setPointSizeF(arc ? 12 : 10);
  regular.setBold(false);
  QFont bold = regular;
  bold.setPointSizeF(arc ? 14 : 10);
  bold.setBold(true);
  const QColor white(Qt::white), grey(128, 128, 128), lightGrey(170, 170, 170);
  std::vector<Run> runs;
  if (notes.isEmpty()) {
    runs.push_back({letter.isEmpty() ? valueText : letter + QStringLiteral(": ") + valueText, bold, white});
    runs.push_back({QStringLiteral("  ") + timecode, regular, grey});
  } else if (!arc) {
    runs.push_back({notes + QLatin1Char('\n'), bold, white});
    const QString line = letter.isEmpty() ? percent + QLatin1Char(' ') + timecode
                                          : letter + QStringLiteral(": ") + percent + QLatin1Char(' ') + timecode;
    runs.push_back({line, bold, lightGrey});
  } else {
    const int type = plotPointTypeForHandle(index);
    const QString name = VQCapitalised(VQPlotPointName(type));
    // The notes of an arc key are taken to start with the type name and one separator. For a name
    // of 5 characters the first 6 are skipped, and notes of 6 characters or fewer add no line of
    // their own.
    if (notes.size() > name.size() + 1)
      runs.push_back({notes.mid(name.size() + 1) + QLatin1Char('\n'), bold, white});
    runs.push_back({name + QLatin1Char('\n'), regular, VQPlotPointColor(type)});
    runs.push_back({percent + QStringLiteral("    ") + timecode, regular, white});
  }
  QTextDocument text;
  text.setDocumentMargin(0);
  QTextCursor cursor(&text);
  for (const Run &run : runs) {
    QTextCharFormat format;
    format.setFont(run.font);
    format.setForeground(run.colour);
    // A run ending in a newline splits into its text and an empty piece. The empty piece still
    // inserts a block, which puts the next run on its own line.
    const QStringList lines = run.text.split(QLatin1Char('\n'));
    for (qsizetype l = 0; l < lines.size(); ++l) {
      if (l > 0)
        cursor.insertBlock();
      cursor.insertText(lines[l], format);
    }
  }
  // Measured before any text width is set, so this is the size without wrapping. The width chosen
  // for the label is applied only afterwards.
  const QSizeF natural(text.idealWidth(), text.size().height());
  const double sample = QFontMetricsF(bold).lineSpacing() * 2;
  const QRectF label = VQKeyLabelRect(natural, sample, handle, up, layout_.ui);
  text.setTextWidth(label.width());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0.17f, 0.17f, 0.17f, 0.5f));
  painter.drawRoundedRect(label.adjusted(-4, 2, 4, 2), 3, 3);
  painter.translate(label.topLeft());
  // The clip is set after the translation and is therefore in label coordinates. Text that does
  // not fit the label is cut off there.
  painter.setClipRect(QRectF(QPointF(0, 0), label.size()));
  text.drawContents(&painter);
  painter.restore();
}
