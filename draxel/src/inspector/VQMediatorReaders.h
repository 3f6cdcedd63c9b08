#pragma once
// What the inspector's parameter builders read a selection through: the
// selection context (document, library value, timeline, time, locks), the
// assets, graphs and story nodes behind engine handles, the effect nodes of a
// graph and the timing of clips. Stateless; every call reads anew.

#include "nodes/VQParam.h"
#include "story/VQStoryNode.h"

#include "vqbase/vq_audio_gain.h"
#include "vqbase/vq_color_node.h"
#include "vqbase/vq_framing.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_transform.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_transition.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class VQAsset;
class VQDocument;
class VQStory;

// The " • " that joins story path elements in the Info tab.
extern const QString VQStoryPathSeparator;

// printf-style report through the engine's error stream ("error: " ...).
void mediatorError(const char *format, ...);

// Context readers.
VQDocument *contextDocument(const QVariantMap &context);
// The context's "library" value when present, else the document's current one.
vq_sptr<zi_library> contextLibrary(const QVariantMap &context);
// The context with "library" set to the document's current library value.
QVariantMap contextWithCurrentLibrary(const QVariantMap &context);
// The same in place; a context that holds that value already is left as it is.
void takeCurrentLibrary(QVariantMap &context);
vq_sptr<zi_timeline> timelineFromContext(const QVariantMap &context);
vq_sptr<zi_context> graphContextFromContext(const QVariantMap &context);
// "%g" of the dictionary's "timescale"; "0" when absent.
QString timescaleString(const QVariantMap &dict);
// The frame rate to show: the context's, else the project's when the context
// gives none usable (a library selection).
double contextFrameRate(const QVariantMap &context);
QVariant editableForLocks(const QVariantMap &metadata, const QVariantMap &context);
// The preference "timeDisplayUnit", invalid when unset.
QVariant timeDisplayUnit();

// Group records of a tab.
VQParamPtr tabGroupParam(const QString &name, const QString &parentName);
VQParamPtr arcGroupParam(const QString &name, const QString &parentName);

// Assets, graphs and nodes behind handles.
std::shared_ptr<VQAsset> assetForHandle(const vq_sptr<zi_handle> &handle, VQStory *story, const QVariantMap &context);
vq_sptr<zi_graph> graphForAsset(const vq_sptr<zi_asset> &asset);
VQStoryNodePtr childNodeForAsset(const std::shared_ptr<VQAsset> &asset, const QVariantMap &context);
VQStoryNodePtr nodeForHandle(const vq_sptr<zi_handle> &handle, const QVariantMap &context, int clipIndex);

// The index-th node of a graph answering one engine interface; null past the end.
vq_sptr<zi_transition> findTransitionNode(const vq_sptr<zi_graph> &graph, int32_t index);
vq_sptr<zi_audio_gain_node> findAudioGainNode(const vq_sptr<zi_graph> &graph, int32_t index);
vq_sptr<zi_color_node> findColorNode(const vq_sptr<zi_graph> &graph, int32_t index);
vq_sptr<zi_orientation_node> findOrientationNode(const vq_sptr<zi_graph> &graph, int32_t index);

VQPinPtr audioGainPin(const vq_sptr<zi_graph> &graph, const QVariantMap &context);
VQPinPtr audioGainPinFromClip(const vq_sptr<zi_clip> &clip, const QVariantMap &context);
VQPinPtr assetAudioGainPin(const vq_sptr<zi_asset> &asset, const QVariantMap &context);

// Clips in the selection's timeline.
int32_t clipIndexFromContext(const vq_sptr<zi_clip> &clip, const QVariantMap &context);
QVariantMap contextWithClipLocked(const vq_sptr<zi_clip> &clip, const QVariantMap &context);
vq_sptr<zi_clip> clipForHandle(const vq_sptr<zi_handle> &handle, const vq_sptr<zi_timeline> &timeline);
// A segment flag ("locked", "disabled", "muted") read as a 32-bit integer.
bool segmentFlag(const vq_sptr<zi_segment> &segment, const vq_sptr<zi_string> &key);
vq_sptr<zi_segment> segmentOfClip(const vq_sptr<zi_timeline> &timeline, const vq_sptr<zi_clip> &clip);

// Timing values: In, Out, Duration.
QVariantList assetTimingValues(const std::shared_ptr<VQAsset> &asset);
QVariantList timingValuesForClip(const vq_sptr<zi_clip> &clip, const vq_sptr<zi_timeline> &timeline);
QVariant nodeTimingValues(const VQStoryNodePtr &node);
QVariantList timingValues(const vq_sptr<zi_clip> &clip, const VQStoryNodePtr &node, const QVariantMap &context);
