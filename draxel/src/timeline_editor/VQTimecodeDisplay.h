#pragma once
// The timecode read-out of the project window's centre bar: the current
// timecode with its significant digits bright, the frame-rate label, and one
// update in warning colours after a frame came late in playback. The window
// owns it; the active timeline tab drives it.

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

class VQTimecodeDisplay : public QWidget {
  Q_OBJECT
public:
  enum Flag : quint64 {
    VQshowingTrack = 0x1,
    VQshowingClip = 0x2,
    VQmodeFrames = 0x4,
    VQplaybackDropped = 0x400,
    VQplaybackStopped = 0x800,
    VQplaybackWarn = 0x1000,
    VQdroppedAudio = 0x2000,
    VQdroppedVideo = 0x4000,
    VQhideFPS = 0x8000000000000000ull,
  };
  explicit VQTimecodeDisplay(QWidget *parent = nullptr);

  // A null text is ignored.
  void updateTimecodeLabel(const QString &text);
  void updateFPSLabel(const QString &text);
  QString timecodeText() const { return text_; }
  QString fpsText() const;
  QLabel *timecodeLabel() const { return timecodeLabel_; }
  QLabel *fpsLabel() const { return fpsLabel_; }

  quint64 tcDisplayFlags() const { return flags_; }
  bool flagIsSet(quint64 mask) const { return (flags_ & mask) != 0; }
  static bool theseFlagsAreUsing(quint64 flags, quint64 mask) { return (flags & mask) != 0; }
  // state 0 clears, 1 sets; bits outside the table and other states do nothing.
  void setFlag(quint64 mask, int state);
  QString printFlags() const;
  // The colour of each character of the text as drawn.
  QList<QColor> characterColors() const { return colours_; }

  QColor tcColorNormal, tcColorAlt, tcColorWarning, tcColorWarningAlt;

private:
  void updateAttributedString(const QString &text);
  void parseDigitPair(const QString &pair, int position);
  void colorDigits(int position, int length, const QColor &colour);

  QLabel *timecodeLabel_ = nullptr;
  QLabel *fpsLabel_ = nullptr;
  QString text_;
  QList<QColor> colours_;
  QColor tcTextColor_, tcTextColorAlt_;
  quint64 flags_ = 0;
};
