// The mediator's router: each change event of an inspector control becomes a
// project or show setting, an effect edit, a clip field or a metadata value,
// applied through the document's current library.
#include "inspector/VQMediatorSelection.h"
#include "inspector/VQParamMediator.h"

#include "inspector/VQMediatorReaders.h"
#include "inspector/VQRowRange.h"

#include "document/VQDocument.h"
#include "document/VQProjectSettings.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "nodes/VQParamKeys.h"
#include "story/VQStory.h"

#include "vqbase/vq_library.h"

#include <QWidget>

#include <cmath>

namespace {
const QString kInfo = QStringLiteral("Info");

// The undo title of an edit of the row the user reads as shown.
QString changeTitle(const QString &shown) {
  // Raises the first letter alone, so "blur radius" gives "Change Blur radius". Both parts go into
  // one arg call, so a "%2" inside the row's name is not taken for a placeholder.
  return shown.isEmpty() ? QStringLiteral("Change") : QStringLiteral("Change %1%2").arg(shown.left(1).toUpper(), shown.mid(1));
}

// shown: the row's name as the user reads it, for the undo title.
QVariantMap infoUpdate(const QVariantList &changed, const QVariantMap &event, QWidget *sender, const QString &shown) {
  // The event's own name decides relink, which is true for a "url" row alone; shown serves the
  // title and may differ from that name.
  const QString name = event.value(QStringLiteral("name")).toString();
  return {{QStringLiteral("AssetList"), changed},
          {QStringLiteral("title"), changeTitle(shown)},
          {QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(sender))},
          {QStringLiteral("changeType"), event.value(QStringLiteral("tab")).toString()},
          {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
          {QStringLiteral("relink"), name == QLatin1String("url")}};
}

// The story's tag nodes of these names; names the story does not know are skipped.
QList<VQTagNodePtr> tagNodes(VQStory *story, const QStringList &names) {
  QList<VQTagNodePtr> nodes;
  for (const QString &name : names)
    if (VQTagNodePtr tag = story ? story->tagWithName(name) : nullptr)
      nodes.append(tag);
  return nodes;
}
} // namespace

// A check box sends a number or "0"/"1"; anything else is not a boolean.
std::optional<bool> booleanValue(const QVariant &value) {
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString().trimmed();
    if (text == QLatin1String("0") || text == QLatin1String("1"))
      return text == QLatin1String("1");
    return std::nullopt;
  }
  // A real bool converts to 0 or 1 here. Numbers are looser than text: the number 2 counts as on,
  // while the text "2" was refused above.
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!ok || !std::isfinite(number))
    return std::nullopt;
  return number != 0;
}

// Shared by the clip and the node timing edits. Text is trimmed first, so " 12.5 " gives 12.5,
// while "", "abc", "inf" and "nan" give nothing; the last two do parse, and the isfinite test
// drops them.
std::optional<double> finiteNumber(const QVariant &value) {
  bool ok = false;
  const double number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
  if (!ok || !std::isfinite(number))
    return std::nullopt;
  return number;
}

namespace {
// Seventeen significant digits let a double survive the trip through text unchanged; 0.1 is
// written as 0.10000000000000001. Other types use their plain text form.
QString metadataText(const QVariant &value) {
  if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
    return QString::number(value.toDouble(), 'g', 17);
  return value.toString();
}

bool isShowSetting(const QString &name) {
  return name == QLatin1String("height") || name == QLatin1String("timescale") || name == QLatin1String("audio-format");
}
} // namespace

