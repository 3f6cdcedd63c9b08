/*
 * Turns a file or web address into an engine asset made of a handle, a metadata dictionary and a
 * graph. VQAssetFromURL checks the file, asks the media layer for a description, reduces it to
 * plain facts, fills the gaps, and then builds the metadata and the graph from the same
 * description. A refused address gives null and a short reason. Web addresses, and files of other
 * kinds that the layer cannot describe, become external assets one frame long. VQStubAssetFromURL
 * makes a placeholder from the address alone, without opening the file.
 */
#include "library/VQMediaAssets.h"

#include "library/VQEngineDictBuilder.h"
#include "library/VQLevelDefaults.h"
#include "library/VQTagNode.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"
#include "vqtimeline/vq_asset_loader.h"

#include <QFileInfo>
#include <QLocale>
#include <QtDebug>

#include <array>
#include <cmath>

namespace {
// About 29.97 frames per second. It stands in for media without a rate and sets the length of
// external assets.
constexpr double kDefaultFrameRate = 30000.0 / 1001.0;

// The locale is fixed so that dates stored in metadata read the same whatever the system language.
QString formatDate(const QDateTime &date) {
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return english.toString(date, QStringLiteral("ddd d MMM yyyy, HH:mm:ss t"));
}

// Two elements of a vector value converted to T; zeros when absent.
template <class T> std::array<T, 2> pairOf(const vq_sptr<zi_dict> &dict, const vq_sptr<zi_string> &key) {
  std::array<T, 2> out{};
  if (auto value = vq_query<zi_value>(dict->_value_for_key(key)))
    zi_value::copy_values(value.get(), vq_type_of<T>::value, 0, out.data(), 2);
  return out;
}
} // namespace

// There are two sets of fallbacks. Without a description the type is "video" and the rate is
// `defaultFps`. With one, `defaultFps` is not used: a missing rate gives 0, a missing type gives
// null, and a missing range or size gives zeros, which the caller must handle.
VQMediaFacts VQMediaFactsOf(const vq_sptr<zi_dict> &description, double defaultFps) {
  VQMediaFacts facts{.fps = defaultFps, .type = zi_string::create("video")};
  if (!description) return facts;
  const auto range = pairOf<double>(description, MediaTimeRangeKey());
  facts.start = range[0];
  facts.end = range[1];
  const auto size = pairOf<uint32_t>(description, MediaVideoDimensionsKey());
  facts.width = size[0];
  facts.height = size[1];
  facts.type = vq_query<zi_string>(description->_value_for_key(MediaTypesKey()));
  const auto rate = vq_query<zi_value>(description->_value_for_key(MediaVideoTimeScaleKey()));
  facts.fps = rate ? rate->element_as<double>(0) : 0.0;
  return facts;
}

QString VQDateString(const QDateTime &date) { return date.isValid() ? formatDate(date) : QString(); }

QString VQCurrentDateString() { return formatDate(QDateTime::currentDateTime()); }

QString VQByteCountString(qint64 bytes) {
  if (bytes == 0) return QStringLiteral("Zero KB");
  if (bytes == 1) return QStringLiteral("1 byte");
  if (bytes < 1000) return QStringLiteral("%1 bytes").arg(bytes);
  static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  static const int decimals[] = {0, 1, 2, 2, 2, 2};
  double value = double(bytes) / 1000.0;
  int unit = 0;
  // Move up a unit when rounding would show 1000 of this one.
  while (unit < 5 && std::round(value * std::pow(10, decimals[unit])) / std::pow(10, decimals[unit]) >= 1000.0) {
    value /= 1000.0;
    ++unit;
  }
  // QString::number is C-locale; drop trailing zeros as the formatter does.
  QString digits = QString::number(value, 'f', decimals[unit]);
  // Only digits after a decimal point may be trimmed; without this test "500" KB would shrink to
  // "5".
  if (digits.contains(QLatin1Char('.'))) {
    while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    if (digits.endsWith(QLatin1Char('.'))) digits.chop(1);
  }
  return digits + QLatin1Char(' ') + QLatin1String(units[unit]);
}

// The three keys are present from the start, so a web address or a missing file gives empty texts,
// not missing entries. A file system that records no creation time leaves that text empty as well.
QVariantMap VQFileInfo(const QUrl &url) {
  QVariantMap info{{"file-size", QString()}, {"file-created", QString()}, {"file-modified", QString()}};
  // Only local files: a web address's path names no file of ours.
  if (!url.isLocalFile()) return info;
  const QFileInfo file(url.toLocalFile());
  if (!file.exists()) return info;
  info["file-size"] = VQByteCountString(file.size());
  info["file-created"] = VQDateString(file.birthTime());
  info["file-modified"] = VQDateString(file.lastModified());
  return info;
}

// The form the media layer and QFileInfo read: a plain, unencoded path for local files.
QString VQMediaPathText(const QUrl &url) {
  return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
}

