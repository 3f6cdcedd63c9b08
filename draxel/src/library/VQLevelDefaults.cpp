/*
 * Builds the starting metadata for assets made by the program and wraps it into new assets. A
 * level name selects one of the metadata functions, which fills a local dictionary builder, partly
 * through helpers for shared keys, and turns it into an engine dictionary at the end. Times and
 * volume are stored as float64 values and sizes as uint32, while flags, ratings and versions are
 * texts. Nothing is remembered between calls; the date and user name are looked up when the
 * metadata is made.
 */
#include "library/VQLevelDefaults.h"

#include "library/VQEngineDictBuilder.h"
#include "library/VQMediaAssets.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_keyframe.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {
// The keys every short clip kind (arc, text, transition) shares.
VQEngineDictBuilder &timedClip(VQEngineDictBuilder &meta, const QString &name, const char *level, double d) {
  // The length goes into both end and file-duration, so a new clip is untrimmed: for d = 10 it
  // starts at 0, ends at 10 and has a file-duration of 10.
  return meta.text("name", name)
      .f64("start", 0.0)
      .f64("end", d)
      .f64("file-duration", d)
      .set("tags", zi_array::create())
      .text("level", level)
      .text("version", "1")
      .text("used", "0")
      .text("notes", "");
}

// Builds the "Intensity" curve of an arc clip. Key times are fractions of the length, so d = 10
// puts keys at 0, 3.33, 6.66 and 10 with values 0, 50, 100 and 0. The notes name the four story
// phases.
vq_sptr<zi_animpin> storyArc(double d) {
  struct Key {
    double time, value;
    const char *notes;
  };
  const Key keys[] = {{0.0, 0.0, "SETUP"}, {0.333 * d, 50.0, "CONFLICT"}, {0.666 * d, 100.0, "CLIMAX"}, {d, 0.0, "RESOLUTION"}};
  std::vector<vq_sptr<zi_object>> frames;
  for (const Key &key : keys)
    frames.push_back(zi_keyframe::create(key.time, VQF64(key.value), vq_interpolation(1), zi_string::create(key.notes)));
  return zi_animpin::create(zi_string::create("Intensity"), vq_array_from(frames), vq_value_of<int>({0, 100}));
}
} // namespace

// Adds to the builder it is given and returns that same builder, so the caller can go on chaining
// keys.
VQEngineDictBuilder &VQDefaultClipState(VQEngineDictBuilder &meta) {
  return meta
      .set("tags", zi_array::create())
      .text("rating", "0")
      .text("enabled", "1")
      .text("muted", "0")
      .text("locked", "0")
      .text("omitted", "0")
      .f64("volume", 0.0);
}

QString VQUserFullName() {
  const uid_t uid = getuid();
  // getpwuid_r puts the strings that entry points to in this buffer, so it must live until they
  // are copied into a QString. If it were too small the call would fail and the USER variable
  // would be used.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd *found = nullptr;
  // A return of 0 alone is not enough: for an unknown uid the call also returns 0 and leaves found
  // null.
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    // The gecos field's first comma-separated part is the full name.
    const QString gecos = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "").section(QLatin1Char(','), 0, 0);
    // A gecos of "Name,Room,Phone" gives "Name"; an empty or blank first part falls through to the
    // login name.
    if (!gecos.trimmed().isEmpty()) return gecos.trimmed();
    if (found->pw_name) return QString::fromLocal8Bit(found->pw_name);
  }
  return qEnvironmentVariable("USER");
}

vq_sptr<zi_dict> VQDefaultProjectMeta(const QString &name) {
  VQEngineDictBuilder meta;
  meta.text("name", name)
      .f64("start", 0.0)
      .f64("end", 0.0)
      .f64("file-duration", 0.0)
      .text("file-size", "")
      .text("file-created", "")
      .text("file-modified", "")
      .f64("timescale", 0.0);
  // The state keys and those chained after them land in meta itself, so the returned reference can
  // be dropped and the dictionary taken from meta.
  VQDefaultClipState(meta)
      .text("url", "")
      .text("level", "Project")
      .text("version", "1")
      .text("used", "0")
      .u32("width", 0)
      .u32("height", 0)
      .text("type", "")
      .text("date-created", VQCurrentDateString())
      .text("creator", VQUserFullName())
      .text("genre", "Comedy")
      .text("logline", "")
      .text("synopsis", "")
      .text("notes", "");
  return meta.dict();
}

