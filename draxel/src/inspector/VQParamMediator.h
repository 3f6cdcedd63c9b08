#pragma once
// The inspector's mediator as the document sees it, until the inspector
// lands: made for a clip and its context on the document's inspector queue,
// it answers an information dictionary naming what it was made for.

#include "library/VQObject.h"

#include "vqtimeline/vq_clip.h"

#include <QThread>
#include <QVariantMap>

#include <memory>

class VQParamMediator {
public:
  static std::shared_ptr<VQParamMediator> initWithClip(const vq_sptr<zi_clip> &clip, const QVariantMap &context);

  // {"clip": the clip (VQObject), "context": the inspector context}.
  QVariantMap inspectorInfo() const;
  vq_sptr<zi_clip> clip() const { return clip_; }
  QVariantMap context() const { return context_; }
  QThread *madeOn() const { return madeOn_; }

private:
  vq_sptr<zi_clip> clip_;
  QVariantMap context_;
  QThread *madeOn_ = nullptr;
};
