#include "inspector/VQParamMediator.h"

std::shared_ptr<VQParamMediator> VQParamMediator::initWithClip(const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  auto mediator = std::make_shared<VQParamMediator>();
  mediator->clip_ = clip;
  mediator->context_ = context;
  mediator->madeOn_ = QThread::currentThread();
  return mediator;
}

QVariantMap VQParamMediator::inspectorInfo() const {
  return {{QStringLiteral("clip"), VQVariantFromObject(VQObject::newWithObject(clip_))},
          {QStringLiteral("context"), context_}};
}
