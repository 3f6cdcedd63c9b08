// The channel pop-up of a clip view: the animatable inputs of the clip's
// effect nodes in one submenu per node, the last three channels chosen
// below them, or a story arc's one curve; choosing one shows its curve.
#include "clip_view/VQKeyframeBar.h"
#include "clip_view/VQSegmentViewController.h"

#include "library/VQAssetGraphs.h"
#include "library/VQTagNode.h"
#include "nodes/VQNodeInputs.h"
#include "nodes/VQPin.h"
#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_asset.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"

#include <QDebug>
#include <QMenu>

namespace {

// Keys of the info map that every channel item carries. kPin holds the pin whose curve is shown,
// kNodePin the node input it feeds. The input is what a recent channel is looked up by when its
// source has to be found again.
const QString kPin = QStringLiteral("pin"), kNodeName = QStringLiteral("nodeName"),
              kPinName = QStringLiteral("pinName"), kNodePin = QStringLiteral("nodePin");

// The match is exact and case-sensitive on the input's raw engine name, before channelsForNode()
// turns it into a title.
bool skippedChannel(const QString &name) {
  static const QStringList skipped{"fit",          "preview",        "lock_aspect_ratio", "text",
                                   "font name",    "font weight",    "alignment",         "fill active",
                                   "outline active", "bg active",    "shadow active",     "styles",
                                   "style range",  "selected range"};
  return skipped.contains(name);
}

// Null when the variant holds no object or the object is not a pin, so callers test one result for
// both.
vq_sptr<zi_pin> pinOf(const QVariant &value) {
  const std::shared_ptr<VQObject> object = VQObjectFromVariant(value);
  return object ? vq_query<zi_pin>(object->base()) : nullptr;
}

// Pin infos are equal when their names are and their pins are the same engine objects.
bool samePinInfo(const QVariantMap &a, const QVariantMap &b) {
  // The pins are unwrapped before comparing because each menu build puts them in new VQObject
  // wrappers. Two infos that both lack a pin count as equal in that field.
  return a.value(kNodeName) == b.value(kNodeName) && a.value(kPinName) == b.value(kPinName) &&
         pinOf(a.value(kPin)) == pinOf(b.value(kPin)) && pinOf(a.value(kNodePin)) == pinOf(b.value(kNodePin));
}

// Goes from the segment's clip through the clip's handle to the library's asset. A missing link
// anywhere gives null, which both hasAudio() and channelMenu() check.
vq_sptr<zi_dict> assetMeta(const VQSegmentModelPtr &segment) {
  const std::shared_ptr<VQObject> pin = segment ? segment->pin() : nullptr;
  const vq_sptr<zi_clip> clip = pin ? vq_query<zi_clip>(pin->base()) : nullptr;
  const std::shared_ptr<VQObject> libraryObject = segment ? segment->libraryObject() : nullptr;
  const vq_sptr<zi_library> library = libraryObject ? vq_query<zi_library>(libraryObject->base()) : nullptr;
  const vq_sptr<zi_asset> asset = clip && library && clip->_handle() ? library->_asset(clip->_handle()) : nullptr;
  return asset ? asset->_meta() : nullptr;
}

} // namespace

// Tries the sources in a fixed order: the clip's own graph, the one made earlier, an effect chain
// fed by the asset, an editable graph from the asset's object, and last the default graph. Story
// arcs have no node channels and get null.
vq_sptr<zi_graph> VQSegmentViewController::graphForClip() {
  if (!segment_ || isArc())
    return nullptr;
  const std::shared_ptr<VQObject> pin = segment_->pin();
  const vq_sptr<zi_clip> clip = pin ? vq_query<zi_clip>(pin->base()) : nullptr;
  if (!clip)
    return nullptr;
  // The clip's own graph is asked for on every call and wins over clipGraph_, so the made one
  // stops being used as soon as the clip has a graph.
  if (vq_sptr<zi_graph> graph = clip->_graph())
    return graph;
  // Made once: the channel menu's pins must be the ones the edits link.
  if (clipGraph_)
    return clipGraph_;
  const vq_sptr<zi_library> lib = library();
  const vq_sptr<zi_asset> asset = lib && clip->_handle() ? lib->_asset(clip->_handle()) : nullptr;
  // A clip without a graph shows its asset as it is: the effect chain fed by
  // that asset (what new clips get) keeps the picture once an edit gives the
  // clip a graph. The asset's own graph without its media would show nothing.
  clipGraph_ = asset ? VQAssetGraph(asset) : nullptr;
  if (!clipGraph_)
    if (const vq_sptr<zi_graph> graph = asset ? vq_query<zi_graph>(asset->_object()) : nullptr)
      clipGraph_ = VQEditableGraph(graph);
  // Also reached when there is no library or the clip has no handle, since both leave the asset
  // null.
  if (!clipGraph_)
    clipGraph_ = zi_asset_loader::default_graph();
  return clipGraph_;
}

