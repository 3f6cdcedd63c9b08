/*
 * Builds the summary and tab contents an inspector shows for one selection, either a story node or
 * a timeline clip. A node is locked anew on each use and goes first while it lives; a clip is kept
 * as a handle and an index and looked up again in the context's timeline. Parameter lists are
 * built at creation and by the update methods, and each build ends in noteBuiltLocked. Playhead
 * steps shift those rows from the noted time while the library stays the same, and otherwise
 * rebuild them. Methods call one another under the same lock, which therefore has to be recursive.
 */
#include "inspector/VQParamMediator.h"

#include "inspector/VQInfoBuilders.h"
#include "inspector/VQMediatorReaders.h"
#include "inspector/VQSelectionInfo.h"

#include "document/VQDocument.h"
#include "document/VQUpdateEntries.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "story/VQStory.h"
#include "theme/VQStringAdditions.h"

#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_screenplay.h"
#include "vqtimeline/vq_track.h"

#include <QtDebug>

#include <cmath>

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// These names are also keys: inspectorInfoLocked compares them to choose each tab's content, and a
// time step looks for "Info" and "FX" among them. A name changed only here would lose its content.
const QStringList kTabsAll{"Info", "Tags", "Script", "FX"};
const QStringList kTabsInfoTags{"Info", "Tags"};
const QStringList kTabsMedia{"Info", "Tags", "FX"};
const QStringList kTabsArc{"Info", "Tags", "Script"};

// Null when the context has no document. tagInfo tests for that, while the other callers hand the
// result on to assetForHandle.
VQStory *storyOf(const QVariantMap &context) {
  VQDocument *document = contextDocument(context);
  return document ? document->story() : nullptr;
}

// The order of the tests decides: a root, media container or transition is settled before its
// asset is looked at, and only leaf nodes are judged by asset type.
QStringList tabsOfNode(const VQStoryNodePtr &n) {
  if (n->isRoot() || n->isMediaContainer() || n->isTransition())
    return kTabsInfoTags;
  if (n->isArc())
    return kTabsArc;
  if (!n->isLeafNode())
    return kTabsAll;
  // The type is matched by substring, so one such as "public.video" gets Info, Tags and FX. A leaf
  // without an asset, or with a type that matches nothing, gets all four tabs.
  const auto asset = n->asset();
  const QString t = asset ? asset->metadata().value(QStringLiteral("type")).toString() : QString();
  if (t.contains(QLatin1String("image")) || t.contains(QLatin1String("video")))
    return kTabsMedia;
  if (t.contains(QLatin1String("audio")) || t.contains(QLatin1String("external")))
    return kTabsInfoTags;
  return kTabsAll;
}

// A rate that can show a time: finite and positive, else the project's.
double usableRate(double rate, const QVariantMap &context) {
  if (std::isfinite(rate) && rate > 0)
    return rate;
  VQDocument *document = contextDocument(context);
  return document ? document->projectFrameRate() : 0;
}

QVariant handleObject(const vq_sptr<zi_handle> &handle) {
  return VQVariantFromObject(VQHandle::newWithHandle(handle));
}
} // namespace

// Only the first entry of the selection counts. An empty list gives an invalid variant and so a
// null node, which is passed to the builders as it is. No lock is taken, because the mediator has
// not been handed out yet.
std::shared_ptr<VQParamMediator> VQParamMediator::initWithAssets(const QVariantList &selection,
                                                                 const QVariantMap &context) {
  auto mediator = std::make_shared<VQParamMediator>();
  mediator->madeOn_ = QThread::currentThread();
  const VQStoryNodePtr node = selection.value(0).value<VQStoryNodePtr>();
  mediator->node_ = node;
  mediator->context_ = context;
  mediator->params_ = nodeSelectionParams(node, context);
  mediator->fx_ = fxInfoForNode(node, context);
  mediator->noteBuiltLocked();
  return mediator;
}

// The handle and index are stored before the lists are built, since together they find this
// placement again later. The context kept is the one extended with the clip, and the builders read
// that one rather than the argument.
std::shared_ptr<VQParamMediator> VQParamMediator::initWithClip(const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  auto mediator = std::make_shared<VQParamMediator>();
  mediator->madeOn_ = QThread::currentThread();
  mediator->clipHandle_ = clip ? clip->_handle() : nullptr;
  mediator->clipIndex_ = clipIndexFromContext(clip, context);
  mediator->context_ = contextWithClipLocked(clip, context);
  mediator->params_ = clipSelectionParams(clip, mediator->context_, mediator->clipIndex_);
  mediator->fx_ = fxInfoForClip(clip, mediator->context_);
  mediator->noteBuiltLocked();
  return mediator;
}

