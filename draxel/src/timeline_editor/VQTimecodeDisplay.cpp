/*
 * Shows a timecode as rich text with a colour for each character, next to a frame-rate label. A
 * non-null text first moves the playback flags on one step, which picks the bright and dim
 * colours; the text is then split into digit pairs, its significant digits are brightened, and the
 * HTML is built. Playback flags therefore have to be set before the update that should show them.
 */
#include "timeline_editor/VQTimecodeDisplay.h"

#include "theme/VQStyleSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>

namespace {
// setFlag cuts its mask down to these bits, so a new flag has to be added here before it can be
// set.
constexpr quint64 kKnownFlags = VQTimecodeDisplay::VQshowingTrack | VQTimecodeDisplay::VQshowingClip |
                                VQTimecodeDisplay::VQmodeFrames | VQTimecodeDisplay::VQplaybackDropped |
                                VQTimecodeDisplay::VQplaybackStopped | VQTimecodeDisplay::VQplaybackWarn |
                                VQTimecodeDisplay::VQdroppedAudio | VQTimecodeDisplay::VQdroppedVideo |
                                VQTimecodeDisplay::VQhideFPS;
constexpr quint64 kPlaybackFlags = VQTimecodeDisplay::VQplaybackDropped | VQTimecodeDisplay::VQplaybackStopped |
                                   VQTimecodeDisplay::VQplaybackWarn;
// One count for every read-out of the process: a drop colours one update.
int warningCounter = 0;

// Escaped so that a character such as < is shown and not read as markup by the rich-text label.
QString htmlEscaped(QChar c) { return QString(c).toHtmlEscaped(); }
} // namespace

VQTimecodeDisplay::VQTimecodeDisplay(QWidget *parent) : QWidget(parent) {
  tcColorNormal = VQStyleSheet::fetchNSColor(QStringLiteral("timecodeText"));
  tcColorAlt = VQStyleSheet::fetchNSColor(QStringLiteral("timecodeTextAlt"));
  tcColorWarning = VQStyleSheet::fetchNSColor(QStringLiteral("timecodeTextWarning"));
  tcColorWarningAlt = VQStyleSheet::fetchNSColor(QStringLiteral("timecodeTextWarningAlt"));
  tcTextColor_ = tcColorNormal;
  tcTextColorAlt_ = tcColorAlt;
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  timecodeLabel_ = new QLabel(this);
  timecodeLabel_->setTextFormat(Qt::RichText);
  timecodeLabel_->setAlignment(Qt::AlignCenter);
  QFont font(QStringLiteral("VQTimeCode"));
  font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(timecodeLabel_->font().pointSizeF() * 1.4);
  timecodeLabel_->setFont(font);
  fpsLabel_ = new QLabel(this);
  fpsLabel_->setStyleSheet(QStringLiteral("color: %1").arg(tcTextColorAlt_.name()));
  row->addWidget(timecodeLabel_);
  row->addWidget(fpsLabel_);
  setFlag(VQmodeFrames | VQplaybackDropped | VQplaybackStopped | VQplaybackWarn | VQdroppedAudio | VQdroppedVideo, 0);
  // Makes the first update appear in the warning colours, unless VQplaybackStopped is set before
  // it.
  setFlag(VQplaybackDropped, 1);
}

void VQTimecodeDisplay::setFlag(quint64 mask, int state) {
  mask &= kKnownFlags;
  if (state == 0)
    flags_ &= ~mask;
  else if (state == 1)
    flags_ |= mask;
}

QString VQTimecodeDisplay::printFlags() const {
  static const std::pair<quint64, const char *> names[] = {
      {VQshowingTrack, "VQshowingTrack"},       {VQshowingClip, "VQshowingClip"},
      {VQmodeFrames, "VQmodeFrames"},           {VQhideFPS, "VQhideFPS"},
      {VQplaybackDropped, "VQplaybackDropped"}, {VQplaybackStopped, "VQplaybackStopped"},
      {VQplaybackWarn, "VQplaybackWarn"},       {VQdroppedAudio, "VQdroppedAudio"},
      {VQdroppedVideo, "VQdroppedVideo"}};
  QStringList set;
  for (const auto &[bit, name] : names)
    if (flags_ & bit)
      set << QString::fromLatin1(name);
  // Zero-padded to 16 hex digits: VQplaybackDropped alone prints as 0x0000000000000400.
  const QString line = QStringLiteral("tcDisplayFlags: '%1' ( %2 )")
                           .arg(QStringLiteral("0x%1").arg(flags_, 16, 16, QLatin1Char('0')),
                                set.isEmpty() ? QStringLiteral("<none>") : set.join(QStringLiteral(" | ")));
  qInfo("%s", qPrintable(line));
  return line;
}

