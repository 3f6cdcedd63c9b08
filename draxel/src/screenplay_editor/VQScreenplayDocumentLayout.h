#pragma once
// The screenplay editor's text layout: one block after the other down a
// single column, each laid out alone with its own block format's margins and
// alignment. An edit lays out only the blocks it touched and moves the rest
// by arithmetic over the blocks' heights, so a keystroke costs the same on
// the first page and the last; the rich text layout walks every block after
// the edit instead.

#include <QAbstractTextDocumentLayout>
#include <QPointer>

#include <vector>

class VQScreenplayDocumentLayout : public QAbstractTextDocumentLayout {
  Q_OBJECT
public:
  explicit VQScreenplayDocumentLayout(QTextDocument *document);

  void draw(QPainter *painter, const PaintContext &context) override;
  int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
  int pageCount() const override { return 1; }
  QSizeF documentSize() const override;
  QRectF frameBoundingRect(QTextFrame *frame) const override;
  // The block's box in document coordinates; its lines' y count from the box's top.
  QRectF blockBoundingRect(const QTextBlock &block) const override;

  // Blocks laid out since the counter was last reset (the cost of an edit).
  int laidOutBlocks = 0;

  // While one is held, changes only mark their blocks, and the last one
  // released lays them out: an edit and the restyling after it lay the
  // edited lines out once, styled. Meanwhile boxes and the size are the last
  // layout's; drawing or hit testing lays the marked blocks out first.
  class Hold {
  public:
    explicit Hold(QAbstractTextDocumentLayout *layout); // holds only this kind of layout
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

  private:
    QPointer<VQScreenplayDocumentLayout> layout_;
  };

protected:
  void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
  // Lays out the marked blocks and tells the view what moved.
  void layOutMarkedBlocks();
  // Drawing and hit testing wait for the marked blocks; boxes and the size
  // wait for them unless held.
  void ensureLaidOut() const;
  void ensureBoxes() const;
  double layOutBlock(const QTextBlock &block);
  // The sum of the heights of the blocks before blockNumber.
  double top(int blockNumber) const;
  // The block whose box holds y (the first or last one beyond the text).
  QTextBlock blockAtY(double y) const;
  double textWidth() const;

  void setHeight(int blockNumber, double height);
  void rebuildSums();

  std::vector<double> heights_; // by block number
  // A Fenwick tree over the heights: a block's top in O(log n) and a change of
  // one height in O(log n); rebuilt only when blocks come or go.
  std::vector<double> sums_;
  double width_ = 0;                 // the widest line, for the document's size
  double shownHeight_ = 0;           // the height the view last heard of
  int holds_ = 0;
  int markedFirst_ = -1, markedLast_ = -1; // block numbers waiting for layout
};
