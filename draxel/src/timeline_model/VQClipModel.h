#pragma once
// A read-only model of one engine clip and its range; a segment model can be
// made from it (the second half of a cut is made this way).

#include "library/VQObject.h"

#include "vqtimeline/vq_clip.h"

#include <memory>

class VQClipModel {
public:
  explicit VQClipModel(const vq_sptr<zi_clip> &clip);

  // The wrapped clip; a model of no clip (range 0 to 0) for anything else.
  static std::shared_ptr<VQClipModel> newWithClip(const std::shared_ptr<VQObject> &object);
  // The clip the asset becomes on a timeline (VQClipFromAsset).
  static std::shared_ptr<VQClipModel> newWithAsset(const std::shared_ptr<VQObject> &object);

  std::shared_ptr<VQObject> clipObject() const { return clipObject_; }
  double bgn() const { return bgn_; }
  double end() const { return end_; }
  vq_sptr<zi_clip> clip() const { return clip_; }

private:
  std::shared_ptr<VQObject> clipObject_;
  double bgn_ = 0;
  double end_ = 0;
  vq_sptr<zi_clip> clip_;
};