// Collects the handles of everything that changed, then looks for the selection's own handle among
// them. For a clip selection a change to the timeline in the context counts as well, not just one
// to the clip's asset.
bool VQParamMediator::representsAsset(const QVariantList &changed) const {
  Lock lock(lock_);
  QList<vq_sptr<zi_handle>> handles;
  for (const QVariant &item : changed) {
    // Imports hand their assets over as they are, not wrapped.
    const vq_sptr<zi_object> base = VQEngineObjectOfEntry(item);
    // Each entry is tried as an asset, then as a story node, then as an array. Array elements that
    // are not assets are skipped, and so are entries of other kinds.
    if (const auto asset = vq_query<zi_asset>(base))
      handles << asset->_handle();
    else if (const auto node = vq_query<zi_storynode>(base))
      handles << node->_handle();
    else if (const auto array = vq_query<zi_array>(base))
      for (uint64_t i = 0; i < array->_count(); ++i)
        if (const auto element = vq_query<zi_asset>(array->_element(i)))
          handles << element->_handle();
  }
  auto among = [&](const vq_sptr<zi_handle> &wanted) {
    for (const vq_sptr<zi_handle> &h : handles)
      if (h && wanted && zi_handle::compare(h.get(), wanted.get()) == 0)
        return true;
    return false;
  };
  // A living node settles the answer alone; the timeline and clip handles are not consulted even
  // if the node does not match.
  if (const VQStoryNodePtr node = node_.lock())
    return among(node->handle());
  const auto timeline = VQObjectFromVariant(context_.value(QStringLiteral("timelineHandle")));
  if (const auto handle = vq_query<zi_handle>(timeline ? timeline->base() : nullptr); handle && among(handle))
    return true;
  return clipHandle_ && among(clipHandle_);
}

// Compares in two stages: the handle tells whether it is the same asset, the uid whether it is the
// same placement. Two clips cut from one asset share the handle and differ in the uid.
bool VQParamMediator::representsClip(const std::shared_ptr<VQObject> &object) const {
  Lock lock(lock_);
  const vq_sptr<zi_clip> clip = vq_query<zi_clip>(object ? object->base() : nullptr);
  const vq_sptr<zi_handle> handle = clip ? clip->_handle() : nullptr;
  if (!handle || !clipHandle_ || zi_handle::compare(handle.get(), clipHandle_.get()) != 0)
    return false;
  // Another placement of the same asset is another selection.
  const vq_sptr<zi_clip> selected = clipFromContextLocked();
  const vq_sptr<zi_string> mine = selected ? selected->_uid() : nullptr, theirs = clip->_uid();
  // A uid missing on either side counts as a match, so when the selected clip cannot be found in
  // the timeline, the equal handle alone decides.
  return !mine || !theirs || zi_string::compare(mine.get(), theirs.get()) == 0;
}

// False for a clip selection and for a node that is gone, since both leave nothing to lock.
bool VQParamMediator::representsProject() const {
  const VQStoryNodePtr node = node_.lock();
  return node && node->isRoot();
}

bool VQParamMediator::representsShow() const {
  const VQStoryNodePtr node = node_.lock();
  return node && node->isShow();
}

QStringList VQParamMediator::tabNames() const {
  Lock lock(lock_);
  return tabNamesLocked();
}

// The caller holds lock_. A clip has no node of its own, so its tabs come from the node found for
// its asset; if the asset or that node is missing, all four tabs are offered.
QStringList VQParamMediator::tabNamesLocked() const {
  VQStoryNodePtr n = node_.lock();
  if (!n) {
    const auto asset = clipHandle_ ? assetForHandle(clipHandle_, storyOf(context_), context_) : nullptr;
    if (!asset || !asset->asset())
      return kTabsAll;
    n = childNodeForAsset(asset, context_);
    if (!n)
      return kTabsAll;
  }
  return tabsOfNode(n);
}