void VQTimecodeDisplay::updateFPSLabel(const QString &text) {
  // A null text keeps the present label, while an empty one clears it.
  if (!text.isNull() && fpsLabel_)
    fpsLabel_->setText(text);
}

QString VQTimecodeDisplay::fpsText() const { return fpsLabel_ ? fpsLabel_->text() : QString(); }

void VQTimecodeDisplay::updateTimecodeLabel(const QString &text) {
  if (text.isNull())
    return;
  // Each update starts from the normal colours, so a warning lasts only while the code below picks
  // it again.
  tcTextColor_ = tcColorNormal;
  tcTextColorAlt_ = tcColorAlt;
  // A drop turns into a warning before the warning is tested below, so it colours this same
  // update.
  if (flagIsSet(VQplaybackDropped)) {
    setFlag(VQplaybackDropped, 0);
    setFlag(VQplaybackWarn, 1);
    warningCounter = 0;
  }
  // Tested after the drop, so a stop that arrives together with a drop cancels the warning.
  if (flagIsSet(VQplaybackStopped)) {
    setFlag(kPlaybackFlags, 0);
    warningCounter = 0;
  }
  if (flagIsSet(VQplaybackWarn)) {
    // With the counter at 0 this update is coloured and the counter goes to 1; the next update
    // finds 1, keeps the normal colours and ends the warning.
    if (warningCounter < 1) {
      tcTextColor_ = tcColorWarning;
      tcTextColorAlt_ = tcColorWarningAlt;
      ++warningCounter;
    } else {
      setFlag(VQplaybackDropped | VQplaybackWarn, 0);
      warningCounter = 0;
    }
  }
  updateAttributedString(text);
}

void VQTimecodeDisplay::colorDigits(int position, int length, const QColor &colour) {
  // A range that runs past the end of the text is cut off there.
  for (int i = position; i < position + length && i < colours_.size(); ++i)
    colours_[i] = colour;
}

// Brightens a pair without its leading zero: at position 3, "05" colours only character 4, "12"
// colours 3 and 4, and "00" stays dim.
void VQTimecodeDisplay::parseDigitPair(const QString &pair, int position) {
  if (pair == QLatin1String("00") || pair == QLatin1String("--"))
    return;
  if (pair.startsWith(QLatin1Char('0')))
    colorDigits(position + 1, 1, tcTextColor_);
  else
    colorDigits(position, 2, tcTextColor_);
}

void VQTimecodeDisplay::updateAttributedString(const QString &text) {
  text_ = text;
  // A frame count is bright throughout; a timecode starts dim and has its digits brightened below.
  colours_ = QList<QColor>(text.size(), flagIsSet(VQmodeFrames) ? tcTextColor_ : tcTextColorAlt_);
  if (!flagIsSet(VQmodeFrames)) {
    static const QRegularExpression punctuation(QStringLiteral("[\\p{P}]"));
    const QStringList parts = text.split(punctuation);
    // The fixed positions 0, 3, 6 and 9 fit four two-digit fields with single separators; a text
    // that splits into another number of parts stays dim. The last field is bright even at zero:
    // 00:01:05:00 brightens characters 4, 7, 9 and 10.
    if (parts.size() == 4) {
      parseDigitPair(parts[0], 0);
      parseDigitPair(parts[1], 3);
      parseDigitPair(parts[2], 6);
      colorDigits(9, 2, tcTextColor_);
    }
  }
  QString html;
  for (qsizetype i = 0; i < text.size(); ++i)
    html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colours_[i].name(), htmlEscaped(text[i]));
  timecodeLabel_->setText(html);
}
