/*
 * Wraps an engine asset and serves its data in three ways. The constructor copies the common
 * fields once, the converted metadata is cached in meta_, and the type tests read the engine each
 * time, so the three can disagree after the engine's metadata changes. updateMetadataWithStory()
 * renews the cache and adds the automatic tags, but leaves the copied fields alone. Kind, icon
 * name, level, path and tag list all come from the cache.
 */
#include "library/VQAsset.h"

#include "library/VQEngineBridge.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "story/VQStory.h"
#include "theme/VQImageAdditions.h"

#include "vqbase/vq_graph.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_group.h"

#include <QtDebug>

namespace {
// Null when the asset or its metadata is missing.
vq_sptr<zi_object> metaValue(const vq_sptr<zi_asset> &asset, const char *key) {
  if (!asset) return {};
  vq_sptr<zi_dict> meta = asset->_meta();
  return meta ? meta->_value_for_key(zi_string::create(key)) : vq_sptr<zi_object>();
}
} // namespace

// A snapshot: later changes in the engine do not reach these fields. Without metadata they keep
// their zero and empty defaults. The duration is derived, so start 2 and end 7 give 5.
VQAsset::VQAsset(const vq_sptr<zi_asset> &asset) : VQObject(vq_sptr<zi_object>(asset)) {
  if (!asset || !asset->_meta()) return;
  start = VQNumberFromEngine(metaValue(asset, "start"));
  end = VQNumberFromEngine(metaValue(asset, "end"));
  fps = VQNumberFromEngine(metaValue(asset, "timescale"));
  width = qint32(VQNumberFromEngine(metaValue(asset, "width")));
  height = qint32(VQNumberFromEngine(metaValue(asset, "height")));
  status = qint32(VQNumberFromEngine(metaValue(asset, "status")));
  type = engineText("type");
  name = engineText("name");
  const QString urlText = engineText("url");
  if (!urlText.isEmpty()) url = QUrl(urlText);
  duration = end - start;
}

std::shared_ptr<VQAsset> VQAsset::assetWithAsset(const vq_sptr<zi_asset> &asset) {
  return std::make_shared<VQAsset>(asset);
}

// Does not return null: an object that is no zi_asset gives a VQAsset around a null asset, with
// default fields. Callers must test asset(), not the pointer.
std::shared_ptr<VQAsset> VQAsset::fromObject(const vq_sptr<zi_object> &object) {
  return assetWithAsset(vq_query<zi_asset>(object));
}

QString VQAsset::engineText(const char *key) const {
  return VQQString(vq_query<zi_string>(metaValue(asset(), key)));
}

vq_sptr<zi_handle> VQAsset::handle() const {
  auto a = asset();
  return a ? a->_handle() : vq_sptr<zi_handle>();
}

std::shared_ptr<VQObject> VQAsset::pinObj() const {
  auto a = asset();
  if (!a) return nullptr;
  auto pin = vq_query<zi_pin>(a->_object());
  return pin ? VQObject::newWithObject(vq_sptr<zi_object>(pin)) : nullptr;
}

// Once filled, the cache is returned as it is, even when the engine has newer values. A null asset
// caches an empty map, so the warning is not repeated for it.
QVariantMap VQAsset::metadata() {
  if (meta_) return *meta_;
  qWarning("asset metadata not defined");
  meta_ = asset() ? VQAssetToDict(asset()) : QVariantMap();
  return *meta_;
}

// The tags go in before the map is cached; otherwise metadata() and tagList() would miss them.
// This replaces whatever setMeta() stored.
QVariantMap VQAsset::updateMetadataWithStory(VQStory *story) {
  QVariantMap converted = VQAssetToDict(asset(), story);
  processTags(story, converted);
  meta_ = converted;
  return converted;
}

// The two lists are joined without removing duplicates: automatic {A} and user {A, B} give A, A,
// B. A missing key counts as an empty list.
QVariantList VQAsset::tagList() {
  const QVariantMap meta = metadata();
  QVariantList tags = meta.value(QStringLiteral("auto-tags")).toList();
  tags.append(meta.value(QStringLiteral("tags")).toList());
  return tags;
}