QString VQURLText(const QUrl &url) {
  return url.isLocalFile() ? QUrl::fromLocalFile(url.toLocalFile()).toString(QUrl::FullyEncoded)
                           : url.toString(QUrl::FullyEncoded);
}

QString VQColorSpaceName(const vq_sptr<zi_dict> &description) {
  // No platform colour spaces here: a profile is named by being one of the
  // engine's built-ins, compared by identity.
  static const std::array<zi_icc_profile *, 7> builtins = [] {
    std::array<zi_icc_profile *, 7> list{};
    // Built-in ids start at 1, so entry i holds profile i + 1. The names below must stay in the
    // same order.
    for (int i = 0; i < 7; ++i) list[size_t(i)] = vq_icc_profile_builtin(i + 1);
    return list;
  }();
  static const char *const names[] = {"Rec. ITU-R BT.709", "Rec. ITU-R BT.709 Linear", "sRGB",
                                      "Rec. ITU-R BT.2020", "ACES CG Linear", "Adobe RGB (1998)",
                                      "DCI P3"};
  const vq_sptr<zi_object> profile = description ? description->_value_for_key(MediaVideoProfileKey()) : nullptr;
  if (!profile) return QStringLiteral("unknown");
  for (size_t i = 0; i < builtins.size(); ++i)
    if (builtins[i] && static_cast<zi_object *>(builtins[i]) == profile.get()) return QString::fromLatin1(names[i]);
  return QStringLiteral("unknown");
}

// Picture types match anywhere in the text and are tested first, so media with both picture and
// sound gets the picture graph. "audio" must match exactly. A missing description, another type or
// a failed creation ends at the default graph.
vq_sptr<zi_graph> VQMediaGraphForType(const vq_sptr<zi_string> &type, const vq_sptr<zi_dict> &description) {
  vq_sptr<zi_graph> graph;
  if (type && description) {
    const QString text = VQQString(type);
    if (text.contains(QLatin1String("video")) || text.contains(QLatin1String("image")))
      graph = zi_asset_loader::create_wgraph(description);
    else if (text == QLatin1String("audio"))
      graph = zi_asset_loader::create_audio_graph(description);
  }
  return graph ? graph : zi_asset_loader::default_graph();
}

namespace {
// Why a local file the media layer could not describe is no asset; empty
// when it is simply a document of another kind, kept as an external asset.
QString undescribedFileReason(const QUrl &url, const QString &path) {
  // Still needed after the caller's own check, which lets a missing path with "[" through so that
  // the media layer can look for the sequence.
  if (!QFileInfo::exists(path)) return QStringLiteral("file not found");
  if (VQIsMediaURL(url)) return QStringLiteral("no picture or sound stream");
  return {};
}
// Why a still that probes cannot be shown: its picture is read once here, so
// damaged image data fails the import with the reader's words rather than
// making a blank asset. Empty when the picture decodes.
QString stillDecodeFailure(const QString &path) {
  const vq_sptr<zi_pbo> frame = vq_pbo_load_frame(VQEngineString(path), 0.0);
  if (!frame || frame->_buffer().data)
    return {};
  // Prefers the reader's own error text and falls back to a general one when the frame carries
  // none.
  const vq_sptr<zi_dict> info = frame->_info();
  const vq_sptr<zi_string> error = info ? vq_query<zi_string>(info->_value_for_key(MediaErrorKey())) : nullptr;
  return error ? VQQString(error) : QStringLiteral("the image data could not be read");
}
} // namespace