// Writes into the mediator's own records although the method is const, so callers hold lock_. The
// maps share their data implicitly: a later write to a record detaches it and leaves lists already
// handed out unchanged.
QVariantList VQParamMediator::styled(const VQParamList &params) const {
  QVariantList list;
  list.reserve(params.size());
  for (const VQParamPtr &param : params) {
    // Stamped once into the mediator's own records: their retimed copies
    // keep the styles, and each list shares the records' data.
    QVariantMap &data = param->data();
    // The label style serves as the mark that all four entries are set. A record that arrives with
    // this label style already keeps its other three entries as they are.
    if (data.value(VQParamKey::labelStyle) != VQParamKey::capitalized) {
      data.insert(VQParamKey::labelStyle, VQParamKey::capitalized);
      data.insert(VQParamKey::labelAlign, VQParamKey::right);
      data.insert(VQParamKey::textStyle, VQParamKey::noStyle);
      data.insert(VQParamKey::textAlign, VQParamKey::left);
    }
    list.append(data);
  }
  return list;
}

QVariantList VQParamMediator::generalInfo() const {
  Lock lock(lock_);
  return styled(params_);
}

QVariantList VQParamMediator::fxInfo() const {
  Lock lock(lock_);
  return styled(fx_);
}

// Takes no lock itself; tagInfo calls it with lock_ held. The result is null when there is neither
// a living node nor a clip handle.
std::shared_ptr<VQAsset> VQParamMediator::selectedAsset() const {
  if (const VQStoryNodePtr node = node_.lock())
    return node->asset();
  return clipHandle_ ? assetForHandle(clipHandle_, storyOf(context_), context_) : nullptr;
}

// Returns the heading and the tag row in every case. Without a story or an asset both lists stay
// empty, so the tab keeps its two rows.
QVariantList VQParamMediator::tagInfo() const {
  Lock lock(lock_);
  VQStory *story = storyOf(context_);
  const auto asset = selectedAsset();
  QString name;
  QVariantList tags;
  QStringList all;
  if (story && asset && asset->asset()) {
    name = asset->name;
    tags = asset->tagList();
    if (const VQTagNodePtr root = story->tags())
      all = root->allTagNames();
  }
  return {tabGroupParam(QStringLiteral("Tags"), name)->data(), tagParam(QStringLiteral("Tags"), tags, all)->data()};
}

// Finds the story group and the name by separate ways for a node and for a clip, then reads the
// text. A selection whose engine object is not a story group still gets its heading and a script
// row, with no text in it.
QVariantList VQParamMediator::scriptInfo() const {
  Lock lock(lock_);
  VQStory *story = storyOf(context_);
  const vq_sptr<zi_library> library = contextLibrary(context_);
  const VQStoryNodePtr node = node_.lock();
  vq_sptr<zi_storygroup> group;
  QString name;
  if (node) {
    const auto asset = node->asset();
    const vq_sptr<zi_asset> engine = asset ? asset->asset() : nullptr;
    group = vq_query<zi_storygroup>(engine ? engine->_object() : nullptr);
    name = node->name();
  } else if (clipHandle_) {
    const vq_sptr<zi_asset> engine = library ? library->_asset(clipHandle_) : nullptr;
    group = vq_query<zi_storygroup>(engine ? engine->_object() : nullptr);
    const vq_sptr<zi_clip> clip = clipFromContextLocked();
    const vq_sptr<zi_string> title = clip ? clip->_title() : nullptr;
    // The title of the placement wins over the asset's name, as it does in clipSummary.
    if (title) {
      name = VQQString(title);
    } else if (const auto asset = assetForHandle(clipHandle_, story, context_)) {
      name = asset->name;
    }
  }
  QString text;
  if (group) {
    // For a node the text is put together from the node by zi_screenplay; for a clip it is the
    // group's own text. The group found above decides only whether there is a script to read.
    const vq_sptr<zi_string> string = node ? zi_screenplay::text(node->baseNode(), library) : group->_text();
    text = string ? VQQString(string) : QString();
  }
  return {tabGroupParam(QStringLiteral("Script"), name)->data(), scriptParam(QStringLiteral("Script"), text)->data()};
}

QVariantMap VQParamMediator::summary() const {
  Lock lock(lock_);
  return summaryLocked();
}

// The caller holds lock_. A node that has gone and a clip handle that was never set give an empty
// map, without even a title.
QVariantMap VQParamMediator::summaryLocked() const {
  if (const VQStoryNodePtr node = node_.lock())
    return nodeSummary(node);
  if (clipHandle_)
    return clipSummary();
  return {};
}