// Takes the second part of the class name, so zx_xform_node gives "Xform", which is shown as
// "Transform". channelMenu() compares the result with "Orientation" and "Audio", so a change to
// the naming here also changes which nodes it leaves out.
QString VQSegmentViewController::nodeName(const vq_sptr<zi_node> &node) {
  if (!node)
    return {};
  const QString className = VQQString(nodeClassName(node));
  const QStringList parts = className.split(QLatin1Char('_'));
  if (parts.size() < 2) {
    qWarning("error: channelMenu - unexpected node name = %s %s, looking for zx_xxx_node", qPrintable(className),
             qPrintable(parts.join(QLatin1Char(','))));
    return className;
  }
  const QString name = VQCapitalised(parts[1]);
  return name == QLatin1String("Xform") ? QStringLiteral("Transform") : name;
}

// A substring test, so a type that merely contains "audio" among other words counts too. Without
// metadata or a type the answer is no.
bool VQSegmentViewController::hasAudio() const {
  const vq_sptr<zi_dict> meta = assetMeta(segment_);
  const vq_sptr<zi_string> type = meta ? meta->value_as<zi_string>(VQKey("type")) : nullptr;
  return type && VQQString(type).contains(QLatin1String("audio"));
}

// Returns a menu even when something is missing, then without entries. It has no parent yet: the
// caller must adopt it.
QMenu *VQSegmentViewController::channelsForNode(const vq_sptr<zi_node> &node, const vq_sptr<zi_graph> &graph,
                                                const QString &name) {
  auto *menu = new QMenu(QStringLiteral("Channels"));
  if (!segment_ || !node || !graph || !library())
    return menu;
  const vq_sptr<zi_array> inputs = node->_inputs();
  const uint64_t count = inputs ? inputs->_count() : 0;
  // The first two inputs of an effect node are its picture and its switch.
  for (uint64_t i = 2; i < count; ++i) {
    const vq_sptr<zi_vpin> input = vq_query<zi_vpin>(inputs->_element(i));
    if (!input || skippedChannel(VQQString(input->_name())))
      continue;
    // The channel is the pin feeding the input, not the input itself. The skip test above uses the
    // input's name, while the title comes from this source pin.
    const vq_sptr<zi_pin> resolved = graph->_source_of(input);
    if (!resolved)
      continue;
    // Underscores are replaced before capitalising so that each part counts as a word: "gain_lift"
    // becomes "Gain & Lift".
    const QString title = VQCapitalised(VQQString(resolved->_name()).replace(QLatin1Char('_'), QStringLiteral(" & ")));
    const QVariantMap info{{kPin, VQVariantFromObject(VQObject::newWithObject(resolved))},
                           {kNodeName, name},
                           {kPinName, title},
                           {kNodePin, VQVariantFromObject(VQObject::newWithObject(input))}};
    VQPinMenuItem *item = VQPinMenuItem::itemWithTitle(title, info);
    item->setParent(menu);
    connect(item, &QAction::triggered, this, [this, item] { channelSelected(item); });
    menu->addAction(item);
  }
  return menu;
}

