/*
 * Shows the shots below root as marks in a column beside the screenplay text and turns work on the
 * marks into library changes. A reload walks the node tree, numbers the shots, reuses or builds a
 * record for each, and turns its character range into a vertical span through the text layout.
 * Edits go the other way: a span is hit-tested to characters, made into offsets from the parent's
 * text, and posted as new engine objects in a notification. Marks, text inset and scroll position
 * depend on one another, so a change of layout places them again in a fixed order.
 */
#include "screenplay_editor/VQScreenplayShotEditorViewController.h"
#include "screenplay_editor/VQScreenplayShotNaming.h"

#include "kit/VQNotificationCenter.h"
#include "library/VQEngineBridge.h"
#include "library/VQMediaAssets.h"
#include "kit/VQNotificationNames.h"
#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "screenplay_editor/VQScreenplayShotInfoPopover.h"
#include "screenplay_editor/VQScreenplayStyles.h"
#include "screenplay_editor/VQScreenplayTextView.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>

namespace {
// Keys of the map that shotRecord builds and a mark carries as its info. The node leads from a
// mark back to the tree; the handle finds the same shot again after the marks have been rebuilt.
const QString kNode = QStringLiteral("node"), kHandle = QStringLiteral("handle"), kPrefix = QStringLiteral("prefix"),
              kTitle = QStringLiteral("title"), kRange = QStringLiteral("range"), kColor = QStringLiteral("color"),
              kDescription = QStringLiteral("description"), kIntensity = QStringLiteral("intensity"),
              kFraming = QStringLiteral("shot.framing"), kMovement = QStringLiteral("shot.movement"),
              kPlacement = QStringLiteral("shot.placement"), kLens = QStringLiteral("shot.lens");

// Engine keys made once per name (the names are literals).
const vq_sptr<zi_string> &key(const char *name) {
  // The hash compares addresses, not characters, so a name from a temporary buffer must not be
  // passed: its address could later hold other text. The returned reference points into the hash,
  // and a call with a new name may move the entries, so copy the key before asking for the next
  // one.
  static QHash<const char *, vq_sptr<zi_string>> keys;
  vq_sptr<zi_string> &made = keys[name];
  if (!made) made = zi_string::create(name);
  return made;
}

QVariant wrappedShotObject(const vq_sptr<zi_object> &object) { return VQVariantFromObject(VQObject::newWithObject(object)); }

vq_sptr<zi_dict> screenplayData(const vq_sptr<zi_dict> &meta) {
  return meta ? vq_query<zi_dict>(meta->_value_for_key(zi_screenplay::kScreenplayKey())) : nullptr;
}

QString stringFor(const vq_sptr<zi_dict> &dict, const char *name) {
  // A missing entry gives a null string, which callers test with isNull to tell "not set" from a
  // text.
  const auto value = dict ? vq_query<zi_string>(dict->_value_for_key(key(name))) : nullptr;
  return value ? VQQString(value) : QString();
}

template <typename T> std::optional<T> numberFor(const vq_sptr<zi_dict> &dict, const char *name, vq_type type) {
  const auto value = dict ? vq_query<zi_value>(dict->_value_for_key(key(name))) : nullptr;
  T number{};
  if (!value || value->_count() < 1) return std::nullopt;
  // T and type must describe the same number type: one element of type is written straight into
  // number.
  zi_value::copy_values(value.get(), type, 0, &number, 1);
  return number;
}

QColor colorFor(const vq_sptr<zi_dict> &dict) {
  const auto value = dict ? vq_query<zi_value>(dict->_value_for_key(key("color"))) : nullptr;
  double rgba[4] = {1, 0, 0, 1};
  if (!value || value->_count() < 4) return Qt::red;
  zi_value::copy_values(value.get(), vq_type_float64, 0, rgba, 4);
  // Stored components may lie outside 0 to 1 or not be numbers: (1.5, NaN, 0.2, 1) becomes (1, 0,
  // 0.2, 1). The finite test comes first because NaN cannot be clamped in a meaningful way.
  for (double &c : rgba) c = std::isfinite(c) ? qBound(0.0, c, 1.0) : 0.0;
  return QColor::fromRgbF(float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3]));
}

QString orNone(const QString &value) { return value.isEmpty() ? QStringLiteral("None") : value; }

// Line boxes of text positions, in document coordinates. Positions asked in
// rising order walk the blocks forward and ask the layout once per block.
class LineBoxes {
public:
  explicit LineBoxes(QTextDocument *document) : document_(document), layout_(document->documentLayout()) {}

  QRectF lineRect(int position) {
    // The first request and any step backwards search the document for the block. Callers may ask
    // in any order; falling positions only cost this search.
    if (!block_.isValid() || position < start_) {
      const QTextBlock found = document_->findBlock(position);
      moveTo(found, found.isValid() ? found.position() : 0);
    }
    // Blocks follow each other without gaps: a block's end is the next one's start.
    while (block_.isValid() && position >= start_ + block_.length()) moveTo(block_.next(), start_ + block_.length());
    if (!block_.isValid()) {
      // A position beyond the text ends on the last block, so the caller still gets a line to
      // measure.
      const QTextBlock last = document_->lastBlock();
      moveTo(last, last.position());
    }
    // The block's box is asked once, and only of blocks holding a position.
    if (!boxKnown_) {
      box_ = block_.isValid() ? layout_->blockBoundingRect(block_) : QRectF();
      boxKnown_ = true;
    }
    const QTextLayout *layout = block_.layout();
    // The offset is kept inside the block: in a block starting at 100 with length 20, position 130
    // asks for the line of offset 19.
    const QTextLine line =
        layout ? layout->lineForTextPosition(qBound(0, position - start_, qMax(0, block_.length() - 1))) : QTextLine();
    if (!line.isValid()) return box_;
    // A line's y counts from the top of its block. With the block at 200 and the line at 14, the
    // result starts at 214.
    return QRectF(box_.left(), box_.top() + line.y(), box_.width(), line.height());
  }

private:
  void moveTo(const QTextBlock &block, int start) {
    block_ = block;
    start_ = start;
    boxKnown_ = false;
  }

