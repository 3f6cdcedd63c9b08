// The "Source File" group: facts about the media file behind an asset, from
// its metadata and the media description its import stored.

#include "inspector/VQInfoBuilders.h"
#include "inspector/VQMediatorReaders.h"

#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQImportFailure.h"
#include "library/VQValueConversion.h"
#include "theme/VQStringAdditions.h"

#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"

#include <QFileInfo>
#include <QUrl>

#include <cmath>

namespace {
// The order here is the order of the rows. Some entries are metadata keys and others name computed
// rows; mediaInfoParams compares the same spellings, and a key without a branch there shows its
// raw metadata under its own name.
const QStringList kGeneralKeys{"url", "Container", "file-size", "file-duration", "file-created", "file-modified",
                               "Separator"};
const QStringList kVideoKeys{"Video Encoding", "Resolution", "Aspect Ratio", "Frame Rate",
                             "Color Space",    "Chroma",     "Channels",     "Bit Depth"};
const QStringList kAudioKeys{"Audio Encoding", "Audio Channels", "Sample Rate", "Audio Bit Depth"};
// Replaces the general list for images instead of extending it, which leaves out the duration.
const QStringList kImageKeys{"url",        "Container",    "file-size",   "file-created", "file-modified", "Separator",
                             "Resolution", "Aspect Ratio", "Color Space", "Channels",     "Bit Depth"};

// Image is tested first and wins over the other two. A type that contains both "video" and "audio"
// gets the general keys, the video keys, a second separator and then the audio keys; a type with
// none of these words gets just the general keys.
QStringList keysForType(const QString &type) {
  if (type.contains(QLatin1String("image")))
    return kImageKeys;
  QStringList keys = kGeneralKeys;
  const bool video = type.contains(QLatin1String("video")), audio = type.contains(QLatin1String("audio"));
  if (video)
    keys << kVideoKeys;
  if (video && audio)
    keys << QStringLiteral("Separator");
  if (audio)
    keys << kAudioKeys;
  return keys;
}

// One entry of the media description, invalid when absent.
QVariant described(const QVariantMap &description, const vq_sptr<zi_string> &key) {
  return description.value(VQQString(key));
}

// Joins the upper-case file suffix and a word for the type, so clip.mov of a video type reads
// "QuickTime movie". Video is tested before audio, so a file with both is called a movie.
QString container(const QVariantMap &m, const QString &type) {
  QString kind = QFileInfo(QUrl(m.value(QStringLiteral("url")).toString()).path()).suffix().toUpper();
  if (kind == QLatin1String("MOV"))
    kind = QStringLiteral("QuickTime");
  if (type.contains(QLatin1String("image")))
    return kind + QStringLiteral(" image");
  if (type.contains(QLatin1String("video")))
    return kind + QStringLiteral(" movie");
  if (type.contains(QLatin1String("audio")))
    return kind + QStringLiteral(" audio");
  return kind;
}

// Formats by the display unit: 2.5 seconds at 24 fps is "60 frames" or "2.5000 sec", and any other
// unit gives a timecode. Missing metadata arrives as an empty text, which converts to 0 seconds.
QString fileDuration(const QVariant &raw, double fps) {
  const double seconds = raw.toDouble();
  const QString unit = timeDisplayUnit().toString();
  if (unit == QLatin1String("Frames"))
    return QString::asprintf("%ld frames", long(std::nearbyint(seconds * fps)));
  if (unit == QLatin1String("Seconds"))
    return QString::asprintf("%.4f sec", seconds);
  return VQAdditions::timecodeWithTimeInSeconds(seconds, fps);
}

QString resolution(const QVariantMap &m) {
  const QVariant w = m.value(QStringLiteral("width")), h = m.value(QStringLiteral("height"));
  const QString label = VQAdditions::videoResolutionWithSize(quint32(w.toInt()), quint32(h.toInt()));
  // A label that starts with "Custom" is shown as it is; others get the size appended, such as " -
  // 1920 x 1080".
  if (label.startsWith(QLatin1String("Custom")))
    return label;
  return QStringLiteral("%1 - %2 x %3").arg(label, w.toString(), h.toString());
}

QString aspectRatio(const QVariantMap &m) {
  const double w = m.value(QStringLiteral("width")).toDouble(), h = m.value(QStringLiteral("height")).toDouble();
  // A missing width or height converts to 0 and ends here, before the division.
  if (w == 0 || h == 0)
    return QStringLiteral("n/a");
  const double r = w / h;
  // Exact comparison works because equal ratios round to the same double: 1920 / 1080 equals 16.0
  // / 9.0. Near misses get the number instead, so 2560 x 1080 reads "2.37" and not "21:9".
  if (r == 16.0 / 9.0)
    return QStringLiteral("16:9");
  if (r == 4.0 / 3.0)
    return QStringLiteral("4:3");
  if (r == 7.0 / 3.0)
    return QStringLiteral("21:9");
  if (r == 2.0)
    return QStringLiteral("2:1");
  return QString::asprintf("%.2f", r);
}

// The lookup function is called only for a code that is present, so the three rows that use this
// show "n/a" for an absent one.
QString codecName(const QVariant &code, QString (*name)(const QString &)) {
  return code.isValid() ? name(code.toString()) : QStringLiteral("n/a");
}

QString videoChannels(const QVariant &components) {
  if (!components.isValid())
    return QStringLiteral("n/a");
  const int n = components.toInt();
  if (n == 3)
    return QStringLiteral("RGB");
  if (n == 4)
    return QStringLiteral("RGBA");
  if (n > 4)
    return QStringLiteral("RGBA+");
  // Reached for counts below 3, which are shown as plain numbers.
  return QString::asprintf("%d", n);
}

QString audioChannels(const QVariant &components) {
  if (!components.isValid())
    return QStringLiteral("n/a");
  switch (const int n = components.toInt()) {
  case 1:
    return QStringLiteral("Mono");
  case 2:
    return QStringLiteral("Stereo");
  case 6: // 5.1 is six channels: five full range and the low-frequency one
    return QStringLiteral("Surround 5.1");
  default:
    return QString::asprintf("%d", n);
  }
}

// A present value keeps its own type; only an absent one turns into text.
QVariant orNotAvailable(const QVariant &value) { return value.isValid() ? value : QVariant(QStringLiteral("n/a")); }
} // namespace

