// The Info tab of a media asset in the library and of a media clip on a
// timeline: the General group, then the source file's facts.

#include "inspector/VQInfoBuilders.h"
#include "inspector/VQMediatorReaders.h"

#include "library/VQAsset.h"
#include "nodes/VQPin.h"

#include "vqtimeline/vq_track.h"

#include <QtDebug>

namespace {
// Parent name that marks the audio gain row. audioGainParam sets it and appendAll looks for it, so
// both have to use this one constant for the row to keep its own parent.
const QString kAudioGainParent = QStringLiteral("zi_audio_gain_node");

// The two lists run in parallel: entry i of values is the state of the box captioned by entry i of
// labels, so whoever appends to one must append to the other.
struct EnabledBoxes {
  QVariantList labels, values;
};

// One box per media kind: "Video" (enabled), "Audio" (not muted when it is
// the second box, else enabled), "" for a still (enabled).
EnabledBoxes enabledBoxes(const QString &type, bool enabled, bool muted) {
  EnabledBoxes boxes;
  if (type.contains(QLatin1String("video"))) {
    boxes.labels << QStringLiteral("Video");
    boxes.values << enabled;
  }
  if (type.contains(QLatin1String("audio"))) {
    boxes.labels << QStringLiteral("Audio");
    // The size is read after the Audio label has gone in, so 2 means a Video box came first. With
    // enabled true and muted true, a type naming both video and audio gives the values true,
    // false; a type naming only audio gives true, since muted is not looked at there.
    boxes.values << (boxes.labels.size() == 2 ? !muted : enabled);
  }
  if (type.contains(QLatin1String("image"))) {
    boxes.labels << QString(QLatin1String(""));
    boxes.values << enabled;
  }
  return boxes;
}

// The node's path without its own last element.
QString assetStoryLevel(const VQStoryNodePtr &node) {
  const QString path = node->storyPathName(VQStoryPathSeparator);
  const qsizetype nameLength = node->name().size();
  // Cuts the name and three more characters off the end. A path of 20 characters with a name of 5
  // passes the test (8 < 20) and keeps its first 12. A path that would have nothing left is
  // returned whole.
  if (nameLength + 3 < path.size())
    return path.left(path.size() - nameLength - 3);
  return path;
}

VQParamPtr storyLevelParam(const QString &value, const QString &fullname) {
  VQParamPtr param = VQParam::paramWithName(QStringLiteral("Story Level"), value);
  param->set(VQParamKey::value2, fullname);
  return param;
}

// The timescale is a QVariant because callers pass either the rate stored in the asset's metadata
// or the text made by timescaleString.
VQParamPtr timeParam(const QVariantList &values, const QVariant &timescale, bool editable) {
  return timecodeParam(QStringLiteral("Time"), values,
                       QStringList{QStringLiteral("In"), QStringLiteral("Out"), QStringLiteral("Duration")},
                       timeDisplayUnit(), timescale, 3, editable);
}

// One record covers both boxes: its own name is for the first and name2 for the mute state. The
// Audio box beside a Video box is ticked when the sound is on, the opposite sense of the flag
// name2 refers to. A type with none of the known kinds gives a vectorSize of 0.
VQParamPtr enabledParam(const QString &type, bool enabled, bool muted, bool editable) {
  const EnabledBoxes boxes = enabledBoxes(type, enabled, muted);
  VQParamPtr param = VQParam::paramWithName(QStringLiteral("enabled"), boxes.values, QStringLiteral("checkbox"));
  param->set(VQParamKey::uiName, QStringLiteral("Enabled"));
  param->set(VQParamKey::labels, boxes.labels);
  param->set(VQParamKey::vectorSize, int(boxes.labels.size()));
  param->set(VQParamKey::name2, QStringLiteral("muted"));
  param->set(VQParamKey::editable, editable);
  return param;
}

VQParamPtr ratingParam(const QVariant &rating, bool editable) {
  VQParamPtr param = typedParam(QStringLiteral("rating"), rating, QStringLiteral("rating"), QStringLiteral("rating"));
  param->set(VQParamKey::editable, editable);
  return param;
}

// Takes no editable flag, unlike the name, rating, time and enabled rows. Those follow the lock,
// while this record, which shows the lock itself, leaves the key unset.
VQParamPtr lockedParam(const QVariant &locked) {
  VQParamPtr param = VQParam::paramWithName(QStringLiteral("locked"), QVariantList{locked}, QStringLiteral("checkbox"));
  param->set(VQParamKey::uiName, QStringLiteral("Locked"));
  param->set(VQParamKey::labels, QVariantList{QString(QLatin1String(""))});
  param->set(VQParamKey::vectorSize, 1);
  return param;
}

// Serves library assets and timeline clips alike; the callers differ in the pin they pass, and the
// asset caller also turns animation off afterwards.
VQParamPtr audioGainParam(const VQPinPtr &pin, const QVariantMap &context, bool editable) {
  VQParamPtr param = sliderParam(pin, graphContextFromContext(context), QStringLiteral("Audio Gain"), -24, 12, 0,
                                 QString(QLatin1String("")), editable);
  param->set(VQParamKey::toolTip, QStringLiteral("Adjust loudness"));
  param->setParentName(kAudioGainParent);
  return param;
}

// Appends each record with the asset's name as parent, except the gain
// slider, which names its engine node.
void appendAll(VQParamList &list, const QList<VQParamPtr> &params, const QString &parent) {
  for (const VQParamPtr &param : params) {
    // The test has to come before the overwrite: a row that already names the gain parent keeps
    // it, and any other parent is replaced.
    if (param->parentName() != kAudioGainParent)
      param->setParentName(parent);
    list.append(param);
  }
}
} // namespace

