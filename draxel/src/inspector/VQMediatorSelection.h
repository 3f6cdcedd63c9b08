#pragma once
// What one inspector edit works on: the graph of the selection, the effect
// node it names, and where the graph came from (a clip, an asset or the
// asset's timeline). Rebuilt for every event from the document's current
// library.

#include "inspector/VQParamMediator.h"

#include "vqbase/vq_asset.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"

#include <QVariant>

#include <optional>

struct VQParamMediator::Selection {
  vq_sptr<zi_context> context; // the current library at "time" + "clipOffset"
  vq_sptr<zi_graph> graph;
  vq_sptr<zi_node> node;
  vq_sptr<zi_asset> asset;       // none when the graph is the clip's own
  vq_sptr<zi_clip> clip;         // none for library selections
  vq_sptr<zi_timeline> timeline; // when graph is this timeline's own graph
  QVariantMap editContext;       // the mediator's context over the current library
};

// A number from a control: finite only; text read in the C locale.
std::optional<double> finiteNumber(const QVariant &value);
// A check box sends a number or "0"/"1"; anything else is not a boolean.
std::optional<bool> booleanValue(const QVariant &value);

// The first node of an engine class name in graph; logs and answers null
// when the name is unknown or the graph holds none.
vq_sptr<zi_node> nodeForClassName(const QString &className, const vq_sptr<zi_graph> &graph);

class VQDocument;
// The engine library the document holds now; null without one.
vq_sptr<zi_library> currentLibrary(VQDocument *document);

// The timeline asset under the context's "timelineHandle" holding timeline as
// its new object; handle and meta carried over.
vq_sptr<zi_asset> timelineAsset(const QVariantMap &context, const vq_sptr<zi_library> &library,
                                const vq_sptr<zi_timeline> &timeline);