// Builds a fresh menu without a parent on every call, and the caller takes it over. Without a
// segment or a graph it comes back empty.
QMenu *VQSegmentViewController::channelMenu() {
  auto *menu = new QMenu(QStringLiteral("Nodes"));
  if (!segment_)
    return menu;
  if (isArc()) {
    const vq_sptr<zi_dict> meta = assetMeta(segment_);
    const vq_sptr<zi_pin> arc = meta ? meta->value_as<zi_pin>(VQKey("story-arc")) : nullptr;
    if (!arc)
      return menu;
    const QVariant pin = VQVariantFromObject(VQObject::newWithObject(arc));
    const QString name = VQQString(arc->_name());
    // An arc has no node input, so its one pin stands in both places and samePinInfo() works on it
    // unchanged.
    const QVariantMap info{{kPin, pin},
                           {kNodeName, VQQString(meta->value_as<zi_string>(VQKey("name")))},
                           {kPinName, name},
                           {kNodePin, pin}};
    VQPinMenuItem *item = VQPinMenuItem::itemWithTitle(name, info);
    item->setParent(menu);
    connect(item, &QAction::triggered, this, [this, item] { channelSelected(item); });
    menu->addAction(item);
    return menu;
  }
  const vq_sptr<zi_graph> graph = graphForClip();
  if (!graph)
    return menu;
  if (recentPins_.isEmpty()) {
    menu->addAction(QStringLiteral("Channels"));
    menu->addSeparator();
  }
  QStringList excluded{QStringLiteral("Orientation")};
  if (!hasAudio())
    excluded << QStringLiteral("Audio");
  const vq_sptr<zi_array> pins = graph->_pins();
  // Runs from the last node to the first. The test comes before the decrement, so three pins are
  // visited as 2, 1, 0 and a count of zero ends at once instead of wrapping the unsigned index.
  for (uint64_t i = pins ? pins->_count() : 0; i-- > 0;) {
    const vq_sptr<zi_node> node = vq_query<zi_node>(pins->_element(i));
    if (!node || vq_query<zi_graph>(node))
      continue;
    const QString name = nodeName(node);
    if (excluded.contains(name))
      continue;
    QMenu *channels = channelsForNode(node, graph, name);
    // The flags are passed along because setParent() with a parent alone clears them, and the
    // submenu would then be an embedded child widget rather than a pop-up.
    channels->setParent(menu, channels->windowFlags());
    QAction *entry = menu->addMenu(channels);
    entry->setText(name);
  }
  if (recentPins_.isEmpty())
    return menu;
  menu->addSeparator();
  // The source is looked up again from the stored input, as the pin feeding it may have changed
  // since it was chosen. A recent whose input has no source in this graph gets no entry but stays
  // in recentPins_.
  for (const QVariantMap &recent : std::as_const(recentPins_)) {
    const vq_sptr<zi_vpin> node = vq_query<zi_vpin>(pinOf(recent.value(kNodePin)));
    const vq_sptr<zi_pin> resolved = node ? graph->_source_of(node) : nullptr;
    if (!resolved)
      continue;
    QVariantMap info = recent;
    info.insert(kPin, VQVariantFromObject(VQObject::newWithObject(resolved)));
    VQPinMenuItem *item = VQPinMenuItem::itemWithTitle(
        QStringLiteral("%1 > %2").arg(info.value(kNodeName).toString(), info.value(kPinName).toString()), info);
    item->setParent(menu);
    connect(item, &QAction::triggered, this, [this, item] { channelSelected(item); });
    menu->addAction(item);
  }
  return menu;
}