vq_sptr<zi_dict> VQDefaultArcMeta(const QString &name, double duration) {
  VQEngineDictBuilder meta;
  // The curve is built from the same duration as the clip, so its last key falls on the clip's
  // end.
  timedClip(meta, name, "ArcClip", duration)
      .text("type", "arc")
      .text("arc-conflict", "")
      .text("arc-goal", "")
      .text("arc-barrier", "")
      .set("story-arc", storyArc(duration));
  return meta.dict();
}

namespace {
// Text and transition clips are made, not imported: no media, no rate.
vq_sptr<zi_dict> madeClipMeta(const QString &name, const char *level, const char *type, double duration) {
  VQEngineDictBuilder meta;
  // Tags come from timedClip, and rating, enabled and locked are added here. VQDefaultClipState is
  // not used, so these clips have no muted, omitted or volume key.
  timedClip(meta, name, level, duration)
      .f64("timescale", 0.0)
      .text("rating", "0")
      .text("enabled", "1")
      .text("locked", "0")
      .text("type", type);
  return meta.dict();
}
} // namespace

vq_sptr<zi_dict> VQDefaultTextClipMeta(const QString &name, double duration) {
  return madeClipMeta(name, "TextClip", "text", duration);
}

vq_sptr<zi_dict> VQDefaultTransitionClipMeta(const QString &name, double duration) {
  return madeClipMeta(name, "TransitionClip", "transition", duration);
}

vq_sptr<zi_dict> VQDefaultClipMeta(const QString &name, const QString &level) {
  // Both stay empty for levels other than "Clip" and "AudioClip". A "Clip" named "Shot 1" gets a
  // placeholder path ending in "Shot 1.mov" and the type "video,audio".
  QString url, type;
  // The name goes in as it is: a blank stays a blank.
  if (level == QLatin1String("Clip")) {
    url = QStringLiteral("file:///path/to/%1.mov").arg(name);
    type = QStringLiteral("video,audio");
  } else if (level == QLatin1String("AudioClip")) {
    url = QStringLiteral("file:///path/to/%1.wav").arg(name);
    type = QStringLiteral("audio");
  }
  VQEngineDictBuilder meta;
  meta.text("name", name)
      .f64("start", 0.0)
      .f64("end", 0.0)
      .f64("file-duration", 0.0)
      .f64("timescale", 0.0);
  VQDefaultClipState(meta)
      .text("url", url)
      .text("level", level)
      .text("version", "001")
      .text("used", "0")
      .u32("width", 0)
      .u32("height", 0)
      .text("type", type)
      .text("date-created", VQCurrentDateString())
      .text("notes", "");
  return meta.dict();
}

vq_sptr<zi_asset> VQCreateAssetWithLevel(const QString &name, const QString &level,
                                         const vq_sptr<zi_instance> &object) {
  // The lengths are fixed here: 10 for arcs and texts, 1 for transitions. A level not named below
  // goes to VQDefaultClipMeta, which stores it unchanged as the asset's level.
  vq_sptr<zi_dict> meta;
  if (level == QLatin1String("Project"))
    meta = VQDefaultProjectMeta(name);
  else if (level == QLatin1String("ArcClip"))
    meta = VQDefaultArcMeta(name, 10.0);
  else if (level == QLatin1String("TextClip"))
    meta = VQDefaultTextClipMeta(name, 10.0);
  else if (level == QLatin1String("TransitionClip"))
    meta = VQDefaultTransitionClipMeta(name, 1.0);
  else
    meta = VQDefaultClipMeta(name, level);
  return zi_asset::create(zi_handle::create(VQEngineString(name)), meta, object);
}

vq_sptr<zi_asset> VQCreateArcAsset(const QString &name, const vq_sptr<zi_instance> &object, double duration) {
  // Takes the caller's duration, where VQCreateAssetWithLevel would always make the arc 10 long.
  return zi_asset::create(zi_handle::create(VQEngineString(name)), VQDefaultArcMeta(name, duration), object);
}