QVariantMap VQParamMediator::nodeSummary(const VQStoryNodePtr &node) const {
  const auto asset = node->asset();
  const QVariantMap m = asset ? asset->metadata() : QVariantMap();
  QString title = node->name();
  // Tests for null rather than empty, so a name that is present but empty passes without a
  // warning.
  if (title.isNull()) {
    qWarning("warning: clip & asset have no title.");
    title = QString(QLatin1String(""));
  }
  QString level = node->level();
  // A level that contains "Clip" is replaced by the kind of the asset, and is kept as it is when
  // there is no asset.
  if (level.contains(QLatin1String("Clip")) && asset)
    level = asset->kind();
  double duration = node->duration();
  // Three sources are tried in turn until one is not 0: the node's duration, the third of its
  // timing values, its total duration. With timing values 2, 7 and 5 the result is 5; a list of
  // any other length is passed over.
  if (duration == 0) {
    const QVariantList timing = nodeTimingValues(node).toList();
    if (timing.size() == 3)
      duration = timing.at(2).toDouble();
  }
  if (duration == 0)
    duration = node->totalDuration();
  // The asset's rate comes first, then the context's, then the project's through usableRate. A
  // stored rate of -1 is not 0, so it skips the context's rate and is replaced by the project's.
  double rate = m.value(QStringLiteral("timescale")).toDouble();
  if (rate == 0)
    rate = timescaleString(context_).toDouble();
  const QString value =
      node->parent() ? VQAdditions::timecodeWithTimeInSeconds(duration, usableRate(rate, context_)) : QString(QLatin1String(""));
  const bool locked = !editableForLocks(m, context_).toBool();
  // From here the title carries the lock sign and is no longer the plain name; code that needs to
  // know the state should read "locked" instead of the title.
  if (locked)
    title = QStringLiteral("\U0001F512 %1").arg(title);
  return {{QStringLiteral("title"), title},
          {QStringLiteral("level"), level},
          {QStringLiteral("icon"), QVariant::fromValue(asset ? asset->icon() : VQImage())},
          {QStringLiteral("handle"), handleObject(node->handle())},
          {QStringLiteral("value"), value},
          {QStringLiteral("value2"), node->isStoryContainer() ? node->projectIndexStr() : QString(QLatin1String(""))},
          {QStringLiteral("source"), QStringLiteral("library")},
          {QStringLiteral("locked"), locked}};
}

// Without an asset the map is shorter: "icon" and "value2" are absent and "value" is the number 0,
// not a timecode string. Readers of the summary have to cope with both forms.
QVariantMap VQParamMediator::clipSummary() const {
  const auto asset = assetForHandle(clipHandle_, storyOf(context_), context_);
  if (!asset || !asset->asset())
    return {{QStringLiteral("title"), QString(QLatin1String(""))},
            {QStringLiteral("level"), QStringLiteral("File")},
            {QStringLiteral("handle"), handleObject(clipHandle_)},
            {QStringLiteral("value"), 0},
            {QStringLiteral("source"), QStringLiteral("timeline")},
            {QStringLiteral("locked"), false}};
  const vq_sptr<zi_clip> clip = clipFromContextLocked();
  const vq_sptr<zi_string> clipTitle = clip ? clip->_title() : nullptr;
  QString title = clipTitle ? VQQString(clipTitle) : asset->name;
  if (title.isNull()) {
    qWarning("warning: clip & asset have no title.");
    title = QString(QLatin1String(""));
  }
  const VQStoryNodePtr shown = childNodeForAsset(asset, context_);
  const QString value2 = shown && shown->isStoryContainer() ? shown->projectIndexStr() : QString(QLatin1String(""));
  double duration = 0;
  bool locked = false;
  const vq_sptr<zi_timeline> timeline = timelineFromContext(context_);
  const vq_sptr<zi_track> track = timeline && clip ? timeline->_track_for_clip(clip) : nullptr;
  // The length is that of the placement on its track, not of the asset: a segment from 10 to 12.5
  // gives 2.5 seconds. If the timeline, clip, track or segment is missing, it stays 0 and
  // unlocked.
  if (const vq_sptr<zi_segment> segment = track ? track->_segment_for_clip(clip) : nullptr) {
    duration = segment->_end() - segment->_begin();
    locked = segmentFlag(segment, zi_segment::kLockedKey());
  }
  // The reverse of nodeSummary: the context's rate is asked first, and the asset's is used only
  // when that is 0.
  double rate = timescaleString(context_).toDouble();
  if (rate == 0)
    rate = asset->metadata().value(QStringLiteral("timescale")).toDouble();
  VQImage icon = asset->icon();
  if (icon.isNull())
    icon = VQImage::imageNamed(QStringLiteral("FileDocument"));
  return {{QStringLiteral("title"), title},
          {QStringLiteral("level"), asset->kind()},
          {QStringLiteral("icon"), QVariant::fromValue(icon)},
          {QStringLiteral("handle"), handleObject(clipHandle_)},
          {QStringLiteral("value"), VQAdditions::timecodeWithTimeInSeconds(duration, usableRate(rate, context_))},
          {QStringLiteral("value2"), value2},
          {QStringLiteral("source"), QStringLiteral("timeline")},
          {QStringLiteral("locked"), locked}};
}