namespace {
void appendOnce(QVariantList &tags, const VQTagNodePtr &tag) {
  for (const QVariant &t : tags)
    if (t.value<VQTagNodePtr>() == tag) return;
  tags.append(QVariant::fromValue(tag));
}

// A null array adds nothing, and elements that are not strings are skipped. Each tag goes both
// into the asset's list and under its group node in the story.
void screenplayTags(const vq_sptr<zi_array> &names, VQStory *story, QVariantList &tags, const VQTagNodePtr &group) {
  for (uint64_t i = 0; names && i < names->_count(); ++i) {
    auto text = vq_query<zi_string>(names->_element(i));
    if (!text) continue;
    VQTagNodePtr tag = story->tagWithName(VQQString(text));
    appendOnce(tags, tag);
    group->addUniqueChild(tag);
  }
}

// Builds a path of three nodes and lists only the leaf: a framing of "Wide" gives Camera > Type >
// Wide, and the asset is tagged "Wide". A missing value or "None" adds no tag, though the Camera
// node is still looked up.
void shotTag(const QVariantMap &shot, QVariantList &tags, VQStory *story, const char *key, const char *tagName) {
  VQTagNodePtr camera = story->tagWithName(QStringLiteral("Camera"));
  const QVariant value = shot.value(QLatin1String(key));
  if (!value.isValid() || value.toString() == QLatin1String("None")) return;
  VQTagNodePtr sub = story->tagWithName(QLatin1String(tagName));
  camera->addUniqueChild(sub);
  VQTagNodePtr leaf = story->tagWithName(value.toString());
  sub->addUniqueChild(leaf);
  appendOnce(tags, leaf);
}
} // namespace

// Without a story, or for an asset whose object is no zi_storygroup, the map is left unchanged.
// Otherwise "auto-tags" is written even when empty, replacing an older list. Camera tags need the
// level "Shot" as well as screenplay data.
void VQAsset::processTags(VQStory *story, QVariantMap &metadata) const {
  auto a = asset();
  auto group = a ? vq_query<zi_storygroup>(a->_object()) : vq_sptr<zi_storygroup>();
  if (!story || !group) return;
  QVariantList tags;
  screenplayTags(group->_locations(), story, tags, story->tagWithName(QStringLiteral("Locations")));
  screenplayTags(group->_characters(), story, tags, story->tagWithName(QStringLiteral("Characters")));
  const QVariant shot = metadata.value(QStringLiteral("zi_screenplay"));
  if (metadata.value(QStringLiteral("level")).toString() == QLatin1String("Shot") && shot.isValid()) {
    const QVariantMap info = shot.toMap();
    shotTag(info, tags, story, "shot.framing", "Type");
    shotTag(info, tags, story, "shot.movement", "Movement");
    shotTag(info, tags, story, "shot.placement", "Angle");
    shotTag(info, tags, story, "shot.lens", "Lens");
  }
  metadata.insert(QStringLiteral("auto-tags"), tags);
}

// Text and arc must match the whole type, while video and audio need only occur in it, so a type
// that names both answers true to both.
bool VQAsset::isText() const { return engineText("type") == QLatin1String("text"); }
bool VQAsset::isArc() const { return engineText("type") == QLatin1String("arc"); }
bool VQAsset::hasVideo() const { return engineText("type").contains(QLatin1String("video")); }
bool VQAsset::hasAudio() const { return engineText("type").contains(QLatin1String("audio")); }

// Reads the level from the engine and not from the cache as level() does, so it neither fills the
// cache nor logs.
bool VQAsset::isStoryContainer() const {
  static const QStringList levels{"Story Group", "Group", "Project", "Show", "Scene", "Shot"};
  return levels.contains(engineText("level"));
}

