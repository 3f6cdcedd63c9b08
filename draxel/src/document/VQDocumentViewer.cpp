// What the viewer shows: frame requests completed against the document's
// state, and a single asset at a time.

#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "document/VQFrameRequests.h"
#include "document/VQTimelineTab.h"
#include "timeline_model/VQTimelineModel.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

#include "vqbase/vq_graph.h"

VQFrameRequestState VQDocument::frameRequestState() const {
  VQFrameRequestState state;
  const auto library = story_->library();
  state.library = library ? library->library() : nullptr;
  const VQDocumentWindows *shown = windows();
  const auto context = shown ? shown->viewerContext() : nullptr;
  const auto engineContext = vq_query<zi_context>(context ? context->base() : nullptr);
  state.viewerTime = engineContext ? engineContext->_time() : 0;
  state.selectedTimescale = [this] { return selectedTimescale(); };
  return state;
}

void VQDocument::documentStateUpdateRequest(const QVariant &request) {
  const auto infos = VQFrameInfosForRequest(request, frameRequestState());
  VQDocumentWindows *shown = windows();
  if (!infos || !shown) return;
  shown->showViewerFrames(*infos);
  // Frames of the open timeline: the label names it, whatever was selected
  // in the library before (a clip dragged from there, say).
  const VQTimelineTab *tab = currentTimelineTab();
  const VQTimelineModelPtr model = tab ? tab->representedObject() : nullptr;
  const std::shared_ptr<VQObject> timeline = model ? model->handleObject() : nullptr;
  const QVariantMap first = request.typeId() == QMetaType::QVariantList ? request.toList().value(0).toMap() : request.toMap();
  const std::shared_ptr<VQObject> handle = VQObjectFromVariant(first.value(VQInfoHandle));
  if (timeline && handle && timeline->base() && handle->base() == timeline->base()) showSource(false, model->title());
}

void VQDocument::updateViewerWithAsset(const vq_sptr<zi_asset> &asset, double time) {
  VQDocumentWindows *shown = windows();
  if (!shown) return;
  const QVariantMap info = VQFrameInfoForAsset(asset, time, frameRequestState());
  shown->showViewerAsset(VQObject::newWithObject(asset ? asset->_object() : nullptr), info);
}