QVariantMap VQParamMediator::inspectorInfo() const {
  Lock lock(lock_);
  return inspectorInfoLocked();
}

// The caller holds lock_. tagInfo and scriptInfo lock it again, which works only because the mutex
// is recursive. Parameter rows come from the last build, while summary, tags and script are read
// afresh on each call.
QVariantMap VQParamMediator::inspectorInfoLocked() const {
  QVariantMap info{{QStringLiteral("summary"), summaryLocked()}};
  for (const QString &name : tabNamesLocked()) {
    if (name == QLatin1String("Info"))
      info.insert(name, styled(params_));
    else if (name == QLatin1String("Tags"))
      info.insert(name, tagInfo());
    else if (name == QLatin1String("Script"))
      info.insert(name, scriptInfo());
    else if (name == QLatin1String("FX"))
      info.insert(name, styled(fx_));
  }
  return info;
}

vq_sptr<zi_clip> VQParamMediator::clipFromContext() const {
  Lock lock(lock_);
  return clipFromContextLocked();
}

vq_sptr<zi_clip> VQParamMediator::clipFromContextLocked() const { return clipInContext(context_); }

// Looks in the timeline of the context given, which need not be the stored one. Null means no
// timeline, no clip handle, no placement left, or an index that no longer fits.
vq_sptr<zi_clip> VQParamMediator::clipInContext(const QVariantMap &context) const {
  const vq_sptr<zi_timeline> timeline = timelineFromContext(context);
  if (!timeline || !clipHandle_)
    return nullptr;
  const vq_sptr<zi_array> clips = timeline->_clips_for_handle(clipHandle_);
  const uint64_t count = clips ? clips->_count() : 0;
  if (count == 0)
    return nullptr;
  // A single match is taken without looking at the index, so a stale index does no harm: index 5
  // with one clip gives that clip, but with three clips it ends in the error below.
  if (count == 1)
    return vq_query<zi_clip>(clips->_element(0));
  if (clipIndex_ >= 0 && uint64_t(clipIndex_) < count)
    return vq_query<zi_clip>(clips->_element(uint64_t(clipIndex_)));
  mediatorError("clipFromContext: clip index=%d, out of range for this timeline (%zu clips with same handle). Clip "
                "deleted?\n",
                clipIndex_, size_t(count));
  return nullptr;
}

// Changes only the context. The rows keep their old values until updatedTimeInfo or
// updatedTimeValues measures the new time against the time of the last build.
void VQParamMediator::setTime(double seconds) {
  Lock lock(lock_);
  context_.insert(QStringLiteral("time"), seconds);
}

// The leading colons reach the free function, whose name this method hides. If the context ends up
// with another library, the next time step rebuilds the rows instead of shifting them.
void VQParamMediator::takeCurrentLibrary() {
  Lock lock(lock_);
  ::takeCurrentLibrary(context_);
}

// Rebuilds both lists from the current context. When the clip can no longer be found it returns
// nothing and leaves lists, index and build notes untouched. With neither node nor clip handle the
// old lists stay and are noted as built at the current time.
std::optional<QVariantMap> VQParamMediator::updatedAssetInfo() {
  Lock lock(lock_);
  if (const VQStoryNodePtr node = node_.lock()) {
    params_ = nodeSelectionParams(node, context_);
    fx_ = fxInfoForNode(node, context_);
  } else if (clipHandle_) {
    const vq_sptr<zi_clip> clip = clipFromContextLocked();
    if (!clip)
      return std::nullopt;
    // The extended context is used for this build alone and is not stored. The index is read again
    // from it before the parameters, which depend on it.
    const QVariantMap c = contextWithClipLocked(clip, context_);
    clipIndex_ = clipIndexFromContext(clip, c);
    params_ = clipSelectionParams(clip, c, clipIndex_);
    fx_ = fxInfoForClip(clip, c);
  }
  noteBuiltLocked();
  return inspectorInfoLocked();
}

// Rows may be shifted only if they were built from the library the context holds now; otherwise
// both time methods fall back to a full rebuild.
bool VQParamMediator::retimesBuiltRows() const {
  Lock lock(lock_);
  return built_ && contextLibrary(context_) == builtLibrary_;
}