// Returns the group's heading, then the import error if there is one, then a row for each key of
// the type. Without an asset the list is empty, heading included. The rows name asset->name as
// their parent, the same string the heading is given, so the two have to stay equal.
VQParamList mediaInfoParams(const std::shared_ptr<VQAsset> &asset, const QVariantMap &context) {
  if (!asset)
    return {};
  const QVariantMap m = asset->metadata();
  const QString type = m.value(QStringLiteral("type")).toString();
  // When no description was stored this is an empty map, and the rows read from it show "n/a".
  const QVariantMap description = m.value(VQQString(zi_asset_loader::kMediaInfoKey())).toMap();
  // A file's own rate, else the selection's (the project's in the library).
  const double fps = asset->fps > 0 && std::isfinite(asset->fps) ? asset->fps : contextFrameRate(context);

  VQParamList list{tabGroupParam(QStringLiteral("Source File"), asset->name)};
  if (const QString why = VQImportErrorOf(asset); !why.isEmpty()) {
    VQParamPtr failure = VQParam::paramWithName(QStringLiteral("import-error"), why);
    failure->set(VQParamKey::uiName, QStringLiteral("Import Failed"));
    failure->setParentName(asset->name);
    list.append(failure);
  }
  for (const QString &key : keysForType(type)) {
    const QVariant stored = m.value(key);
    // A missing entry becomes a text value, so its row stays in the list.
    const QVariant raw = stored.isValid() ? stored : QVariant(QString(QLatin1String("")));
    QVariant value = raw;
    // Left empty, the parameter gets no uiName and has just its key as a name.
    QString uiName;
    if (key == QLatin1String("url")) {
      uiName = QStringLiteral("Location");
    } else if (key == QLatin1String("Container")) {
      value = container(m, type);
      uiName = QStringLiteral("Kind");
    } else if (key == QLatin1String("file-size")) {
      uiName = QStringLiteral("File Size");
    } else if (key == QLatin1String("file-duration")) {
      value = fileDuration(raw, fps);
      uiName = QStringLiteral("Duration");
    } else if (key == QLatin1String("file-created")) {
      uiName = QStringLiteral("Created");
    } else if (key == QLatin1String("file-modified")) {
      uiName = QStringLiteral("Modified");
    } else if (key == QLatin1String("Separator")) {
      value = QString(QLatin1String(""));
    } else if (key == QLatin1String("Video Encoding")) {
      value = codecName(described(description, MediaVideoCodecKey()), &VQAdditions::videoCodecWithCode);
    } else if (key == QLatin1String("Resolution")) {
      value = resolution(m);
    } else if (key == QLatin1String("Aspect Ratio")) {
      value = aspectRatio(m);
    } else if (key == QLatin1String("Frame Rate")) {
      // Four significant digits: 23.976 reads "23.98 fps" and 24 reads "24 fps".
      value = QString::asprintf("%.4g fps", fps);
    } else if (key == QLatin1String("Color Space")) {
      const QVariant space = m.value(QStringLiteral("color-space"));
      value = space.isValid() ? space : QVariant(QStringLiteral("unknown"));
    } else if (key == QLatin1String("Chroma")) {
      // Chroma is derived from the same codec code as Video Encoding, not from an entry of its
      // own.
      value = codecName(described(description, MediaVideoCodecKey()), &VQAdditions::videoChromaWithCode);
    } else if (key == QLatin1String("Channels")) {
      value = videoChannels(described(description, MediaVideoComponentsKey()));
    } else if (key == QLatin1String("Bit Depth")) {
      value = orNotAvailable(described(description, MediaVideoBitsPerComponentKey()));
    } else if (key == QLatin1String("Audio Encoding")) {
      value = codecName(described(description, MediaAudioCodecKey()), &VQAdditions::audioCodecWithCode);
    } else if (key == QLatin1String("Audio Channels")) {
      value = audioChannels(described(description, MediaAudioComponentsKey()));
      // The key differs from the video row's "Channels" so that the branches can tell them apart,
      // while both show the same label. Bit Depth works the same way.
      uiName = QStringLiteral("Channels");
    } else if (key == QLatin1String("Sample Rate")) {
      const QVariant rate = described(description, MediaAudioTimeScaleKey());
      // The stored rate is divided by 1000, so 44100 reads "44.1 KHz" and 48000 reads "48 KHz".
      value = rate.isValid() ? QString::asprintf("%.4g KHz", rate.toInt() / 1000.0) : QStringLiteral("n/a");
    } else if (key == QLatin1String("Audio Bit Depth")) {
      value = orNotAvailable(described(description, MediaAudioBitsPerComponentKey()));
      uiName = QStringLiteral("Bit Depth");
    }
    // A file with video and audio yields two parameters named "Separator", so names are not unique
    // within the list.
    VQParamPtr param = VQParam::paramWithName(key, value);
    if (!uiName.isEmpty())
      param->set(VQParamKey::uiName, uiName);
    if (key == QLatin1String("url"))
      param->set(VQParamKey::editable, editableForLocks(m, context));
    // Set on every row, separators included, to place it under the heading.
    param->setParentName(asset->name);
    list.append(param);
  }
  return list;
}