  QTextDocument *document_;
  QAbstractTextDocumentLayout *layout_;
  QTextBlock block_;
  int start_ = 0;
  QRectF box_;
  bool boxKnown_ = false;
};

// Each shot below a node in pre-order with its number among the shots of its
// scene, counted as the scene numbering counts them: a shot adds one to the
// shots after it whatever lies below it. Number 0: no scene above the shot.
struct NumberedShot {
  VQScreenplayNodePtr node;
  int number = 0;
};

enum class StoryLevel { shot, scene, other };

// Compared as engine strings: the tree walk makes no text of every level.
StoryLevel storyLevelOf(const VQScreenplayNode &node) {
  const vq_sptr<zi_group> group = vq_query<zi_group>(node.group());
  // A node without a group has no level and counts as other, so the walk passes through it to its
  // children.
  const vq_sptr<zi_string> level = group ? group->_level() : nullptr;
  if (!level) return StoryLevel::other;
  if (level->_compare(zi_group::kLevelShot()) == 0) return StoryLevel::shot;
  if (level->_compare(zi_group::kLevelScene()) == 0) return StoryLevel::scene;
  return StoryLevel::other;
}

// before is the number of shots already counted in the scene, and the result is what this subtree
// adds for the nodes after it. In a scene with shot A, which holds shot B, followed by shot C, A
// gets 1, B also gets 0 + 1 = 1, and C gets 2, because A returns 1 despite B.
int collectShots(const VQScreenplayNodePtr &node, int before, bool inScene, QList<NumberedShot> &shots) {
  const StoryLevel level = storyLevelOf(*node);
  if (level == StoryLevel::shot) {
    shots.append({node, inScene ? before + 1 : 0});
    // Numbers the shots directly under this one among themselves; it is left out of the result.
    int below = 0;
    for (const VQScreenplayNodePtr &child : node->childNodes()) below += collectShots(child, before + below, inScene, shots);
    return 1;
  }
  // Numbering restarts in each scene, yet the scene still returns its count. A shot that follows
  // an inner scene of two shots, inside an outer scene, therefore gets number 3.
  if (level == StoryLevel::scene) {
    before = 0;
    inScene = true;
  }
  int count = 0;
  for (const VQScreenplayNodePtr &child : node->childNodes()) count += collectShots(child, before + count, inScene, shots);
  return count;
}

bool hasSceneAbove(const VQScreenplayNode &node) {
  // The climb starts at the parent, so a node that is itself a scene does not count.
  for (VQScreenplayNodePtr parent = node.parentNode(); parent; parent = parent->parentNode())
    if (parent->isScene()) return true;
  return false;
}
} // namespace

VQScreenplayShotEditorViewController::VQScreenplayShotEditorViewController(QObject *parent)
    : VQScreenplayModeViewController(parent) {
  setTitle(tr("Shots"));
  setView(new QWidget);
  // The breakdown view inside is at least as tall as the document and slides with the scrolling;
  // this widget cuts off what lies outside the visible rows. Both are filtered for wheel events.
  columnClip_ = new QWidget(view());
  columnClip_->setObjectName(QStringLiteral("screenplayBreakdownClip"));
  columnClip_->hide();
  columnClip_->installEventFilter(this);
  breakdownView_ = new VQScreenplayBreakdownView(columnClip_);
  breakdownView_->delegate = this;
  breakdownView_->installEventFilter(this);
  shotInfoPopover_ = new VQScreenplayShotInfoPopover(columnClip_);
  shotInfoPopover_->hide();
  breakdownView_->shotInfoPopover = shotInfoPopover_;
  // While the popover is shown, shouldClose says no until shotInfoPopoverShouldClose_ is raised,
  // so code that wants it gone raises the flag before performClose. Both show callbacks lower the
  // flag, so that a wish to close an earlier card does not dismiss the new one.
  shotInfoPopover_->shouldClose = [this] { return !shotInfoPopover_->isShown() || shotInfoPopoverShouldClose_; };
  shotInfoPopover_->willShow = shotInfoPopover_->didShow = [this] { shotInfoPopoverShouldClose_ = false; };
  shotInfoPopover_->updateScreenplayShotInfo = [this] { updateScreenplayShotInfo(); };
}

void VQScreenplayShotEditorViewController::setTextView(QTextEdit *textView) {
  if (textView == textView_) return;
  if (textViewport_) textViewport_->removeEventFilter(this);
  textView_ = textView;
  // Cleared before the early return, so that without a text view no event can match an old
  // viewport in eventFilter.
  textViewport_ = nullptr;
  if (!textView) return;
  // The column spans the text view from its left edge, over the page inset,
  // clipped to the text's rows; the popover shows above it.
  columnClip_->setParent(textView);
  // setParent hides a widget, so the visibility has to be set again after it.
  columnClip_->setVisible(active_);
  shotInfoPopover_->hide();
  textViewport_ = textView->viewport();
  textViewport_->installEventFilter(this);
  // breakdownView_ is the context object of both connections: they end with it, and neither lambda
  // runs once it is destroyed.
  connect(textView->verticalScrollBar(), &QScrollBar::valueChanged, breakdownView_, [this] { updateColumnGeometry(); });
  connect(textView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, breakdownView_,
          [this] { relayout(); });
  updateColumnGeometry();
}

