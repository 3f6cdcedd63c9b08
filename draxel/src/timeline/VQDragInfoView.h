#pragma once
// The floating read-out of a running edit: operation name and value, the
// change and, in mode 1, the length. The leading insignificant characters of
// each time text are dimmed.

#include <QRectF>
#include <QString>
#include <QWidget>

#include <utility>

class QTextDocument;

class VQDragInfoView : public QWidget {
  Q_OBJECT
public:
  explicit VQDragInfoView(QWidget *parent = nullptr);
  // A read-out placed at the frame (the parent's coordinates, y down).
  static VQDragInfoView *createWithFrame(const QRectF &frame, QWidget *parent = nullptr);

  int mode() const { return mode_; }
  void setMode(int mode) { mode_ = mode; }
  QString handleStr() const { return handle_; }
  void setHandleStr(const QString &text) { handle_ = text; }
  QString valueStr() const { return value_; }
  void setValueStr(const QString &text) { value_ = text; }
  QString deltaStr() const { return delta_; }
  void setDeltaStr(const QString &text) { delta_ = text; }
  QString durationStr() const { return duration_; }
  void setDurationStr(const QString &text) { duration_ = text; }

  // The text drawn, and the dimmed runs within it (start, length).
  QString text() const;
  // The size that shows the whole read-out, margins included.
  QSizeF fittingSize() const;
  QList<std::pair<int, int>> dimRuns() const;
  // Length of the leading part of a time text that is drawn dim.
  static int dimLength(const QString &timeText);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void layOut(QTextDocument &document) const;

private:
  int mode_ = 0;
  QString handle_, value_, delta_, duration_;
  // The last text measured (characters of one width folded together) and
  // its size: drag steps change little else.
  mutable QString fittedText_;
  mutable QSizeF fittedSize_;
};