// The first case that matches takes the event, so the order matters: project settings, then effect
// rows, then the selected node, then the selected clip. The value is brought into its row's range
// before any of them sees it. False means that no edit was applied.
bool VQParamMediator::valueChanged(const QVariantMap &sent, QWidget *sender) {
  const QVariantMap event = withinRowRange(sent);
  VQDocument *document = contextDocument(context());
  const QString name = event.value(QStringLiteral("name")).toString();
  const QVariant value = event.value(QStringLiteral("value"));
  const QString tab = event.value(QStringLiteral("tab")).toString();
  const QString parentName = event.value(QStringLiteral("parentName")).toString();
  if (!document)
    return false;

  if (VQProjectSettings::containsKey(name)) {
    document->updateProjectSettings({{name, value}});
    return true;
  }
  if (tab == QLatin1String("FX"))
    return pinChanged(event, sender);
  // The rows of a text generator or a transition appear under the info tab, yet they are edited
  // through modifyEffect like those of the FX tab, so they must be caught before the metadata
  // routes.
  if (tab == kInfo && (parentName == QLatin1String("zi_text_generator") || parentName == QLatin1String("zi_transition")))
    return pinChanged(event, sender);

  // A selected node takes every event that gets this far; the clip routes below run when there is
  // no node.
  if (const VQStoryNodePtr selected = node()) {
    if (selected->isRoot() && tab == kInfo && name == QLatin1String("name")) {
      // The project name becomes the package's file name: offered first.
      const QString title = value.toString();
      // Tested before either write, so a refused or empty title changes neither the package's name
      // nor project.title, which are set together.
      if (title.isEmpty() || !document->canTakeProjectName(title))
        return false;
      document->rename(title);
      document->updateProjectSettings({{QStringLiteral("project.title"), title}});
      return true;
    }
    if (name == QLatin1String("gain") && tab == kInfo)
      return pinChanged(event, sender);
    if (selected->isShow() && isShowSetting(name)) {
      // The row's "timescale" is stored under the frame rate key; "height" and "audio-format" keep
      // their names as keys.
      const QString key = name == QLatin1String("timescale") ? QStringLiteral("project.video.frameRate") : name;
      const QVariantList changed = document->updateCurrentShowSettings({{key, value}}, true);
      if (changed.isEmpty())
        return false;
      document->updateAssets(infoUpdate(changed, event, sender, shownName(event)));
      document->formatChanged(event);
      return true;
    }
    return changeNodeMetadata(event, sender);
  }

  if (!clipHandle())
    return false;
  // These three flags sit on the clip's segment in the track, the gain is an effect value, and
  // whatever is left goes into the metadata of the clip's asset.
  if (name == QLatin1String("enabled") || name == QLatin1String("muted") || name == QLatin1String("locked"))
    return sendClipChange(event, sender);
  if (name == QLatin1String("gain"))
    return pinChanged(event, sender);
  return changeClipAsset(event, sender);
}

// Writes one metadata value of the selected node through the library, which returns the objects it
// changed. An empty list counts as no edit, so neither the document nor the tags are touched.
bool VQParamMediator::changeNodeMetadata(const QVariantMap &event, QWidget *sender) {
  VQDocument *document = contextDocument(context());
  VQStory *story = document ? document->story() : nullptr;
  const std::shared_ptr<VQLibrary> library = story ? story->library() : nullptr;
  const VQStoryNodePtr selected = node();
  if (!library || !selected)
    return false;
  const QString name = event.value(QStringLiteral("name")).toString();
  QString text = metadataText(event.value(QStringLiteral("value")));
  if (name == QLatin1String("muted")) {
    // The box reports the sound as on; the node keeps whether it is muted.
    const std::optional<bool> on = booleanValue(event.value(QStringLiteral("value")));
    // A value that is not a boolean drops the edit, so that unreadable input is not stored as
    // muted or unmuted.
    if (!on)
      return false;
    text = *on ? QStringLiteral("0") : QStringLiteral("1");
  }
  // Has to come before modifyNode, because shotInfoTags reads the value that is about to be
  // replaced. If shot.lens goes from "Wide" to "Close", it is "Wide" that gets unlinked below.
  const QStringList tags = shotInfoTags(name, selected->asset());
  const VQObjectList changed = library->modifyNode(selected, name, text);
  if (changed.isEmpty())
    return false;
  QVariantList list;
  for (const auto &object : changed)
    list.append(VQVariantFromObject(object));
  document->updateAssets(infoUpdate(list, event, sender, shownName(event)));
  if (!tags.isEmpty())
    document->unLinkTags(tagNodes(story, tags));
  return true;
}

