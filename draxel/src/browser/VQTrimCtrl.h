#pragma once
// The trim window: one media file in the viewer with play and frame steps,
// and an in/out range to trim it to. Trimming starts by itself a moment after
// the window shows; OK hands the item (in, out and the shown time, seconds)
// to the handler and closes; Cancel ends trimming and leaves the window open,
// to trim again from its action menu ("Trim"). One is open per process:
// opening another closes the old one.
//
// Preparing one (probing the file, placing in, out and the shown time) may
// run on any thread; the window itself is made, titled, shown and closed on
// the GUI thread.

#include "vqbase/vq_library.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;
class VQPlayerBase;
class VQTimeField;
class VQTrimRangeView;
class VQViewerBase;

// What the window trims, in seconds: in is where playback backwards stops,
// out where playback forwards stops, current the shown time.
struct VQTrimItem {
  QUrl url;
  double in = 0, out = 0, current = 0;
};

// The item as prepared off the main thread: the file's asset (null when it
// cannot be read), its length and the frame rate of the steps.
struct VQTrimPreparation {
  VQTrimItem item;
  vq_sptr<zi_asset> asset;
  double duration = 0;
  double frameRate = 30000.0 / 1001.0;
  // Times snap to frames of `timescale` (the asset's "timescale" x 1000);
  // with none they stay the seconds given.
  static VQTrimPreparation prepare(const QUrl &url, double in, double out, double current, double timescale);
  static double onTimescale(double seconds, double timescale);
};

class VQTrimCtrl : public QWidget {
  Q_OBJECT
public:
  explicit VQTrimCtrl(const QUrl &url);
  ~VQTrimCtrl() override;

  // The open window, if any.
  static VQTrimCtrl *current();
  // Closes the open window and makes a new, current one (GUI thread).
  static VQTrimCtrl *open(const QUrl &url);
  static VQTrimCtrl *open(const VQTrimPreparation &prepared);

  const VQTrimItem &item() const { return item_; }
  double duration() const { return duration_; }
  double frameRate() const { return frameRate_; }
  void setRange(double in, double out);
  // Shows the frame at the time.
  void seek(double time);
  void stepFrames(int frames);
  void togglePlayback();
  std::function<void(const VQTrimItem &)> trimHandler;
  // Shows the window; trimming begins 0.25 s later.
  void showWindow(QObject *sender = nullptr);

  // Trimming: the range and OK/Cancel show while it lasts.
  bool canBeginTrimming() const;
  void trim();
  bool isTrimming() const { return trimming_; }
  // OK: refused (false) while not trimming or in is not before out;
  // otherwise hands the item to the handler and closes.
  bool confirm();
  // Cancel: trimming ends, the window stays and nothing is handed over.
  void cancel();

  VQTimeField *inField() const { return inField_; }
  VQTimeField *outField() const { return outField_; }
  // What the window last said about the fields ("" when all is well).
  QString message() const;
  QAction *trimAction() const { return trimAction_; }
  VQTrimRangeView *rangeView() const { return rangeView_; }
  // Null where OpenGL cannot be used.
  VQViewerBase *viewer() const { return viewer_; }

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void buildView();
  void rangeEdited(double in, double out, bool outMoved);
  void showTrimControls(bool show);
  void showPicture(double time);
  // The file's asset: its length, picture size and frames.
  void useAsset(const vq_sptr<zi_asset> &asset);

  VQTrimItem item_;
  vq_sptr<zi_asset> asset_;
  double duration_ = 0, frameRate_ = 30000.0 / 1001.0;
  bool trimming_ = false, probing_ = false;
  // The latest picture asked for; older requests still queued are skipped.
  std::shared_ptr<std::atomic<quint64>> pictureGeneration_ = std::make_shared<std::atomic<quint64>>(0);
  VQViewerBase *viewer_ = nullptr;
  // Where the viewer cannot draw (no OpenGL), the loader's picture instead.
  QLabel *picture_ = nullptr;
  VQPlayerBase *player_ = nullptr;
  VQTrimRangeView *rangeView_ = nullptr;
  VQTimeField *inField_ = nullptr, *outField_ = nullptr;
  QLabel *message_ = nullptr;
  QToolButton *playButton_ = nullptr, *actionButton_ = nullptr;
  QPushButton *okButton_ = nullptr, *cancelButton_ = nullptr;
  QAction *trimAction_ = nullptr;
};

// The range bar: the file's length as a track, in and out as handles, the
// shown time as a line; dragging a handle moves it (never past the other).
class VQTrimRangeView : public QWidget {
  Q_OBJECT
public:
  explicit VQTrimRangeView(QWidget *parent = nullptr);
  void setDuration(double seconds);
  void setRange(double in, double out);
  void setCurrent(double seconds);
  double in() const { return in_; }
  double out() const { return out_; }
  // Seconds at x and x of seconds, in this view.
  double timeAt(double x) const;
  double xOf(double seconds) const;
  QSize sizeHint() const override { return {360, 28}; }

signals:
  // A handle was dragged: the new range and whether out moved.
  void rangeEdited(double in, double out, bool outMoved);
  void scrubbed(double seconds);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

private:
  double duration_ = 0, in_ = 0, out_ = 0, current_ = 0;
  enum class Drag { None, In, Out, Scrub } drag_ = Drag::None;
};