// `reason` may be null and is written only when null is returned, so it says nothing after a
// success.
vq_sptr<zi_asset> VQAssetFromURL(const QUrl &url, QString *reason) {
  const bool isFile = url.isLocalFile();
  const QString path = VQMediaPathText(url);
  const QString urlText = VQURLText(url);
  const QVariantMap fileInfo = VQFileInfo(url);

  vq_sptr<zi_string> name;
  vq_sptr<zi_dict> description;
  // A missing, empty or unreadable file is not worth asking the media layer
  // about. (A frame sequence's path names no one file: the layer finds it.)
  if (const QFileInfo file(path); isFile) {
    const bool sequence = path.contains(QLatin1Char('['));
    // The order matters: a sequence path that names no single file must stop at the first test,
    // since it would also fail the readable one. The size test is limited to plain files.
    const QString why = !file.exists() ? (sequence ? QString() : QStringLiteral("file not found"))
                        : !file.isReadable()                 ? QStringLiteral("not readable")
                        : file.isFile() && file.size() == 0 ? QStringLiteral("empty file")
                                                            : QString();
    if (!why.isEmpty()) {
      if (reason) *reason = why;
      return nullptr;
    }
  }
  // Web addresses never reach the media layer: media is read from files only.
  if (isFile) {
    if (vq_sptr<zi_media> media = vq_media_info_create(VQEngineString(path))) {
      name = media->_name();
      description = media->_info();
    }
  }

  // Bound by position, so these names must follow the field order of VQMediaFacts. They are
  // copies, and several are changed below.
  auto [start, end, fps, width, height, type] = VQMediaFactsOf(description, kDefaultFrameRate);
  QString colorSpace = QStringLiteral("unknown");
  if (description) {
    // Sound and stills have no frame rate of their own.
    if (fps == 0)
      fps = kDefaultFrameRate;
    colorSpace = VQColorSpaceName(description);
  }
  // The address overrules the probed type, and must do so before the still check and the choice of
  // graph, which both read it.
  if (VQIsAudioURL(url)) type = zi_string::create("audio");
  if (description && isFile && type && VQQString(type) == QLatin1String("image") && !path.contains(QLatin1Char('['))) {
    if (const QString why = stillDecodeFailure(path); !why.isEmpty()) {
      if (reason) *reason = why;
      return nullptr;
    }
  }
  // No description means a web address or a file the layer could not read. Local files that should
  // have been media are refused, and the rest get an external type, replacing any "audio" set
  // above.
  if (!description) {
    if (isFile) {
      if (const QString why = undescribedFileReason(url, path); !why.isEmpty()) {
        if (reason) *reason = why;
        return nullptr;
      }
      type = zi_string::create("external");
      qWarning().noquote() << QStringLiteral("importing external file type:%1 @ %2")
                                  .arg(QFileInfo(path).suffix(), path);
    } else {
      type = zi_string::create("external-url");
      name = VQEngineString(url.host().remove(QStringLiteral("www.")));
      qWarning().noquote() << QStringLiteral("importing external URL: %1").arg(urlText);
    }
    // The rate is still the default here, so the asset lasts one frame: 1001 / 30000, about 0.033
    // seconds.
    end = 1.0 / fps;
  }
  // Written as a negated "greater than" so that a NaN time is refused too. A description without a
  // time range gives 0 and 0 and also ends here.
  if (!(end > start)) {
    if (reason) *reason = QStringLiteral("no picture or sound stream");
    return nullptr;
  }

  VQEngineDictBuilder meta;
  meta.set("name", name ? name : zi_string::create(""))
      .f64("start", start)
      .f64("end", end)
      .f64("file-duration", end - start)
      .text("file-size", fileInfo.value("file-size").toString())
      .text("file-created", fileInfo.value("file-created").toString())
      .text("file-modified", fileInfo.value("file-modified").toString())
      .f64("timescale", fps)
      .f64("scrub-time", 0.0);
  VQDefaultClipState(meta)
      .text("url", urlText)
      .text("level", "Clip")
      .text("version", "001")
      .text("used", "0")
      .u32("width", width)
      .u32("height", height)
      .set("type", type)
      .text("color-space", colorSpace)
      .text("notes", "")
      .i32("status", 0)
      .set("media-info", description);

  const vq_sptr<zi_handle> handle = zi_handle::create(name);
  vq_sptr<zi_instance> object = VQMediaGraphForType(type, description);
  // VQMediaGraphForType already falls back to the default graph, so this is reached only if that
  // one is null as well.
  if (!object) object = zi_asset_loader::create(description);
  return zi_asset::create(handle, meta.dict(), object);
}

// Only the address text is used, so the file need not exist: "a.b.mov" is named "a.b". Status is 1
// here, where a fully read asset has 0, and the graph's output is a constant 0.0.
vq_sptr<zi_asset> VQStubAssetFromURL(const QUrl &url) {
  const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).completeBaseName() : url.host();
  VQEngineDictBuilder meta;
  meta.text("name", name).text("url", VQURLText(url)).i32("status", 1).text("type", "");
  const vq_sptr<zi_vpin> out = zi_vpin::create(zi_string::create("out"), VQF64(0.0));
  const vq_sptr<zi_graph> graph =
      zi_graph::create(vq_dict_of({{zi_graph::kOutputKey(), out}}));
  return zi_asset::create(zi_handle::create(VQEngineString(name)), meta.dict(), graph);
}

// Adds the entries to a copy with the same handle and object. Each value is stored as text, so the
// number 5 becomes "5". A null map returns the asset itself, while an empty one still makes a
// copy.
vq_sptr<zi_asset> VQAssetWithStringMeta(const vq_sptr<zi_asset> &asset, const QVariantMap *strings) {
  if (!strings || !asset) return asset;
  vq_sptr<zi_dict> meta = asset->_meta();
  for (auto it = strings->constBegin(); it != strings->constEnd(); ++it) {
    const vq_sptr<zi_dict> entry = VQEngineDictBuilder().text(it.key().toUtf8().constData(), it.value().toString()).dict();
    // An asset may start without metadata; its first entry then becomes the dictionary that later
    // ones merge into.
    meta = meta ? meta->_merge(entry) : entry;
  }
  return zi_asset::create(asset->_handle(), meta, asset->_object());
}