// The counterpart of changeNodeMetadata for a selected clip: it looks up the asset behind the
// clip's handle in the current library and edits that, not the clip's place in the track.
bool VQParamMediator::changeClipAsset(const QVariantMap &event, QWidget *sender) {
  VQDocument *document = contextDocument(context());
  VQStory *story = document ? document->story() : nullptr;
  const vq_sptr<zi_library> base = currentLibrary(document);
  const vq_sptr<zi_asset> asset = base ? base->_asset(clipHandle()) : nullptr;
  if (!asset)
    return false;
  const std::shared_ptr<VQAsset> wrapped = VQAsset::assetWithAsset(asset);
  // Comes before shotInfoTags, which reads the wrapper's metadata. The wrapper serves that lookup;
  // the edit below starts from the engine asset itself.
  wrapped->updateMetadataWithStory(story);
  const QString name = event.value(QStringLiteral("name")).toString();
  const QStringList tags = shotInfoTags(name, wrapped);
  const vq_sptr<zi_asset> changed =
      VQLibrary::modifyAsset(asset, name, metadataText(event.value(QStringLiteral("value"))));
  if (!changed)
    return false;
  document->updateAssets(
      infoUpdate({VQVariantFromObject(VQAsset::assetWithAsset(changed))}, event, sender, shownName(event)));
  if (!tags.isEmpty())
    document->unLinkTags(tagNodes(story, tags));
  return true;
}

// Tells pinChanged that a click would set a row to the number it already has, so that no empty
// undo step is made.
bool VQParamMediator::changesNothing(const QVariantMap &event) const {
  // Only a single edit is its own undo step; a gesture's later events and an
  // animated row (where a key may be added) always go through.
  if (event.value(VQParamKey::updateType).toString() != VQParamKey::clickEvent)
    return false;
  const QVariantMap row = rowData(event.value(VQParamKey::name).toString(), event.value(VQParamKey::parentName).toString());
  if (!VQRowRange::boundsNumbers(row.value(VQParamKey::type).toString()) || !row.value(VQParamKey::keyFrame).toMap().isEmpty())
    return false;
  // An event from valueChanged was already bounded by withinRowRange, so a number beyond the range
  // is compared as the limit it was cut to. On a row standing at its maximum, typing something
  // higher therefore changes nothing.
  return VQRowRange::sameNumbers(event.value(VQParamKey::value), row.value(VQParamKey::value));
}

// Lets modifyEffect build the edited assets and passes them to the document. The event's update
// type goes along unchanged, except for a reset, so a drag is still told apart from a click.
bool VQParamMediator::pinChanged(const QVariantMap &event, QWidget *sender) {
  if (changesNothing(event))
    return false;
  VQDocument *document = contextDocument(context());
  const std::optional<QVariantMap> result = modifyEffect(event);
  if (!document || !result)
    return false;
  const QString shown = userName(event.value(VQParamKey::name).toString(), event.value(VQParamKey::parentName).toString());
  const QString type = event.value(VQParamKey::updateType).toString();
  // A row's reset is an edit of its own: one undo step, like a click.
  const bool reset = type == VQParamKey::resetEvent || type == QLatin1String("reset");
  document->updateAssets({{QStringLiteral("AssetList"), result->value(QStringLiteral("assets"))},
                          {QStringLiteral("title"), reset ? QStringLiteral("Reset %1").arg(shown) : changeTitle(shown)},
                          {QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(sender))},
                          {QStringLiteral("changeType"), QStringLiteral("pinChanged")},
                          {QStringLiteral("updateType"), reset ? VQParamKey::clickEvent : type}});
  return true;
}

namespace {
// Searches depth first, testing a record before its children, and the first match wins. An empty
// name asks for a group under parentName: a record that has children or whose type ends in
// "group". This is how the effect header's title finds its row.
VQParamPtr findRecord(const VQParamList &records, const QString &name, const QString &parentName) {
  for (const VQParamPtr &record : records) {
    if (!record)
      continue;
    const bool group = !record->children().isEmpty() || record->type().endsWith(QLatin1String("group"));
    if (record->parentName() == parentName && (name.isEmpty() ? group : record->name() == name))
      return record;
    if (VQParamPtr found = findRecord(record->children(), name, parentName))
      return found;
  }
  return nullptr;
}
} // namespace

QString VQParamMediator::shownName(const QVariantMap &event) const {
  return userName(event.value(VQParamKey::name).toString(), event.value(VQParamKey::parentName).toString());
}

