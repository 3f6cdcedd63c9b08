#pragma once
// Editing a title's text in the viewer: the rectangle control of the title's
// box, plus a caret and a selection over the text as the engine renders it.
// The editor draws only the caret; the text and its selection are drawn in
// the picture by the text generator. Every change of the text or of the
// selection is reported to the owner control, which writes it into the
// title's graph and hands the new text back.
//
// Spaces: the box is centred on the origin of its own space; the text's pixel
// space starts at the box's bottom-left corner, y up, with pixelScale pixels
// per unit of the box's space. Indexes are UTF-16 units of the text.

#include "viewer/VQRectOSC.h"

#include "vqbase/vq_attributed_string.h"

#include <QLineF>

#include <memory>
#include <mutex>
#include <optional>

class QTextBoundaryFinder;
class vq_text_lines;

// A place in the laid-out text.
struct VQTextInfo {
  int lineIdx = -1;
  int charIdx = -1;
  std::optional<QLineF> caretPath; // viewer coordinates
};

struct VQTextRange {
  uint64_t location = 0, length = 0;
  uint64_t end() const { return location + length; }
  bool operator==(const VQTextRange &) const = default;
};

class VQTextEditOSC : public VQRectOSC {
  Q_OBJECT
public:
  // A press inside the box that edits text rather than moving a handle.
  static constexpr int kTextHandle = 100;

  explicit VQTextEditOSC(const QRect &frame = {}, QWidget *parent = nullptr);
  ~VQTextEditOSC() override;

  // The text, set by the owner; stored only when it differs.
  void setAttrString(const vq_attributed_string &text);
  const vq_attributed_string &attrString() const { return attrString_; }
  void updateText();
  void updateCaret();

  double fontScale = 1.0; // the viewer's zoom, kept for the owner
  double fontSize = 120.0;
  double pixelScale = 540.0;
  QColor textFg = Qt::white;

  int startPos() const { return startPos_; }
  int endPos() const { return endPos_; }
  VQTextRange selectedRange() const;
  VQTextInfo textPos() const;

  QPointF transformViewPointToPixel(const QPointF &viewerPoint) const;
  QPointF transformPixelToView(const QPointF &pixel) const;
  QLineF makeCaret(double x, double y0, double y1) const;
  VQTextInfo textInfoAtPoint(const QPointF &viewerPoint) const;
  VQTextInfo updateTextInfo(const VQTextInfo &info) const;
  VQTextInfo offsetTextInfo(const VQTextInfo &info, int offset) const;
  bool hasLayout() const { return lines_ != nullptr; }

  // Selection by mouse.
  void updateSelection(const VQOSCMouseEvent &event);
  void extendSelection(VQTextInfo &info);
  void moveCursor(int index);

  // Editing commands.
  void insertText(const QString &text);
  void insertNewline() { insertText(QString(QChar(u'\r'))); }
  void insertLineBreak();
  void deleteBackward();
  void deleteForward();
  void cut();
  void copy();
  void paste();
  void selectAll();
  void moveLeft();
  void moveRight();
  void moveUp();
  void moveDown();
  void moveToBeginningOfParagraph();
  void moveToEndOfParagraph();

  bool mouseDownAt(const VQOSCMouseEvent &event) override;
  bool mouseDraggedAt(const VQOSCMouseEvent &event) override;
  bool mouseUpAt(const VQOSCMouseEvent &event) override;

protected:
  void paintOverlay(QPainter &painter) override;
  bool event(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
  QVariant senderValue();
  // Keeps the selection inside the text when the owner shortened it.
  void clampToText();
  void replaceSelection(const vq_attributed_string &replacement, VQTextRange range);
  void deleteRange(VQTextRange range);
  void textDidChange();
  void reportSelection(bool fromMouse);
  VQTextInfo caretOnLine(size_t line, uint64_t index) const;
  VQTextRange wordRangeAt(int index) const;

  mutable std::recursive_mutex lock_;
  vq_attributed_string attrString_;
  std::unique_ptr<vq_text_lines> lines_;
  VQTextRange selectedRange_;
  VQTextInfo textPos_;
  int startPos_ = -1;
  int endPos_ = -1;
  bool caretValid_ = false;
};