// Makes the item's pin the shown channel, then brings the pop-up's selection and the recents into
// line before the view is redrawn. An item without a pin leaves the pop-up and the recents alone.
void VQSegmentViewController::channelSelected(QAction *sender) {
  auto *item = qobject_cast<VQPinMenuItem *>(sender);
  if (!item)
    return;
  const QVariantMap info = item->pinInfo();
  selectedPinInfo_ = info;
  channelPin_ = pinOf(info.value(kPin));
  if (!channelPin_)
    return;
  VQChannelPopup *popup = bar()->channelPopup();
  QMenu *menu = popup->channelMenu();
  // Three cases follow: the item is itself a top-level entry and is selected directly; it sits in
  // a submenu but matches a recent, whose top-level entry is selected instead; or it is new and
  // joins the recents.
  bool shown = menu && menu->actions().contains(item);
  if (shown) {
    popup->selectItem(item);
  } else if (const auto recent = std::find_if(recentPins_.begin(), recentPins_.end(),
                                              [&](const QVariantMap &r) { return samePinInfo(r, info); });
             recent != recentPins_.end()) {
    for (QAction *entry : menu ? menu->actions() : QList<QAction *>{})
      if (auto *pinItem = qobject_cast<VQPinMenuItem *>(entry); pinItem && samePinInfo(pinItem->pinInfo(), info)) {
        popup->selectItem(entry);
        shown = true;
        break;
      }
  }
  if (!shown) {
    // Channels no longer animated leave the recents when a new one comes.
    const vq_sptr<zi_graph> graph = graphForClip();
    if (graph && library())
      recentPins_.removeIf([&](const QVariantMap &r) {
        const vq_sptr<zi_vpin> node = vq_query<zi_vpin>(pinOf(r.value(kNodePin)));
        return !node || !vq_query<zi_animpin>(graph->_source_of(node));
      });
    // Appended after the pruning, so the channel just chosen is kept even if its source is not
    // animated yet.
    recentPins_.append(info);
  }
  // With A, B and C held, adding D makes four and drops A. A's entry stays in the open menu until
  // aboutToPopup() rebuilds it.
  while (recentPins_.size() >= 4)
    recentPins_.removeFirst();
  // The chosen item belongs to a submenu, so a second item with the same info is added at the top
  // level for the pop-up to select.
  if (!shown && menu) {
    VQPinMenuItem *entry = VQPinMenuItem::itemWithTitle(
        QStringLiteral("%1 > %2").arg(info.value(kNodeName).toString(), info.value(kPinName).toString()), info);
    entry->setParent(menu);
    connect(entry, &QAction::triggered, this, [this, entry] { channelSelected(entry); });
    menu->addAction(entry);
    popup->selectItem(entry);
  }
  placeBar();
  updateView();
  // The same time stays selected on the new channel.
  double t = -2;
  // A selected key gives its time directly. Otherwise xPos is a fraction of the range: a segment
  // beginning at 10 with a range of 8 and xPos 0.25 gives 12. The initial -2 means there is no
  // time to restore.
  if (selectedKeyInfo_)
    t = selectedKeyInfo_->time;
  else if (nearestKeys_)
    t = (segment_ ? segment_->bgn() : 0) + nearestKeys_->xPos * timeRange();
  if (t > -1.0)
    if (const std::optional<VQNearestKeys> nearest = keyFramesNearestToTime(t))
      selectNearest(nearest);
}

// Finds only items inside node submenus, as top-level recents have no menu of their own. The title
// is split at the first separator, so any later " > " stays part of the channel name.
QAction *VQSegmentViewController::channelMenuItemWithTitle(const QString &title) const {
  const QString separator = QStringLiteral(" > ");
  if (!title.contains(separator))
    return nullptr;
  const QString node = title.section(separator, 0, 0), channel = title.section(separator, 1);
  QMenu *menu = bar()->channelPopup()->channelMenu();
  for (QAction *entry : menu ? menu->actions() : QList<QAction *>{})
    if (entry->text() == node && entry->menu())
      for (QAction *item : entry->menu()->actions())
        if (item->text() == channel)
          return item;
  return nullptr;
}

void VQSegmentViewController::aboutToPopup() {
  VQChannelPopup *popup = bar()->channelPopup();
  // Read before the entries are swapped, because the selection is carried over by position and not
  // by item.
  int i = popup->indexOfSelectedItem();
  QMenu *menu = channelMenu();
  // The old menu is on its way to showing: swap its entries, not the menu.
  QMenu *shown = popup->channelMenu();
  if (!shown) {
    popup->setChannelMenu(menu);
    shown = menu;
  } else {
    // actions() returns a copy, so removing entries does not disturb the loop. A submenu owns its
    // own menu action, hence the submenu is deleted and not the action. Deletion waits for the
    // event loop, as the menu is just opening.
    for (QAction *old : shown->actions()) {
      shown->removeAction(old);
      if (QMenu *sub = old->menu(); sub && sub->parent() == shown)
        sub->deleteLater();
      else if (old->parent() == shown)
        old->deleteLater();
    }
    // Entries and submenus must change parent before the temporary menu is deleted, or it would
    // take them with it.
    for (QAction *entry : menu->actions()) {
      if (entry->parent() == menu)
        entry->setParent(shown);
      if (QMenu *sub = entry->menu())
        sub->setParent(shown, sub->windowFlags());
      shown->addAction(entry);
    }
    menu->deleteLater();
  }
  // The new menu can be shorter: index 9 among 6 entries becomes 5, and an empty menu gives -1,
  // which must not be used to index the list.
  const int count = int(shown->actions().size());
  if (i >= count)
    i = count - 1;
  if (i != -1 && shown->actions()[i]->isSeparator())
    ++i;
  popup->selectIndex(i);
}