// Effect rows are searched before the other parameters, so they win when name and parent are the
// same. The lock covers both searches and the reading of the record's data; an unknown row gives
// an empty map.
QVariantMap VQParamMediator::rowData(const QString &name, const QString &parentName) const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  VQParamPtr record = findRecord(fx_, name, parentName);
  if (!record)
    record = findRecord(params_, name, parentName);
  return record ? record->data() : QVariantMap();
}

// Falls back step by step: the row's uiName, then the row's own name, and without a row the name
// asked for, or the parent's name when that is empty as well.
QString VQParamMediator::userName(const QString &name, const QString &parentName) const {
  const QVariantMap row = rowData(name, parentName);
  if (row.isEmpty())
    return name.isEmpty() ? parentName : name;
  const QString shown = row.value(VQParamKey::uiName).toString();
  return shown.isEmpty() ? row.value(VQParamKey::name).toString() : shown;
}

// An event without a value is returned as it came; bounding it would add a value entry that the
// sender did not send. Otherwise the result is a copy in which nothing but the value differs.
QVariantMap VQParamMediator::withinRowRange(const QVariantMap &event) const {
  const QVariantMap row = rowData(event.value(VQParamKey::name).toString(), event.value(VQParamKey::parentName).toString());
  if (!VQRowRange::boundsNumbers(row.value(VQParamKey::type).toString()) || !event.contains(VQParamKey::value))
    return event;
  QVariantMap bounded = event;
  bounded.insert(VQParamKey::value, VQRowRange::clamped(event.value(VQParamKey::value), row));
  return bounded;
}

void VQParamMediator::clipChanged(const QVariantMap &event, QWidget *sender) { sendClipChange(event, sender); }

// Edits either the clip of the timeline in the context or the timing of the selected node. Both
// give a list of changed assets, and an empty one ends the call before the document is told.
bool VQParamMediator::sendClipChange(const QVariantMap &event, QWidget *sender) {
  VQDocument *document = contextDocument(context());
  if (!document)
    return false;
  const QString name = event.value(QStringLiteral("name")).toString();
  const QVariant value = event.value(QStringLiteral("value"));
  QVariantList changed;
  // With a timeline handle in the context, a clip that cannot be found ends in no edit; the node
  // route is not tried instead.
  if (context().contains(QStringLiteral("timelineHandle"))) {
    const vq_sptr<zi_clip> clip = clipInContext(contextWithCurrentLibrary(context()));
    if (clip)
      changed = modifyClip(clip, name, value);
  } else if (node()) {
    const std::optional<QVariantList> placed = retimeInParentTimeline(node(), event);
    // The optional carries two kinds of failure. Without a value there is no clip in a parent
    // timeline, so the node's own range is trimmed; an empty list means the clip was there but its
    // edit was refused, and that must not fall through to a trim.
    changed = placed ? *placed : modifyAssetTiming(node(), event);
  }
  if (changed.isEmpty())
    return false;
  QVariantMap update = infoUpdate(changed, event, sender, shownName(event));
  update.insert(QStringLiteral("title"), changeTitle(shownName(event)));
  update.insert(QStringLiteral("changeType"), QStringLiteral("Clip"));
  update.remove(QStringLiteral("relink"));
  document->updateAssets(update);
  return true;
}

