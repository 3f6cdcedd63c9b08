#include "viewer/VQPlayerViewController.h"

#include "library/VQObject.h"

#include "vqbase/vq_graph.h"
#include "vqbase/vq_library.h"

VQPlayerViewController::VQPlayerViewController(QObject *parent) : VQViewController(parent) {
  setView(new QWidget);
}

void VQPlayerViewController::setCatalog(const std::shared_ptr<VQObject> &library) {
  catalog_ = library;
  ++catalogUpdates_;
}

void VQPlayerViewController::setFramesInfo(const QVariantList &infos) {
  framesInfo_ = infos;
  ++framesInfoCalls_;
}

void VQPlayerViewController::setFrameInfo(const QVariantMap &info) { frameInfo_ = info; }

std::shared_ptr<VQObject> VQPlayerViewController::context() const {
  const vq_sptr<zi_library> library = vq_query<zi_library>(catalog_ ? catalog_->base() : nullptr);
  return VQObject::newWithObject(zi_context::create(library, contextTime_, nullptr));
}