// Reads its rows from the asset's metadata, and the asset's own locked flag decides what can be
// edited. A null node, or one without an asset, gives an empty list.
VQParamList assetInfoParams(const VQStoryNodePtr &node, const QVariantMap &context) {
  const auto asset = node ? node->asset() : nullptr;
  if (!asset)
    return {};
  const QVariantMap m = asset->metadata();
  const bool editable = !m.value(QStringLiteral("locked")).toBool();
  const QString type = m.value(QStringLiteral("type")).toString();
  // A missing or non-numeric timescale converts to 0, and the Time row then falls back to the
  // context's timescale. The order of preference is the reverse of that in generalParamsFromClip,
  // which tries the context first.
  const double ownRate = m.value(QStringLiteral("timescale")).toDouble();

  QList<VQParamPtr> rows{
      tabGroupParam(QStringLiteral("General"), asset->name),
      stringParam(QStringLiteral("name"), m.value(QStringLiteral("name")), editable, QStringLiteral("name")),
      ratingParam(m.value(QStringLiteral("rating")), editable),
      storyLevelParam(assetStoryLevel(node), node->fullname(VQStoryPathSeparator)),
      timeParam(assetTimingValues(asset), ownRate != 0 ? QVariant(m.value(QStringLiteral("timescale")))
                                                       : QVariant(timescaleString(context)),
                editable),
      enabledParam(type, m.value(QStringLiteral("enabled")).toBool(), m.value(QStringLiteral("muted")).toBool(),
                   editable),
      lockedParam(m.value(QStringLiteral("locked"))),
  };
  if (type.contains(QLatin1String("audio"))) {
    VQParamPtr gain = audioGainParam(assetAudioGainPin(asset->asset(), context), context, editable);
    gain->set(VQParamKey::animatable, false);
    rows << gain;
  }
  rows << stringParam(QStringLiteral("notes"), m.value(QStringLiteral("notes")), editable, QStringLiteral("notes"));
  VQParamList list;
  appendAll(list, rows, asset->name);
  // Appended after the parent pass, so these rows keep the parent names mediaInfoParams gave them.
  list.append(mediaInfoParams(asset, context));
  return list;
}