// Edits the node through the clip that stands for it in its parent's timeline, then trims the node
// itself to the clip's new length. The result lists the parent's asset first, then the objects
// changed by the trim.
std::optional<QVariantList> VQParamMediator::retimeInParentTimeline(const VQStoryNodePtr &selected,
                                                                     const QVariantMap &event) const {
  const QString name = event.value(QStringLiteral("name")).toString();
  const VQStoryNodePtr parent = selected ? selected->parent() : nullptr;
  const auto parentAsset = parent ? parent->asset() : nullptr;
  const auto own = selected ? selected->asset() : nullptr;
  const vq_sptr<zi_asset> engine = parentAsset ? parentAsset->asset() : nullptr;
  // The query gives null when the parent's object is not a timeline; no clip is found then and the
  // caller falls back to modifyAssetTiming.
  const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(engine ? engine->_object() : nullptr);
  const vq_sptr<zi_clip> clip = own ? clipForHandle(own->handle(), timeline) : nullptr;
  if (!clip)
    return std::nullopt;
  QVariantMap timelineContext = context();
  // Points a copy of the context at the parent, so that modifyClipIn edits the parent's timeline
  // while the mediator's own selection stays as it is.
  timelineContext.insert(QStringLiteral("timelineHandle"), VQVariantFromObject(VQObject::newWithObject(engine->_handle())));
  QVariantList changed = modifyClipIn(timelineContext, clip, name, event.value(QStringLiteral("value")));
  if (changed.isEmpty())
    return changed;
  // The node's own length follows its clip's, so its header tells the same.
  const auto retimed = std::dynamic_pointer_cast<VQAsset>(VQObjectFromVariant(changed.first()));
  const vq_sptr<zi_asset> retimedEngine = retimed ? retimed->asset() : nullptr;
  const vq_sptr<zi_timeline> edited = vq_query<zi_timeline>(retimedEngine ? retimedEngine->_object() : nullptr);
  // Read back from the edited timeline, not from the event, because the source range may have cut
  // the requested length short.
  const QVariantList timing = timingValuesForClip(clipForHandle(own->handle(), edited), edited);
  VQDocument *document = contextDocument(context());
  VQStory *story = document ? document->story() : nullptr;
  const std::shared_ptr<VQLibrary> library = story ? story->library() : nullptr;
  if (library && timing.size() == 3) {
    // The node keeps its start and takes the clip's duration: a start of 2 and a new duration of 5
    // trim it to 2..7.
    const double in = selected->start().toDouble();
    for (const auto &object : library->trimNode(selected, in, in + timing[2].toDouble()))
      changed.append(VQVariantFromObject(object));
  }
  return changed;
}

// Trims a node that has no clip in a parent timeline. From a range of 2..10, "Duration" 5 gives
// 2..7, while "In" 12 is refused because it would lie past the end. Any key other than the three
// timing names gives an empty list.
QVariantList VQParamMediator::modifyAssetTiming(const VQStoryNodePtr &selected, const QVariantMap &event) const {
  VQDocument *document = contextDocument(context());
  VQStory *story = document ? document->story() : nullptr;
  const std::shared_ptr<VQLibrary> library = story ? story->library() : nullptr;
  const std::optional<double> v = finiteNumber(event.value(QStringLiteral("value")));
  if (!library || !selected || !v)
    return {};
  double in = selected->start().toDouble();
  double out = selected->end().toDouble();
  const QString name = event.value(QStringLiteral("name")).toString();
  if (name == QLatin1String("In"))
    in = *v;
  else if (name == QLatin1String("Out"))
    out = *v;
  else if (name == QLatin1String("Duration"))
    out = in + *v;
  else
    return {};
  if (!(in < out))
    return {};
  QVariantList list;
  for (const auto &object : library->trimNode(selected, in, out))
    list.append(VQVariantFromObject(object));
  return list;
}

// Names the tag that an edit of a shot field is about to replace, so the callers can unlink it.
// The list holds one entry at most.
QStringList VQParamMediator::shotInfoTags(const QString &name, const std::shared_ptr<VQAsset> &asset) {
  static const QStringList shotKeys{QStringLiteral("shot.framing"), QStringLiteral("shot.movement"),
                                    QStringLiteral("shot.placement"), QStringLiteral("shot.lens")};
  if (!asset || !name.contains(QLatin1String("zi_screenplay")))
    return {};
  // Keeps what follows the last slash, so "zi_screenplay/shot.lens" gives "shot.lens". Without a
  // slash lastIndexOf returns -1 and the whole name is the key.
  const QString key = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  const QVariantMap info = asset->metadata().value(QStringLiteral("zi_screenplay")).toMap();
  const QVariant current = info.value(key);
  if (!shotKeys.contains(key) || current.typeId() != QMetaType::QString)
    return {};
  const QString text = current.toString();
  // An empty text and the choice "None" stand for no tag, so there is nothing to unlink.
  if (text.isEmpty() || text == QLatin1String("None"))
    return {};
  return {text};
}