void VQScreenplayShotEditorViewController::setActive(bool active) {
  // Set before anything else: giving the inset back below rewraps the text, which can call
  // relayout through documentSizeChanged. That call must already find the editor inactive and
  // leave the marks alone.
  active_ = active;
  columnClip_->setVisible(active && textView_);
  if (!active) {
    // The flag goes up first, or shouldClose would refuse the close.
    shotInfoPopoverShouldClose_ = true;
    shotInfoPopover_->performClose();
    // The text goes back to the page's own inset.
    if (auto *view = qobject_cast<VQScreenplayTextView *>(textView_))
      setLeftInsetKeepingTopLine(view, VQScreenplayTextView::pageInsetX);
  }
  updateColumnGeometry();
}

bool VQScreenplayShotEditorViewController::eventFilter(QObject *watched, QEvent *event) {
  // The column lies over the text outside its viewport: the wheel scrolls the text as it would there.
  if (textView_ && (watched == columnClip_ || watched == breakdownView_) && event->type() == QEvent::Wheel) {
    const auto *wheel = static_cast<QWheelEvent *>(event);
    // The position is mapped into the viewport because the column has its own origin; the global
    // position and the scroll deltas stay as they were.
    QWheelEvent forwarded(textView_->viewport()->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                          wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                          wheel->inverted(), wheel->source());
    QApplication::sendEvent(textView_->viewport(), &forwarded);
    // The event ends here. Passed on from the breakdown view, it could travel up to the clip
    // widget, whose filter would scroll the text a second time.
    return true;
  }
  // Compared by address: the text view may be part way through its destructor
  // (its children's last events come here), where no call into it is valid.
  if (textView_ && watched == textViewport_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    updateColumnGeometry();
  return VQScreenplayModeViewController::eventFilter(watched, event);
}

void VQScreenplayShotEditorViewController::updateColumnGeometry() {
  if (!textView_ || !active_) return;
  const QRect viewport = textView_->viewport()->geometry();
  // From the text view's left edge to the viewport's right edge: a viewport at x 40 with width 600
  // gives a clip 640 wide.
  columnClip_->setGeometry(0, viewport.y(), viewport.x() + viewport.width(), viewport.height());
  // The column's x 0 is the text view's left edge and its y 0 the text's
  // top; it moves with the scroll bars, as the text does.
  const QSizeF size = textView_->document()->size();
  // Scrolled to 300, the view sits at y -300, so a mark at document y 310 appears at 10 in the
  // clip. Marks can thus keep plain document coordinates. The size is never below the visible
  // area, so a short text still leaves room to draw.
  breakdownView_->setGeometry(-textView_->horizontalScrollBar()->value(), -textView_->verticalScrollBar()->value(),
                              qMax(columnClip_->width(), viewport.x() + int(std::ceil(size.width()))),
                              qMax(viewport.height(), int(std::ceil(size.height()))));
  columnClip_->raise();
  if (shotInfoPopover_->isShown()) {
    // Scrolling comes through here, so the card follows its mark.
    shotInfoPopover_->reposition();
    shotInfoPopover_->raise();
  }
}

void VQScreenplayShotEditorViewController::updateTextInset(bool growOnly) {
  auto *view = qobject_cast<VQScreenplayTextView *>(textView_);
  if (!view || !active_) return;
  // The text starts right of the rightmost mark and the card beside it.
  int right = 0;
  // QRect::right() is the last column inside the rectangle, hence the 1: a mark at x 10 with width
  // 20 ends at 30. Segments without a view take no room.
  for (const VQScreenplaySegmentPtr &segment : breakdownView_->segments())
    if (const VQScreenplayShotSegmentView *mark = segment->view()) right = qMax(right, mark->geometry().right() + 1);
  // The shot card opens beside its mark's label: while there are marks the
  // text keeps the card's room, so opening and closing it never moves the text.
  if (right > 0) right += VQScreenplayShotInfoPopover::kLabelGap + shotInfoPopover_->sizeHint().width();
  const double textStart = view->document()->documentMargin() + VQScreenplayParagraphStyles::actionParagraphStyle().headIndent;
  // The text already starts textStart to the right of the inset, so only the rest is needed: with
  // right at 300, a gap of 10 and a text start of 110, the inset is 200. Rounding up keeps the
  // whole gap.
  int inset = int(std::ceil(right + kTextGap - textStart));
  // A relayout caused by the inset itself never narrows it again, so
  // rewrapped lines cannot make it swing back and forth.
  if (growOnly) inset = qMax(inset, view->leftInset());
  // The inset moves the viewport, so the column is placed after it, not before.
  setLeftInsetKeepingTopLine(view, inset);
  updateColumnGeometry();
}

void VQScreenplayShotEditorViewController::setLeftInsetKeepingTopLine(VQScreenplayTextView *view, int inset) {
  // A smaller request is compared as pageInsetX, so asking for less than the minimum while already
  // there causes no rewrap.
  if (qMax(inset, int(VQScreenplayTextView::pageInsetX)) == view->leftInset()) return;
  // The text rewraps: the line the reader sees at the top stays there.
  QScrollBar *bar = view->verticalScrollBar();
  QTextDocument *document = view->document();
  // The anchor is a character position, since line numbers change when the text rewraps. The half
  // point picks the lower line when the scroll position lies on a boundary.
  const int anchor = document->documentLayout()->hitTest(QPointF(0, bar->value() + 0.5), Qt::FuzzyHit);
  // Keeps how far the line's top is from the visible top. A line at 195 with the bar at 200 gives
  // -5; if the rewrap moves the line to 260, the bar goes to 265 and the same part of the line
  // stays cut off.
  const double offset = anchor >= 0 ? LineBoxes(document).lineRect(anchor).top() - bar->value() : 0;
  view->setLeftInset(inset);
  if (anchor < 0) return;
  // Measured by a new LineBoxes, because one used before the rewrap would hold a box of the old
  // layout.
  const double top = LineBoxes(document).lineRect(anchor).top();
  // The scroll range follows the new layout's height before the value is set.
  bar->setRange(0, qMax(bar->maximum(), int(std::ceil(document->size().height())) - view->viewport()->height()));
  bar->setValue(int(std::lround(top - offset)));
}

void VQScreenplayShotEditorViewController::relayout() {
  if (!active_) return;
  updateColumnGeometry();
  // Every mark is placed afresh; the selected shots and the one the popover
  // shows stay so.
  QList<std::shared_ptr<VQObject>> selected;
  // Remembered by handle, because reloadMarks replaces the segment objects and pointers to the old
  // ones would match nothing.
  for (const VQScreenplaySegmentPtr &segment : breakdownView_->segments())
    if (segment->isSelected()) selected << VQObjectFromVariant(segment->info.value(kHandle));
  const VQScreenplaySegmentPtr shown = shotInfoPopover_->isShown() ? shotInfoPopover_->representedSegment() : nullptr;
  const std::shared_ptr<VQObject> shownHandle = shown ? VQObjectFromVariant(shown->info.value(kHandle)) : nullptr;
  breakdownView_->setSegments({});
  reloadMarks();
  QList<VQScreenplaySegmentPtr> marks;
  VQScreenplaySegmentPtr shownMark;
  for (const VQScreenplaySegmentPtr &segment : breakdownView_->segments()) {
    const QVariant handle = segment->info.value(kHandle);
    for (const std::shared_ptr<VQObject> &object : std::as_const(selected))
      if (object && object->isEqual(handle)) marks << segment;
    if (shownHandle && shownHandle->isEqual(handle)) shownMark = segment;
  }
  // The selection comes back before the card, and both before the inset, which needs the new marks
  // in place to measure them.
  if (!marks.isEmpty()) breakdownView_->selectSegments(marks, false);
  if (shownMark) breakdownView_->showInfo(shownMark);
  // This can rewrap the text and call relayout again from inside. As the inset may only grow here,
  // the inner round finds it wide enough already and the calls come to an end.
  updateTextInset(true);
}

VQScreenplayTextRange VQScreenplayShotEditorViewController::textRangeForNode(const VQScreenplayNode *node) const {
  // The range covers the item's whole text, its line breaks included. A node without an item gives
  // the default range, so callers check for a location below zero before they count from it.
  if (node && textItems)
    for (const VQScreenplayTextItem &item : textItems())
      if (item.node.get() == node) return {item.position, int(item.text.size())};
  return {};
}

VQScreenplayNodePtr VQScreenplayShotEditorViewController::nodeAtCharIndex(int index) const {
  // Relies on the items being in text order: the first one ending after index is taken. With items
  // at 0 to 9 and 10 to 14, index 9 gives the first, 10 the second and 15 none.
  if (textItems)
    for (const VQScreenplayTextItem &item : textItems())
      if (item.position + item.text.size() > index) return item.node;
  return nullptr;
}

VQScreenplayNodePtr VQScreenplayShotEditorViewController::nodeOffsetByWhitespaceAtCharIndex(int index) const {
  if (!textItems) return nullptr;
  for (const VQScreenplayTextItem &item : textItems()) {
    if (item.text.isEmpty()) continue;
    // One closing line break belongs to the text, further ones to the next item. "Hello" with
    // three breaks at position 0 has size 8 and ends at 8 - 2 = 6, so index 5 gives this node and
    // index 6 the next. The qMax keeps a text without a break from growing by one.
    qsizetype breaks = 0;
    while (breaks < item.text.size() && item.text[item.text.size() - 1 - breaks] == QLatin1Char('\n')) ++breaks;
    // The blank lines ending a text count as the start of the next one.
    if (item.position + item.text.size() - qMax<qsizetype>(breaks - 1, 0) > index) return item.node;
  }
  return nullptr;
}

QString VQScreenplayShotEditorViewController::labelForChildShot(const VQScreenplayNode &parent) {
  // Counts the shots already there, so the label must be taken before the new shot joins: the
  // first child asks for suffix 0.
  qsizetype k = 0;
  for (const VQScreenplayNodePtr &child : parent.childNodes()) k += child->isShot() ? 1 : 0;
  return VQScreenplayShotSuffix(k);
}

QString VQScreenplayShotEditorViewController::nameForChildShot(const VQScreenplayNode &parent) const {
  // The scene number is relative to root, the node being shown, not to the whole script.
  return QStringLiteral("Shot %1%2").arg(parent.sceneNumberRelativeTo(root.get())).arg(labelForChildShot(parent));
}

QString VQScreenplayShotEditorViewController::shotPrefix(const VQScreenplayNodePtr &node, int number) {
  // A stored label wins over the computed letter, so a labelled shot keeps its name when others
  // come or go. Without a label, number 0 leaves the prefix null.
  QString prefix = stringFor(screenplayData(node->meta()), "shot.label");
  if (prefix.isNull() && number > 0) prefix = VQScreenplayShotLetter(number);
  return prefix;
}

QVariantMap VQScreenplayShotEditorViewController::cachedShotRecord(const VQScreenplayNodePtr &node, int number,
                                                                   QHash<const VQScreenplayNode *, CachedRecord> &fresh) {
  // Engine values never change in place: the same metadata, handle and
  // number give the same label and record, so a reload builds only the
  // changed ones.
  const vq_sptr<zi_dict> meta = node->meta();
  const vq_sptr<zi_handle> handle = node->handle();
  // The number is compared along with the engine values because it depends on the shots before
  // this one: adding an earlier shot changes it while this node's metadata stays the same.
  const auto known = records_.constFind(node.get());
  const bool same = known != records_.cend() && known->meta == meta && known->handle == handle && known->number == number;
  // The entry goes into fresh even when reused, so that nodes no longer visited drop out once
  // reloadMarks replaces records_. shotRecord runs only if something differs.
  const CachedRecord &entry = *fresh.insert(
      node.get(), same ? *known : CachedRecord{meta, handle, number, shotRecord(node, shotPrefix(node, number))});
  return entry.record;
}

QVariantMap VQScreenplayShotEditorViewController::shotRecord(const VQScreenplayNodePtr &node, const QString &prefix) const {
  const vq_sptr<zi_dict> meta = node->meta();
  const vq_sptr<zi_dict> data = screenplayData(meta);
  const QString name = stringFor(meta, "name");
  QVariantMap record{{kNode, QVariant::fromValue(node)},
                     {kHandle, VQVariantFromObject(node->handleObj())},
                     {kTitle, name.isNull() ? QStringLiteral("TMP") : name},
                     {kFraming, orNone(stringFor(data, "shot.framing"))},
                     {kMovement, orNone(stringFor(data, "shot.movement"))},
                     {kPlacement, orNone(stringFor(data, "shot.placement"))},
                     {kLens, orNone(stringFor(data, "shot.lens"))},
                     {kColor, colorFor(data)},
                     {kDescription, stringFor(data, "description")},
                     {kIntensity, numberFor<double>(data, "intensity", vq_type_float64).value_or(0.0)}};
  const quint64 bgn = numberFor<quint64>(data, "shot.bgn", vq_type_uint64).value_or(0);
  const quint64 end = numberFor<quint64>(data, "shot.end", vq_type_uint64).value_or(0);
  // Stored as start and length: 12 and 40 give {12, 28}. An end before the start gives length 0;
  // the plain difference of these unsigned numbers would wrap round to a huge one.
  record.insert(kRange, QVariantList{bgn, end > bgn ? end - bgn : 0});
  // Left out, not stored empty, when the shot has neither a label nor a number.
  if (!prefix.isNull()) record.insert(kPrefix, prefix);
  return record;
}

void VQScreenplayShotEditorViewController::reloadData() {
  ++reloads;
  reloadMarks();
  // A reload may also narrow the inset, for instance after the last mark has gone; relayout may
  // only widen it.
  updateTextInset(false);
}

void VQScreenplayShotEditorViewController::reloadMarks() {
  QList<QVariantMap> records;
  QHash<const VQScreenplayNode *, CachedRecord> fresh;
  if (root) {
    QList<NumberedShot> shots;
    // Without a root this part is skipped, and the empty lists below clear both the marks and the
    // cache.
    collectShots(root, 0, root->isScene(), shots);
    // Below a scene outside the shown subtree the numbers count from that scene.
    const bool numbersFromAbove = !root->isScene() && hasSceneAbove(*root);
    records.reserve(shots.size());
    fresh.reserve(shots.size());
    for (const NumberedShot &shot : std::as_const(shots)) {
      // Seen from below its scene, a shot has no scene in the walk and collectShots gives it 0;
      // climbing to its nearest scene finds the real number.
      const int number = numbersFromAbove ? sceneShotNumber(shot.node) : shot.number;
      records << cachedShotRecord(shot.node, number, fresh);
    }
  }
  records_ = std::move(fresh);
  breakdownView_->setSegments(segmentsForDictionnaries(records));
}

int VQScreenplayShotEditorViewController::sceneShotNumber(const VQScreenplayNodePtr &node) {
  // Takes the nearest scene above the shot. Without one the result is 0, for which shotPrefix
  // makes no letter.
  VQScreenplayNodePtr scene = node->parentNode();
  while (scene && !scene->isScene()) scene = scene->parentNode();
  return scene ? node->shotNumberRelativeTo(scene.get()) : 0;
}

QList<VQScreenplaySegmentPtr>
VQScreenplayShotEditorViewController::segmentsForDictionnaries(const QList<QVariantMap> &records) const {
  QList<VQScreenplaySegmentPtr> segments;
  if (!textView_) return segments;
  QTextDocument *document = textView_->document();
  // characterCount includes the closing paragraph separator, which is not text; an empty document
  // gives 0.
  const int textLength = document->characterCount() - 1;
  LineBoxes lines(document);
  // The texts are assembled once for all records.
  QHash<const VQScreenplayNode *, int> starts;
  if (textItems)
    for (const VQScreenplayTextItem &item : textItems()) starts.insert(item.node.get(), item.position);
  for (const QVariantMap &record : records) {
    const VQScreenplayNodePtr node = record.value(kNode).value<VQScreenplayNodePtr>();
    const VQScreenplayNodePtr parent = node ? node->parentNode() : nullptr;
    // A parent with no place in the text gives no mark.
    if (!parent || !starts.contains(parent.get())) continue;
    const VQScreenplayTextRange base{starts.value(parent.get()), 0};
    const QVariantList range = record.value(kRange).toList();
    // Offsets count from the parent's text and are cut at the end of the document, as a stored
    // range can outlast a shortened text. With the parent at 100, range {12, 28} and a text length
    // of 120, first is 112 and last is 120 instead of 140.
    const qint64 first = qMin<qint64>(base.location + range.value(0).toLongLong(), textLength);
    const qint64 last = qMin<qint64>(first + range.value(1).toLongLong(), textLength);
    const QRectF top = lines.lineRect(int(first));
    // last is exclusive, so the line of the character before it closes the mark; asking for last
    // itself could add the next line. An empty range gives a mark of height 0.
    const double bottom = last > first ? lines.lineRect(int(last - 1)).bottom() : top.top();
    segments << VQScreenplaySegment::screenplaySegmentWithStart(top.top(), bottom - top.top(), record);
  }
  return segments;
}

int VQScreenplayShotEditorViewController::insertionIndexAt(double y) const {
  // Half a point down: a y on the boundary of two lines names the lower one,
  // so marks read back from the layout give the same characters again.
  QAbstractTextDocumentLayout *layout = textView_->document()->documentLayout();
  // At x 0 a height names the start of its line, so a mark's lower edge gives the first character
  // of the line below, which serves as an exclusive end. Callers check textView_ first, and a
  // result below 0 means that nothing was hit.
  return layout->hitTest(QPointF(0, y + 0.5), Qt::FuzzyHit);
}

void VQScreenplayShotEditorViewController::updateLibrary(const QVariantList &changes) {
  // Sends the new object versions out with this controller as the sender; nothing is stored or
  // reloaded here.
  VQNotificationCenter::defaultCenter().post(
      VQMultipleAssetsDidChangeNotification, this,
      {{QStringLiteral("AssetList"), changes}, {QStringLiteral("updateType"), QStringLiteral("clickEvent")}});
}

void VQScreenplayShotEditorViewController::breakdownViewDidAddSegment(VQScreenplayBreakdownView *,
                                                                      const VQScreenplaySegmentPtr &segment) {
  if (!textView_ || !segment) return;
  const int textLength = textView_->document()->characterCount() - 1;
  const int a = insertionIndexAt(segment->start);
  const int b = insertionIndexAt(segment->start + segment->length);
  // A mark must begin on a character; one drawn below the end of the text is dropped. Its lower
  // edge may lie further down, as it is cut to the owner's text below.
  if (a < 0 || a >= textLength) return;
  const VQScreenplayNodePtr owner = nodeOffsetByWhitespaceAtCharIndex(a);
  if (!owner || !owner->storyNode()) return;
  const VQScreenplayTextRange r = textRangeForNode(owner.get());
  if (r.location < 0) return;
  // With the owner at 100, length 50, and a mark from 110 to 160, end is min(160, 150) - 100 = 50
  // and bgn is 10. The signed type lets an end before the owner show up as a negative number.
  const qint64 end = qint64(qMin(b, r.location + r.length)) - r.location;
  // The start can lie in blank lines that still belong to the item before; the range then begins
  // at the owner's first character.
  const qint64 bgn = a >= r.location ? a - r.location : 0;
  // A mark wholly in the blank lines before the owner's text has no range.
  if (end < bgn) return;
  // Name and label are taken while the new shot is not yet a child, so both count only its older
  // siblings.
  const QString name = nameForChildShot(*owner);
  const QString label = labelForChildShot(*owner);
  const vq_sptr<zi_string> title = VQEngineString(name);
  const vq_sptr<zi_group> group = zi_group::create(zi_group::kLevelShot());
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  // The label is stored with the shot, so shotPrefix keeps showing it when siblings are removed
  // later.
  const vq_sptr<zi_dict> data =
      vq_dict_of({{key("shot.bgn"), vq_value_of<uint64_t>({uint64_t(bgn)})},
                  {key("shot.end"), vq_value_of<uint64_t>({uint64_t(end)})},
                  {key("shot.label"), VQEngineString(label)},
                  {key("color"), zi_value::create(vq_type_float32, red, 4)},
                  {zi_screenplay::kTitleKey(), title}});
  const vq_sptr<zi_string> none = zi_string::create(""), zero = zi_string::create("0"), one = zi_string::create("1");
  // The screenplay data sits as a dictionary inside the metadata, where screenplayData looks for
  // it. The end value comes from an integer division: 50 characters give 2.0 and fewer than 20
  // give 0.0.
  const vq_sptr<zi_dict> meta = vq_dict_of({
      {zi_screenplay::kScreenplayKey(), data},
      {key("name"), title},
      {key("start"), vq_value_of<double>({0.0})},
      {key("end"), vq_value_of<double>({double((end - bgn) / 20)})},
      {key("timescale"), vq_value_of<double>({0.0})},
      {key("tags"), zi_array::create(nullptr, 0)},
      {key("rating"), zero},
      {key("enabled"), one},
      {key("muted"), zero},
      {key("locked"), zero},
      {key("omitted"), zero},
      {key("volume"), vq_value_of<double>({0.0})},
      {key("url"), none},
      {key("level"), zi_group::kLevelShot()},
      {key("version"), zi_string::create("001")},
      {key("date-created"), VQEngineString(VQCurrentDateString())},
      {key("used"), zero},
      {key("width"), vq_value_of<uint32_t>({0u})},
      {key("height"), vq_value_of<uint32_t>({0u})},
      {key("type"), none},
      {key("notes"), none},
  });
  // A fresh handle: names count the remaining shots and may repeat a removed one's.
  const vq_sptr<zi_asset> asset = zi_asset::create(zi_handle::create(), meta, group);
  // Engine values are not changed in place: adding the child returns a new parent, and the child
  // is then tied to that parent's id. Both versions have to be sent, along with the asset that the
  // child's handle names.
  const vq_sptr<zi_storynode> parentNode = owner->storyNode();
  const vq_sptr<zi_storynode> node = zi_storynode::create(parentNode->_node_id(), asset->_handle());
  const vq_sptr<zi_storynode> newParent = parentNode->_add_child(node->_node_id());
  QVariantList changes{wrappedShotObject(newParent), wrappedShotObject(node->_with_parent(newParent->_node_id())), wrappedShotObject(asset)};
  // The owner's group lists its children as well, so its asset is renewed with the shot placed
  // after the present ones. Without a library or an owner asset, only the story nodes and the new
  // asset are sent.
  if (const vq_sptr<zi_asset> ownerAsset = lib_ ? lib_->_asset(parentNode->_handle()) : nullptr) {
    vq_sptr<zi_asset> updated = ownerAsset;
    if (const auto ownerGroup = vq_query<zi_group>(ownerAsset->_object())) {
      if (const vq_sptr<zi_group> taken =
              ownerGroup->_take_child(asset->_handle(), int(owner->childNodes().size()), group, meta))
        updated = zi_asset::create(ownerAsset->_handle(), ownerAsset->_meta(), taken);
      else
        qWarning("no valid group object");
    }
    changes << wrappedShotObject(updated);
  }
  // Called before the notification, so its receiver knows the new handle by the time the shot
  // arrives.
  if (willAddShot) willAddShot(VQObject::newWithObject(asset->_handle()));
  updateLibrary(changes);
}

void VQScreenplayShotEditorViewController::breakdownViewDidEditSegment(VQScreenplayBreakdownView *,
                                                                       const VQScreenplaySegmentPtr &segment) {
  const VQScreenplayNodePtr node = segment ? segment->info.value(kNode).value<VQScreenplayNodePtr>() : nullptr;
  if (!node || !node->group() || !textView_) return;
  const int a = insertionIndexAt(segment->start);
  const int b = insertionIndexAt(segment->start + segment->length);
  const VQScreenplayNodePtr parent = node->parentNode();
  if (!parent) return;
  // Offsets count from the parent's own text, wherever its name appears.
  const VQScreenplayTextRange origin = textRangeForNode(parent.get());
  // Both edges must lie in the parent's own text; a mark pulled into another element posts
  // nothing. For a parent at 100, edges at 112 and 140 are stored as 12 and 40.
  if (origin.location < 0 || nodeAtCharIndex(a) != parent || nodeAtCharIndex(b) != parent) return;
  const vq_sptr<zi_dict> meta = node->meta();
  const vq_sptr<zi_dict> data = screenplayData(meta);
  const vq_sptr<zi_dict> patch =
      vq_dict_of({{key("shot.bgn"), vq_value_of<uint64_t>({uint64_t(a - origin.location)})},
                  {key("shot.end"), vq_value_of<uint64_t>({uint64_t(b - origin.location)})},
                  {zi_screenplay::kTitleKey(), VQEngineString(segment->info.value(kTitle).toString())}});
  // Merging replaces just the range and the title; colour, label and the other shot data stay.
  const vq_sptr<zi_dict> newData = data ? data->_merge(patch) : patch;
  const vq_sptr<zi_dict> wrappedData = vq_dict_of({{zi_screenplay::kScreenplayKey(), newData}});
  // newData is the full inner dictionary, so nothing is lost if the merge replaces that entry as a
  // whole.
  const vq_sptr<zi_dict> newMeta = meta ? meta->_merge(wrappedData) : wrappedData;
  updateLibrary({wrappedShotObject(zi_asset::create(node->handle(), newMeta, vq_query<zi_instance>(node->group())))});
}

void VQScreenplayShotEditorViewController::breakdownViewDidRemoveSegments(VQScreenplayBreakdownView *,
                                                                          const QList<VQScreenplaySegmentPtr> &segments) {
  QVariantList changes;
  for (const VQScreenplaySegmentPtr &segment : segments) {
    const VQScreenplayNodePtr node = segment->info.value(kNode).value<VQScreenplayNodePtr>();
    const VQScreenplayNodePtr parent = node ? node->parentNode() : nullptr;
    if (!parent || !parent->storyNode() || !node->storyNode()) continue;
    // Stored in the node at once: when two shots of one parent are removed together, the second
    // removal must start from the result of the first, or its version of the parent would still
    // hold the first shot. The child is detached afterwards.
    parent->setStoryNode(parent->storyNode()->_remove_child(node->storyNode()->_node_id()));
    node->setStoryNode(node->storyNode()->_with_parent(nullptr));
    changes << wrappedShotObject(parent->storyNode()) << wrappedShotObject(node->storyNode());
  }
  // One notification covers all removed shots. A parent that lost two is listed twice, its final
  // version last.
  if (!changes.isEmpty()) updateLibrary(changes);
}

void VQScreenplayShotEditorViewController::breakdownViewWantsToHideShotInfoPopover(VQScreenplayBreakdownView *) {
  // Only permits the close; the popover learns of it when it next asks shouldClose.
  shotInfoPopoverShouldClose_ = true;
}

void VQScreenplayShotEditorViewController::updateScreenplayShotInfo() {
  const VQScreenplaySegmentPtr segment = shotInfoPopover_->representedSegment();
  const VQScreenplayNodePtr node = segment ? segment->info.value(kNode).value<VQScreenplayNodePtr>() : nullptr;
  if (!node) return;
  const vq_sptr<zi_dict> meta = node->meta();
  const vq_sptr<zi_dict> original = screenplayData(meta);
  // original stays untouched so that the end of the method can tell by identity whether anything
  // was merged.
  vq_sptr<zi_dict> data = original;
  QStringList replaced;
  const auto merge = [&data](const vq_sptr<zi_dict> &patch) { data = data ? data->_merge(patch) : patch; };
  // A null value means the field was not edited and is skipped, while an empty but non-null one is
  // stored. If framing goes from "Wide" to "Close", "Wide" is added to replaced so that its tag
  // can be unlinked.
  const auto setString = [&](const QString &value, const char *name, bool unlinkOld) {
    if (value.isNull()) return;
    const QString old = stringFor(data, name);
    if (!old.isNull() && old == value) return;
    if (unlinkOld && !old.isNull()) replaced << old;
    merge(vq_dict_of({{key(name), VQEngineString(value)}}));
  };
  setString(segment->framing, "shot.framing", true);
  setString(segment->lens, "shot.lens", true);
  setString(segment->movement, "shot.movement", true);
  setString(segment->placement, "shot.placement", true);
  // The description is not treated as a tag, so its old text is not passed on for unlinking.
  setString(segment->desc, "description", false);
  // An invalid variant means the intensity was not edited, as a null string does for the texts.
  if (segment->intensity.isValid()) {
    const double value = segment->intensity.toDouble();
    const std::optional<double> old = numberFor<double>(data, "intensity", vq_type_float64);
    // NaN on either side counts as a change.
    if (!old || !(*old == value)) merge(vq_dict_of({{key("intensity"), vq_value_of<double>({value})}}));
  }
  // With no edit data still points at original, so neither a notification nor any unlinking
  // follows.
  if (data.get() == original.get()) return;
  const vq_sptr<zi_dict> wrappedData = vq_dict_of({{zi_screenplay::kScreenplayKey(), data}});
  updateLibrary({wrappedShotObject(zi_asset::create(node->handle(), meta ? meta->_merge(wrappedData) : wrappedData, vq_query<zi_instance>(node->group())))});
  // Runs after the change is posted. The list is empty when just the description or intensity
  // changed.
  if (unLinkTags) unLinkTags(replaced);
}

void VQScreenplayShotEditorViewController::revealMark(const VQScreenplaySegmentPtr &segment) {
  const VQScreenplayShotSegmentView *mark = segment ? segment->view() : nullptr;
  if (!textView_ || !mark) return;
  // A shot whose first line is out of sight comes into it, its label and a line of room above;
  // a shot in sight stays where it is (a shot just drawn is).
  QScrollBar *bar = textView_->verticalScrollBar();
  const int line = textView_->fontMetrics().height();
  // The label takes the top of the mark, so the shot's first line starts below it.
  const int first = mark->geometry().top() + VQScreenplayShotSegmentView::titleSize().height();
  // The whole line must fit. With the bar at 200, a viewport 400 high and lines of 15, a first
  // line at 580 ends at 595 and stays; one at 590 ends at 605, past 600, and is scrolled to.
  if (first >= bar->value() && first + line <= bar->value() + textView_->viewport()->height()) return;
  bar->setValue(mark->geometry().top() - line);
  // The bar sends no signal when its value does not change, for example at its limit, so the
  // column is placed here in any case.
  updateColumnGeometry();
}

void VQScreenplayShotEditorViewController::setSelectedObjects(const QList<VQScreenplayNodePtr> &nodes) {
  // Matched by handle, not by node pointer, so nodes that are other objects for the same shots
  // still find their marks.
  QList<std::shared_ptr<VQObject>> handles;
  for (const VQScreenplayNodePtr &node : nodes)
    if (node && node->isShot()) handles << node->handleObj();
  QList<VQScreenplaySegmentPtr> marks;
  for (const VQScreenplaySegmentPtr &segment : breakdownView_->segments())
    for (const std::shared_ptr<VQObject> &handle : std::as_const(handles))
      if (handle->isEqual(segment->info.value(kHandle))) {
        marks << segment;
        // One match is enough; a handle given twice must not select its mark twice.
        break;
      }
  breakdownView_->selectSegments(marks, false);
  // The scroll comes before the card, which is then placed beside the mark's final position. If no
  // mark matches, the selection is emptied and the card is left as it is.
  if (marks.size() == 1) {
    revealMark(marks.first());
    breakdownView_->showInfo(marks.first());
  } else if (marks.size() > 1 && shotInfoPopover_->isShown()) {
    // One popover describes one shot: a wider selection shows none.
    shotInfoPopoverShouldClose_ = true;
    shotInfoPopover_->performClose();
  }
}