// Follows the clip to its handle and the handle to a story node, then passes the node to the
// builder for its kind. Only a leaf node with a media asset reaches the rows built here. A clip
// without a handle or a node is logged and gives an empty list.
VQParamList generalParamsFromClip(const vq_sptr<zi_clip> &clip, const QVariantMap &context, int32_t clipIndex) {
  const vq_sptr<zi_handle> handle = clip ? clip->_handle() : nullptr;
  if (!handle) {
    qWarning("%s error: clip has no handle", "generalParamsFromClip");
    return {};
  }
  const VQStoryNodePtr node = nodeForHandle(handle, context, clipIndex);
  if (!node) {
    qWarning("%s error: clip has no asset", "generalParamsFromClip");
    return {};
  }
  // The first match wins, so the order counts. An arc, text or transition node that is not a leaf
  // would end up in storyNodeInfoParams if the leaf test came earlier. External nodes leave before
  // the asset check because their builder copes with a node that has no asset.
  if (node->level() == QLatin1String("Show"))
    return showInfoParams(node, clip, context);
  if (node->isArc())
    return arcInfoParams(node, clip, context);
  if (node->isText())
    return textClipInfoParams(node, clip, context);
  if (node->isTransition())
    return transitionClipInfoParams(node, clip, context);
  if (!node->isLeafNode())
    return storyNodeInfoParams(node, clip, context);
  if (node->isExternal())
    return externalAssetInfoParams(node, clip, context);
  const auto asset = node->asset();
  if (!asset) {
    qWarning("%s error: clip has no asset", "generalParamsFromClip");
    return {};
  }

  const QVariantMap m = asset->metadata();
  const QString type = m.value(QStringLiteral("type")).toString();
  const vq_sptr<zi_timeline> timeline = timelineFromContext(context);
  const vq_sptr<zi_segment> segment = segmentOfClip(timeline, clip);
  // Disabled, locked and muted belong to the timeline segment, so clips of the same asset in
  // different segments can differ. Rating and notes still come from the asset's metadata.
  const bool disabled = segmentFlag(segment, zi_segment::kDisabledKey());
  const bool segLocked = segmentFlag(segment, zi_segment::kLockedKey());
  const bool muted = segmentFlag(segment, zi_segment::kMutedKey());
  const bool editable = !segLocked;
  const auto parentNode = context.value(QStringLiteral("parentNode")).value<VQStoryNodePtr>();
  const vq_sptr<zi_string> title = clip->_title();
  // Used for the Time row when it parses to a nonzero number, so "24" is taken as it stands. Text
  // that parses to 0 gives way to the timescale in the asset's metadata.
  const QString rate = timescaleString(context);

  VQParamPtr name = stringParam(QStringLiteral("name"), title ? VQQString(title) : QString(QLatin1String("")), editable,
                                QStringLiteral("name"));
  // Sets this row apart from the name row of a library asset: it shows the clip's own title, which
  // can differ from the asset name used as parent.
  name->set(VQParamKey::type, QStringLiteral("clip-name"));
  QList<VQParamPtr> rows{
      tabGroupParam(QStringLiteral("General"), asset->name),
      name,
      ratingParam(m.value(QStringLiteral("rating")), editable),
      storyLevelParam(parentNode ? parentNode->storyPathName(VQStoryPathSeparator) : QString(),
                      parentNode ? parentNode->fullname(VQStoryPathSeparator) : QString()),
      timeParam(timingValuesForClip(clip, timeline),
                rate.toDouble() != 0 ? QVariant(rate) : m.value(QStringLiteral("timescale")), editable),
      enabledParam(type, !disabled, muted, editable),
      lockedParam(segLocked),
  };
  if (type.contains(QLatin1String("audio")))
    rows << audioGainParam(audioGainPinFromClip(clip, context), context, editable);
  rows << stringParam(QStringLiteral("notes"), m.value(QStringLiteral("notes")), editable, QStringLiteral("notes"));
  VQParamList list;
  appendAll(list, rows, asset->name);
  list.append(mediaInfoParams(asset, context));
  return list;
}