// Returns only the tabs that have rows following time, each holding just those rows. After a
// change of library it returns the complete information instead, or nothing if the clip is gone.
std::optional<QVariantMap> VQParamMediator::updatedTimeInfo() {
  Lock lock(lock_);
  if (!retimesBuiltRows())
    return updatedAssetInfo();
  // Measured from the last build, not from the previous step, and builtTime_ does not advance
  // here. Rows built at 10 and stepped to 12 and then 15 get 2 and then 5, so retimed has to
  // accept a record that was already moved.
  const double delta = context_.value(QStringLiteral("time")).toDouble() - builtTime_;
  // The tabs follow the library the lists were built from: read once per build.
  if (!builtTabs_)
    builtTabs_ = tabNamesLocked();
  const QStringList &tabs = *builtTabs_;
  QVariantMap info;
  auto follow = [&](VQParamList &list, const QString &tab) {
    VQParamList moved;
    for (VQParamPtr &param : list)
      if (param->followsTime()) {
        // Assigning through the reference stores the moved record in the mediator, so a later
        // generalInfo or fxInfo shows the new time. This happens even when the tab is not shown;
        // the tab test only limits what is returned.
        param = param->retimed(delta);
        moved.append(param);
      }
    if (!moved.isEmpty() && tabs.contains(tab))
      info.insert(tab, styled(moved));
  };
  follow(params_, QStringLiteral("Info"));
  follow(fx_, QStringLiteral("FX"));
  return info;
}

// The lighter form of a time step: it hands out name, type and new values for each row and leaves
// the stored records at their build time. Either the rows are filled or a rebuild was tried, never
// both.
VQInspectorTimeStep VQParamMediator::updatedTimeValues() {
  Lock lock(lock_);
  VQInspectorTimeStep step;
  if (!retimesBuiltRows()) {
    step.rebuilt = updatedAssetInfo();
    return step;
  }
  const double delta = context_.value(QStringLiteral("time")).toDouble() - builtTime_;
  if (!builtTabs_)
    builtTabs_ = tabNamesLocked();
  auto follow = [&](const VQParamList &list, const QString &tab) {
    if (!builtTabs_->contains(tab))
      return;
    for (const VQParamPtr &param : list)
      if (param->followsTime())
        step.rows.append({param->name(), param->type(), param->timeValues(delta)});
  };
  follow(params_, QStringLiteral("Info"));
  follow(fx_, QStringLiteral("FX"));
  return step;
}

// Has to run after each build, with lock_ held. It sets the point from which steps are measured
// and drops the tab names, so that the next step reads them for the new lists. A context without a
// time counts as 0.
void VQParamMediator::noteBuiltLocked() {
  built_ = true;
  builtTabs_.reset();
  builtTime_ = context_.value(QStringLiteral("time")).toDouble();
  builtLibrary_ = contextLibrary(context_);
}

// Rebuilds from the clip passed in but keeps the stored handle, index and context, so the
// selection itself does not move. An object that is not a clip changes nothing, and the current
// information is returned.
QVariantMap VQParamMediator::updatedClipInfo(const std::shared_ptr<VQObject> &object) {
  Lock lock(lock_);
  if (const vq_sptr<zi_clip> clip = vq_query<zi_clip>(object ? object->base() : nullptr)) {
    const QVariantMap c = contextWithClipLocked(clip, context_);
    params_ = clipSelectionParams(clip, c, clipIndex_);
    fx_ = fxInfoForClip(clip, c);
    noteBuiltLocked();
  }
  return inspectorInfoLocked();
}

int32_t VQParamMediator::clipIndex() const {
  Lock lock(lock_);
  return clipIndex_;
}

// The list is a copy, but its pointers lead to the mediator's own records, which styled writes to
// under the lock.
VQParamList VQParamMediator::params() const {
  Lock lock(lock_);
  return params_;
}

VQParamList VQParamMediator::fx() const {
  Lock lock(lock_);
  return fx_;
}

QVariantMap VQParamMediator::context() const {
  Lock lock(lock_);
  return context_;
}

// Replaces time and library along with the rest and rebuilds nothing. The lists, and the time and
// library noted for them, stay as they were until the next update.
void VQParamMediator::setContext(const QVariantMap &context) {
  Lock lock(lock_);
  context_ = context;
}

vq_sptr<zi_handle> VQParamMediator::clipHandle() const {
  Lock lock(lock_);
  return clipHandle_;
}
