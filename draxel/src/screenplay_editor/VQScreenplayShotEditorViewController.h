#pragma once
// The shots mode: the screenplay's own text view, read-only, with the shot
// breakdown column beside the text. Shot ranges (characters of the parent
// node's text) become marks through the text layout, and the column's
// gestures come back as story edits, each posted as one library change.

#include "screenplay_editor/VQScreenplayBreakdownView.h"
#include "screenplay_editor/VQScreenplayChildEditors.h"
#include "screenplay_editor/VQScreenplayTextEditorViewController.h"

#include <QHash>

#include <functional>

class QTextEdit;
class VQScreenplayTextView;
class VQScreenplayShotInfoPopover;

// Where a node's text lies in the editor's text; location -1 when it has none.
struct VQScreenplayTextRange {
  int location = -1;
  int length = 0;
};

class VQScreenplayShotEditorViewController : public VQScreenplayModeViewController,
                                             public VQScreenplayBreakdownViewDelegate {
  Q_OBJECT
public:
  explicit VQScreenplayShotEditorViewController(QObject *parent = nullptr);

  void setTextView(QTextEdit *textView);
  QTextEdit *textView() const { return textView_; }
  VQScreenplayBreakdownView *breakdownView() const { return breakdownView_; }
  VQScreenplayShotInfoPopover *shotInfoPopover() const { return shotInfoPopover_; }
  void setLibrary(const vq_sptr<zi_library> &library) { lib_ = library; }
  vq_sptr<zi_library> library() const { return lib_; }
  // The column shows, follows the text and takes gestures only while active.
  void setActive(bool active);
  bool isActive() const { return active_; }

  // The story-group texts with their positions in the text view's string.
  std::function<QList<VQScreenplayTextItem>()> textItems;
  // Told the new asset's handle just before a drawn shot is posted.
  std::function<void(const std::shared_ptr<VQObject> &)> willAddShot;
  // Unlinks the named tags from the story (camera values a shot no longer uses).
  std::function<void(const QStringList &)> unLinkTags;

  void reloadData() override;
  void setSelectedObjects(const QList<VQScreenplayNodePtr> &nodes);
  // Scrolls the text so that a mark and its label are in sight.
  void revealMark(const VQScreenplaySegmentPtr &segment);

  VQScreenplayTextRange textRangeForNode(const VQScreenplayNode *node) const;
  VQScreenplayNodePtr nodeAtCharIndex(int index) const;
  VQScreenplayNodePtr nodeOffsetByWhitespaceAtCharIndex(int index) const;
  QList<VQScreenplaySegmentPtr> segmentsForDictionnaries(const QList<QVariantMap> &records) const;
  static QString labelForChildShot(const VQScreenplayNode &parent);
  QString nameForChildShot(const VQScreenplayNode &parent) const;
  // Posts the changed objects as one library change.
  void updateLibrary(const QVariantList &changes);
  // Writes the popover's fields back to its shot.
  void updateScreenplayShotInfo();

  bool shotInfoPopoverShouldClose() const { return shotInfoPopoverShouldClose_; }
  void setShotInfoPopoverShouldClose(bool close) { shotInfoPopoverShouldClose_ = close; }

  void breakdownViewDidAddSegment(VQScreenplayBreakdownView *view, const VQScreenplaySegmentPtr &segment) override;
  void breakdownViewDidEditSegment(VQScreenplayBreakdownView *view, const VQScreenplaySegmentPtr &segment) override;
  void breakdownViewDidRemoveSegments(VQScreenplayBreakdownView *view,
                                      const QList<VQScreenplaySegmentPtr> &segments) override;
  void breakdownViewWantsToHideShotInfoPopover(VQScreenplayBreakdownView *view) override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct CachedRecord {
    vq_sptr<zi_dict> meta;
    vq_sptr<zi_handle> handle;
    int number = 0;
    QVariantMap record;
  };
  // The shot's own label, else the letter of its number among its scene's shots.
  static QString shotPrefix(const VQScreenplayNodePtr &node, int number);
  static int sceneShotNumber(const VQScreenplayNodePtr &node);
  QVariantMap shotRecord(const VQScreenplayNodePtr &node, const QString &prefix) const;
  QVariantMap cachedShotRecord(const VQScreenplayNodePtr &node, int number,
                               QHash<const VQScreenplayNode *, CachedRecord> &fresh);
  // The text view's insertion index at (0, y) of the column.
  int insertionIndexAt(double y) const;
  void updateColumnGeometry();
  // Marks placed afresh: the text was laid out again.
  void relayout();
  // The shots' records and marks, without touching the text's inset.
  void reloadMarks();
  // Widens or narrows the text's left inset so no mark nor its shot card covers or touches the text.
  void updateTextInset(bool growOnly);
  static void setLeftInsetKeepingTopLine(VQScreenplayTextView *view, int inset);

  QTextEdit *textView_ = nullptr;
  QWidget *textViewport_ = nullptr;
  QWidget *columnClip_ = nullptr; // the column's window onto the text view
  VQScreenplayBreakdownView *breakdownView_ = nullptr;
  VQScreenplayShotInfoPopover *shotInfoPopover_ = nullptr;
  vq_sptr<zi_library> lib_;
  // The records of the last reload, by node.
  QHash<const VQScreenplayNode *, CachedRecord> records_;
  bool shotInfoPopoverShouldClose_ = true;
  bool active_ = false;
  // Room left between the marks and the text, in points.
  static constexpr double kTextGap = 4;
};
