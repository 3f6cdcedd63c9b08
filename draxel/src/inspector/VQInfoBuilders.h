#pragma once
// The builders of the inspector's Info and FX tabs: each turns a selected
// story node or timeline clip into an ordered list of parameter records, a
// group record first and its rows after it. Pure functions of their
// arguments, the context's library value and the preferences.

#include "nodes/VQParam.h"
#include "story/VQStoryNode.h"

#include "vqbase/vq_graph.h"
#include "vqtimeline/vq_clip.h"

#include <QVariantMap>

#include <memory>

class VQAsset;

// Which builder shows a selection.
VQParamList nodeSelectionParams(const VQStoryNodePtr &node, const QVariantMap &context);
VQParamList clipSelectionParams(const vq_sptr<zi_clip> &clip, const QVariantMap &context, int32_t clipIndex);

// Project and media containers.
VQParamList projectInfoParams(const VQStoryNodePtr &node, const QVariantMap &context);
VQParamList containerInfoParams(const VQStoryNodePtr &node);

// Media assets and clips, and their source file.
VQParamList assetInfoParams(const VQStoryNodePtr &node, const QVariantMap &context);
VQParamList generalParamsFromClip(const vq_sptr<zi_clip> &clip, const QVariantMap &context, int32_t clipIndex);
VQParamList mediaInfoParams(const std::shared_ptr<VQAsset> &asset, const QVariantMap &context);

// Story levels.
VQParamList showInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip, const QVariantMap &context);
VQParamList arcInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip, const QVariantMap &context);
VQParamList storyNodeInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip, const QVariantMap &context);

// Text, transition and external items.
VQParamList textClipInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip, const QVariantMap &context);
VQParamList transitionClipInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip,
                                     const QVariantMap &context);
VQParamList externalAssetInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip,
                                    const QVariantMap &context);
// Bit 0: the clip before the transition ends at its begin; bit 1: the clip
// after it begins at its end.
int clipEdgesOfTransition(const vq_sptr<zi_clip> &clip, const QVariantMap &context);

// The FX tab: colour, orientation, framing and transform groups of a graph.
VQParamList fxParamsForGraph(const vq_sptr<zi_graph> &graph, const QVariantMap &context, const QVariantMap &metadata);
bool isEffectActive(const vq_sptr<zi_node> &node, const vq_sptr<zi_graph> &graph, const vq_sptr<zi_context> &eval);
VQParamList fxInfoForNode(const VQStoryNodePtr &node, const QVariantMap &context);
VQParamList fxInfoForClip(const vq_sptr<zi_clip> &clip, const QVariantMap &context);
