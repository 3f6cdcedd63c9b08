#pragma once
// The trim window: the frame at the current time, in and out fields, OK and
// Cancel. One is open per process; opening another closes the old one.

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QDoubleSpinBox;
class QLabel;

// What the window trims, in seconds: in is where playback backwards stops,
// out where playback forwards stops, current the shown time.
struct VQTrimItem {
  QUrl url;
  double in = 0, out = 0, current = 0;
};

class VQTrimCtrl : public QWidget {
  Q_OBJECT
public:
  explicit VQTrimCtrl(const QUrl &url);
  ~VQTrimCtrl() override;

  const VQTrimItem &item() const { return item_; }
  void setRange(double in, double out);
  // Shows the frame at time (fetched off the main thread).
  void seek(double time);
  std::function<void(const VQTrimItem &)> trimHandler;
  void showWindow(QObject *sender = nullptr);
  // OK: refused (false) while in is not before out; otherwise hands the item
  // to the handler and closes.
  bool confirm();
  void cancel() { close(); }
  QImage frame() const { return frame_; }
  QDoubleSpinBox *inField() const { return inField_; }
  QDoubleSpinBox *outField() const { return outField_; }

  // The open window, if any.
  static VQTrimCtrl *current();
  // Closes the open window and makes the new one current.
  static VQTrimCtrl *open(const QUrl &url);

signals:
  void frameChanged();

private:
  VQTrimItem item_;
  QImage frame_;
  QLabel *picture_ = nullptr;
  QDoubleSpinBox *inField_ = nullptr, *outField_ = nullptr;
  quint64 seekGeneration_ = 0;
};
