// What the viewer shows: frame requests completed against the document's
// state, and a single asset at a time.

#include "document/VQDocument.h"
#include "document/VQFrameRequests.h"
#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "viewer/VQPlayerViewController.h"

#include "vqbase/vq_graph.h"

VQFrameRequestState VQDocument::frameRequestState() const {
  VQFrameRequestState state;
  const auto library = story_->library();
  state.library = library ? library->library() : nullptr;
  const VQPlayerViewController *player = windowController_ ? windowController_->playerViewController() : nullptr;
  const auto context = player ? player->context() : nullptr;
  const auto engineContext = vq_query<zi_context>(context ? context->base() : nullptr);
  state.viewerTime = engineContext ? engineContext->_time() : 0;
  state.selectedTimescale = [this] { return selectedTimescale(); };
  return state;
}

void VQDocument::documentStateUpdateRequest(const QVariant &request) {
  const auto infos = VQFrameInfosForRequest(request, frameRequestState());
  if (!infos || !windowController_) return;
  windowController_->playerViewController()->setFramesInfo(*infos);
}

void VQDocument::updateViewerWithAsset(const vq_sptr<zi_asset> &asset, double time) {
  if (!windowController_) return;
  const QVariantMap info = VQFrameInfoForAsset(asset, time, frameRequestState());
  VQPlayerViewController *player = windowController_->playerViewController();
  player->setSelection(VQObject::newWithObject(asset ? asset->_object() : nullptr));
  player->setFrameInfo(info);
}
