/*
 * Draws a small rounded panel of right-aligned text in a fixed-pitch font. text() joins the
 * strings set from outside, dimRuns() finds the ranges to grey, and layOut() turns both into a
 * text document. fittingSize() and paintEvent() both go through layOut(), so the measured and the
 * drawn text agree. The setters neither resize nor repaint; that is left to the caller.
 */
#include "timeline/VQDragInfoView.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextBlockFormat>
#include <QAbstractTextDocumentLayout>

namespace {
// The timecode face is not shipped; a fixed-pitch face keeps digits aligned.
QFont readoutFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(11);
  return font;
}
} // namespace

VQDragInfoView::VQDragInfoView(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
}

VQDragInfoView *VQDragInfoView::createWithFrame(const QRectF &frame, QWidget *parent) {
  auto *view = new VQDragInfoView(parent);
  view->setGeometry(frame.toRect());
  return view;
}

QString VQDragInfoView::text() const {
  // All three strings go in with one arg call, so a percent sign inside one is not taken for a
  // placeholder. dimRuns() counts on the literal characters here.
  QString text = QStringLiteral("%1 %2\n\u25B3 %3").arg(handle_, value_, delta_);
  if (mode_ == 1) text += QStringLiteral("\nLength %1").arg(duration_);
  return text;
}

int VQDragInfoView::dimLength(const QString &timeText) {
  if (timeText.isEmpty()) return 0;
  // The first character counts whatever it is, which takes in a sign: -00:12 gives 4, and
  // 00:00:05:00 gives 7.
  int n = 1;
  while (n < timeText.size() && (timeText[n] == u'0' || timeText[n] == u':' || timeText[n] == u';')) ++n;
  return n;
}

QList<std::pair<int, int>> VQDragInfoView::dimRuns() const {
  QList<std::pair<int, int>> runs;
  // Offsets follow the literals in text(): a space before the value, then newline, triangle and
  // space before the delta, then eight characters before the duration. With sizes 2, 11 and 3 the
  // runs start at 3, 17 and 28.
  const int h = int(handle_.size()), v = int(value_.size()), d = int(delta_.size());
  runs.append({h + 1, dimLength(value_)});
  runs.append({h + v + 4, dimLength(delta_)});
  if (mode_ == 1) runs.append({h + v + d + 12, dimLength(duration_)});
  return runs;
}

void VQDragInfoView::layOut(QTextDocument &document) const {
  document.setDefaultFont(readoutFont());
  document.setDocumentMargin(0);
  QTextCursor cursor(&document);
  QTextBlockFormat block;
  block.setAlignment(Qt::AlignRight);
  block.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
  QTextCharFormat white;
  white.setForeground(Qt::white);
  cursor.insertText(text(), white);
  // The block format goes on after the insertion, since each newline has started a block of its
  // own and all of them need it.
  cursor.select(QTextCursor::Document);
  cursor.mergeBlockFormat(block);
  QTextCharFormat grey;
  grey.setForeground(Qt::gray);
  for (const auto &[start, length] : dimRuns()) {
    if (length <= 0) continue;
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(grey);
  }
  document.setTextWidth(-1);
}

namespace {
constexpr double kPadX = 8, kPadY = 6;

// In a fixed-pitch face whose printable ASCII characters share one width, a
// read-out's size depends on where those characters are, not on which they
// are: drag steps change digits and signs alone.
bool asciiSharesOneWidth() {
  static const bool shared = [] {
    const QFont font = readoutFont();
    if (!QFontInfo(font).fixedPitch())
      return false;
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char c = '!'; c <= '~'; ++c)
      if (metrics.horizontalAdvance(QLatin1Char(c)) != width)
        return false;
    return true;
  }();
  return shared;
}

// Turns "In 00:05" into "00 00000"; spaces, newlines and the triangle stay, so a change of digits
// alone keeps the cached size valid.
QString measuredShape(QString text) {
  if (asciiSharesOneWidth())
    for (QChar &c : text)
      if (c > u' ' && c <= u'~')
        c = u'0';
  return text;
}
} // namespace

QSizeF VQDragInfoView::fittingSize() const {
  const QString shown = measuredShape(text());
  if (shown != fittedText_ || fittedText_.isNull()) {
    QTextDocument document;
    layOut(document);
    fittedText_ = shown;
    // The extra 1 holds the outline, half a pixel on each side of the box that paintEvent() insets
    // by 0.5.
    fittedSize_ = document.size() + QSizeF(2 * kPadX + 1, 2 * kPadY + 1);
  }
  return fittedSize_;
}

void VQDragInfoView::paintEvent(QPaintEvent *) {
  QTextDocument document;
  layOut(document);
  const QSizeF size = document.size();

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The width follows the text, while the height follows the widget.
  const QRectF box(0.5, 0.5, size.width() + 2 * kPadX, height() - 1);
  QPainterPath path;
  path.addRoundedRect(box, 8, 8);
  painter.fillPath(path, QColor::fromRgbF(0.15f, 0.15f, 0.15f, 0.85f));
  painter.setPen(QPen(QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.5f), 1));
  painter.drawPath(path);
  painter.translate(kPadX, kPadY);
  document.drawContents(&painter);
}