// The first match wins, so the order of the table matters: a type with both "video" and "audio" is
// "Video". The level is used when no type matches.
QString VQAsset::kind() {
  const QVariantMap meta = metadata();
  const QString t = meta.value(QStringLiteral("type")).toString();
  static const QList<QPair<const char *, const char *>> table{
      {"image", "Image"}, {"video", "Video"}, {"audio", "Audio"}, {"arc", "Arc"}, {"text", "Text"}, {"transition", "Transition"}};
  for (const auto &[needle, kindName] : table)
    if (t.contains(QLatin1String(needle))) return QLatin1String(kindName);
  if (t.contains(QLatin1String("external")))
    return t.contains(QLatin1String("url")) ? QStringLiteral("URL") : QStringLiteral("File");
  return meta.value(QStringLiteral("level")).toString();
}

// "external" stands last, so a type that also names a medium gets that medium's icon. Its empty
// name tells icon() to ask for the file's own icon. The level counts only when the type is empty;
// an unknown type gets the fallback.
QString VQAsset::iconName() {
  const QVariantMap meta = metadata();
  const QString t = meta.value(QStringLiteral("type")).toString();
  const QString fallback = QStringLiteral("Icon-Information-N");
  if (!t.isEmpty()) {
    static const QList<QPair<const char *, const char *>> table{
        {"image", "Icon-Media-Image-N"}, {"video", "Icon-Media-Video-N"}, {"audio", "Icon-Media-Audio-N"},
        {"arc", "Icon-Arc-Small-N"},     {"text", "Icon-Text-N"},         {"transition", "TransitionIcon"},
        {"external", ""}};
    for (const auto &[needle, icon] : table)
      if (t.contains(QLatin1String(needle))) return QLatin1String(icon);
    return fallback;
  }
  const QString l = meta.value(QStringLiteral("level")).toString();
  if (l == QLatin1String("MediaFolder")) return QStringLiteral("Icon-Folder-P");
  if (l == QLatin1String("MediaBin")) return QStringLiteral("Icon-Folder-N");
  if (l == QLatin1String("Group")) return QStringLiteral("Icon-Group-N");
  if (l == QLatin1String("Project")) return QStringLiteral("VQDocument-16x16");
  return fallback;
}

vq_sptr<zi_dict> VQAsset::mediaInfo() const {
  auto a = asset();
  if (!a || !a->_meta()) return {};
  return vq_query<zi_dict>(a->_meta()->_value_for_key(zi_asset_loader::kMediaInfoKey()));
}

// The type is tested first: without "audio" in it the answer is 0, whatever the media info holds.
int VQAsset::audioChannels() const {
  if (!hasAudio()) return 0;
  auto info = mediaInfo();
  return info ? int(VQNumberFromEngine(info->_value_for_key(MediaAudioComponentsKey()))) : 0;
}

// A result of 0 can mean a start at zero or no media info.
double VQAsset::timecodeStart() const {
  auto info = mediaInfo();
  return info ? VQNumberFromEngine(info->_value_for_key(MediaTimecodeStartKey())) : 0;
}

// level() and path() are not const because they may fill the cache, hence the cast. Dumping an
// asset can therefore convert its metadata.
void VQAsset::dump() const {
  auto *self = const_cast<VQAsset *>(this);
  qWarning("%s: %s [hdl=%p] path=%s\n", qPrintable(self->level()), qPrintable(name),
           static_cast<void *>(handle().get()), qPrintable(self->path()));
}

VQImage VQAsset::icon() {
  const QString iconFor = iconName();
  const VQImage documents = VQImage::imageNamed(QStringLiteral("FileDocument"));
  if (iconFor.isEmpty()) {
    // The callback captures nothing from this asset, so it may run after the asset is gone. Until
    // the icon arrives, a null result is shown as the documents image.
    VQImage fileIcon = VQAdditions::quickIconForFile(url, documents, [] {
      VQNotificationCenter::defaultCenter().post(VQRefreshUINotification);
    });
    return fileIcon.isNull() ? documents : fileIcon;
  }
  const VQImage named = VQImage::imageNamed(iconFor);
  return named.isNull() ? documents : named;
}
