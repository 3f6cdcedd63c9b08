// Blends of weighted images, and frames of media files as images.
#include "vqbase/vq_image_blend.h"

#include "vqbase/vq_draw.h"

#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"

// Mixes images by passing each through a colour matrix built from its amounts and drawing the
// results into one context. In the default mode each weighted image is laid over those before it;
// in sum mode they are added together in a target of their own, and that sum is laid over what
// lies below. A layered blend whose first image is a matching sum can instead be turned into a
// drawable that adds directly into the shared target. Single media frames and scenes seen through
// a camera are wrapped as images too. Instances are created by class name from a descriptor
// dictionary, so the keys written by the creating functions must be those the constructors read.
const vq_sptr<zi_string>& zi_image_blend::kClassNameValue() { VQ_KEY_STRING("zi_image_blend"); }
const vq_sptr<zi_string>& zi_image_blend::kImagesKey() { VQ_KEY_STRING("images"); }
const vq_sptr<zi_string>& zi_image_blend::kAmountsKey() { VQ_KEY_STRING("amounts"); }
const vq_sptr<zi_string>& zi_image_blend::kModesKey() { VQ_KEY_STRING("modes"); }
const vq_sptr<zi_string>& vq_blend_mode_sum() { VQ_KEY_STRING("sum"); }
const vq_sptr<zi_string>& zi_image_from_scene::kClassNameValue() { VQ_KEY_STRING("zi_image_from_scene"); }
const vq_sptr<zi_string>& zi_image_from_scene::kCameraKey() { VQ_KEY_STRING("camera"); }
const vq_sptr<zi_string>& zi_image_from_scene::kDrawableKey() { VQ_KEY_STRING("drawable"); }

namespace {

// The identity with four amounts (read as floats) on the diagonal; missing ones are 0.
void diagonal_of(const vq_sptr<zi_value>& amount, double m[16]) {
  float a[4] = {0, 0, 0, 0};
  zi_value::copy_values(amount.get(), vq_type_float32, 0, a, 4);
  for (int i = 0; i < 16; ++i) m[i] = 0.0;
  // Index i * 5 walks the diagonal 0, 5, 10, 15 of a 4x4 matrix. Amounts {0.5, 0.5, 0.5, 1} halve
  // the first three channels and keep the fourth.
  for (int i = 0; i < 4; ++i) m[i * 5] = a[i];
}

// The summed images of one blend accumulated on their own: drawn into a target
// of their own (cleared), they add up there, and the blend lays that sum over
// what lies below it. Added into the shared target instead, they would add
// into the picture below as well.
class zi_image_sum final : public _zi_image {
 public:
  static const vq_sptr<zi_string>& kClassNameValue() { VQ_KEY_STRING("_zi_image_sum"); }
  static const vq_sptr<zi_string>& kWeightedKey() { VQ_KEY_STRING("weighted"); }
  static const vq_sptr<zi_string>& kDescriptionKey() { VQ_KEY_STRING("description"); }

  // The description is the one the owning blend built for itself, so the sum has the same size,
  // and through it the same viewport, as that blend.
  explicit zi_image_sum(const vq_sptr<zi_dict>& descriptor)
      : _zi_image(descriptor),
        weighted_(descriptor ? descriptor->value_as<zi_array>(kWeightedKey()) : nullptr),
        description_(descriptor ? descriptor->value_as<zi_dict>(kDescriptionKey()) : nullptr) {
    uint32_t size[2] = {0, 0};
    zi_value::copy_values(description_ ? description_->value_as<zi_value>(MediaVideoDimensionsKey()).get() : nullptr,
                          vq_type_uint32, 0, size, 2);
    size_ = {size[0], size[1]};
  }

  vq_rectd _viewport() const override { return vq_image_viewport_from_size(size_); }
  vq_sptr<zi_dict> _description() const override { return description_; }
  vq_v2u _size() const override { return size_; }
  int32_t _draw(zi_dctx* context) override {
    const uint64_t n = weighted_ ? weighted_->_count() : 0;
    // With no context, an empty list still counts as success; 22 is returned only when there was
    // something to draw.
    if (!context) return n ? 22 : 0;
    // The first nonzero result ends the loop and is passed on, so later images are not added after
    // a failure.
    for (uint64_t i = 0; i < n; ++i)
      if (int32_t r = context->_add_summed(vq_query<zi_drawable>(weighted_->_element(i)))) return r;
    return 0;
  }

 private:
  vq_sptr<zi_array> weighted_;
  vq_sptr<zi_dict> description_;
  vq_v2u size_{0, 0};
};

[[maybe_unused]] zi_factory* const sum_factory = vq_uniq_declare<zi_image_sum>("_zi_image_sum");

// Summed images added into the target as they are drawn, then the others laid over them.
class zi_sum_in_place final : public zi_drawable {
 public:
  static const vq_sptr<zi_string>& kClassNameValue() { VQ_KEY_STRING("_zi_sum_in_place"); }
  static const vq_sptr<zi_string>& kSummedKey() { VQ_KEY_STRING("summed"); }
  static const vq_sptr<zi_string>& kOverKey() { VQ_KEY_STRING("over"); }

  explicit zi_sum_in_place(const vq_sptr<zi_dict>& descriptor)
      : zi_drawable(descriptor),
        summed_(descriptor ? descriptor->value_as<zi_array>(kSummedKey()) : nullptr),
        over_(descriptor ? descriptor->value_as<zi_array>(kOverKey()) : nullptr) {}

  // The summed images must come before the others: adding them later would add into the layers
  // already laid down. Unlike the blend's own _draw, a null context gives 22 even when both lists
  // are empty.
  int32_t _draw(zi_dctx* context) override {
    if (!context) return 22;
    for (uint64_t i = 0, n = summed_ ? summed_->_count() : 0; i < n; ++i)
      if (int32_t r = context->_add_summed(vq_query<zi_drawable>(summed_->_element(i)))) return r;
    for (uint64_t i = 0, n = over_ ? over_->_count() : 0; i < n; ++i)
      if (int32_t r = context->_add_drawable(vq_query<zi_drawable>(over_->_element(i)))) return r;
    return 0;
  }

 private:
  vq_sptr<zi_array> summed_, over_;
};

[[maybe_unused]] zi_factory* const in_place_factory = vq_uniq_declare<zi_sum_in_place>("_zi_sum_in_place");

}  // namespace

// Prepares everything drawing needs: the weighted images, the joined bounds, the description and,
// in sum mode, the image that accumulates them. The order matters, since the description takes the
// final bounds and the sum image takes the description.
zi_image_blend::zi_image_blend(const vq_sptr<zi_dict>& descriptor) : _zi_image(descriptor) {
  vq_sptr<zi_array> images = descriptor ? descriptor->value_as<zi_array>(kImagesKey()) : nullptr;
  vq_sptr<zi_array> amounts = descriptor ? descriptor->value_as<zi_array>(kAmountsKey()) : nullptr;
  std::vector<vq_sptr<zi_image>> weighted;
  vq_recti bounds{0, 0, 0, 0};
  for (uint64_t i = 0, n = images ? images->_count() : 0; i < n; ++i) {
    vq_sptr<zi_image> image = vq_query<zi_image>(images->_items()[i]);
    vq_sptr<zi_dict> info = image ? image->_description() : nullptr;
    // These zeros stand when an image has no description, so it then contributes an empty
    // rectangle.
    int32_t origin[2] = {0, 0};
    uint32_t size[2] = {0, 0};
    zi_value::copy_values(info ? info->value_as<zi_value>(MediaVideoOriginKey()).get() : nullptr, vq_type_int32, 0,
                          origin, 2);
    zi_value::copy_values(info ? info->value_as<zi_value>(MediaVideoDimensionsKey()).get() : nullptr,
                          vq_type_uint32, 0, size, 2);
    vq_recti rect;
    vq_recti_make(&rect, origin[0], origin[1], size[0], size[1]);
    vq_recti joined;
    // Grows the bounds by each image's rectangle in pixels: {0, 0, 100, 50} joined with {50, 0,
    // 100, 100} gives {0, 0, 150, 100}, and the blend becomes 150x100. The result goes through a
    // separate variable because bounds is also an input.
    vq_recti_union(&joined, &rect, &bounds);
    bounds = joined;
    double m[16];
    diagonal_of(amounts ? vq_query<zi_value>(amounts->_element(i)) : nullptr, m);
    weighted.push_back(vq_image_color_matrix(image, m));
  }
  weighted_ = vq_array_from(weighted);
  const vq_sptr<zi_string> modes = descriptor ? descriptor->value_as<zi_string>(kModesKey()) : nullptr;
  // Only the exact string "sum" selects adding. Absent modes, or an object there that is not a
  // string, leave the blend layered.
  summed_ = modes && zi_string::compare(modes.get(), vq_blend_mode_sum().get()) == 0;
  size_ = {static_cast<uint32_t>(bounds.width), static_cast<uint32_t>(bounds.height)};
  description_ = vq_dict_of({{MediaVideoOrientationKey(), vq_value_of<unsigned int>({4u})},
                             {MediaVideoDimensionsKey(), vq_value_of<unsigned int>({size_.width, size_.height})},
                             {MediaVideoOriginKey(), vq_value_of<int>({bounds.x, bounds.y})}});
  // Stays null for an empty list or an empty extent. Both draw_sum and _with_first_sum_in_place
  // test for that before using it.
  if (summed_ && !weighted.empty() && size_.width && size_.height)
    sum_ = vq_query<zi_image>(zi_class::create_instance(
        vq_dict_of({{zi_instance::kClassNameKey(), zi_image_sum::kClassNameValue()},
                    {zi_image_sum::kWeightedKey(), weighted_},
                    {zi_image_sum::kDescriptionKey(), description_}})));
}

// Depends on the size alone. The origin does not show in it, which is why _with_first_sum_in_place
// compares origins separately.
vq_rectd zi_image_blend::_viewport() const { return vq_image_viewport_from_size(size_); }

// Offers a replacement for drawing this blend that needs no separate target for its first image's
// sum. Returns null when the shortcut does not apply, and the blend can then be drawn by _draw as
// usual.
vq_sptr<zi_drawable> zi_image_blend::_with_first_sum_in_place() const {
  const uint64_t n = weighted_ ? weighted_->_count() : 0;
  // A sum blend would add its first image rather than lay others over it, and with fewer than two
  // images there is nothing to lay on top.
  if (summed_ || n < 2) return {};
  const vq_sptr<zi_image_blend> first = vq_query<zi_image_blend>(weighted_->_element(0));
  if (!first || !first->sum_ || !first->weighted_) return {};
  // Drawn apart, the sum fills a target of its own extent laid where the blend's is.
  const vq_rectd a = first->_viewport(), b = _viewport();
  const vq_sptr<zi_value> origin = first->description_->value_as<zi_value>(MediaVideoOriginKey());
  const vq_sptr<zi_value> own_origin = description_->value_as<zi_value>(MediaVideoOriginKey());
  // The comparison is exact because adding in place skips the step that would fit the sum's target
  // into this blend's. A 100x50 sum inside a 200x50 blend is refused, as is one of equal size
  // whose origin is {10, 0} against {0, 0}.
  if (first->size_.width != size_.width || first->size_.height != size_.height || a.x != b.x || a.y != b.y ||
      a.width != b.width || a.height != b.height || !origin || !own_origin ||
      origin->element_as<int>(0) != own_origin->element_as<int>(0) ||
      origin->element_as<int>(1) != own_origin->element_as<int>(1))
    return {};
  std::vector<vq_sptr<zi_object>> over;
  // Starts at 1 because element 0 is the sum itself, replaced below by its own weighted images.
  for (uint64_t i = 1; i < n; ++i)
    if (vq_sptr<zi_object> image = weighted_->_element(i)) over.push_back(std::move(image));
  return vq_query<zi_drawable>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_sum_in_place::kClassNameValue()},
                  {zi_sum_in_place::kSummedKey(), first->weighted_},
                  {zi_sum_in_place::kOverKey(), vq_array_from(over)}})));
}


vq_sptr<zi_image> vq_image_blend(const vq_sptr<zi_array>& images, const vq_sptr<zi_array>& amounts,
                                 const vq_sptr<zi_object>& modes) {
  if (!images || !amounts) return {};
  std::vector<vq_sptr<zi_image>> kept_images;
  std::vector<vq_sptr<zi_value>> kept_amounts;
  for (uint64_t i = 0, n = images->_count(); i < n; ++i) {
    vq_sptr<zi_image> image = vq_query<zi_image>(images->_items()[i]);
    vq_sptr<zi_value> amount = vq_query<zi_value>(amounts->_element(i));
    // Dropping the image and its amount together keeps the two lists in step: if B has no amount
    // in A, B, C, then A and C remain, each with its own amount.
    if (!image || !amount) continue;
    kept_images.push_back(image);
    kept_amounts.push_back(amount);
  }
  if (kept_images.empty()) return {};
  // One remaining image needs no blend, only its colour matrix, and the modes then play no part.
  if (kept_images.size() == 1) {
    double m[16];
    diagonal_of(kept_amounts[0], m);
    return vq_image_color_matrix(kept_images[0], m);
  }
  return vq_query<zi_image>(zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), zi_image_blend::kClassNameValue()},
                                                                  {zi_image_blend::kImagesKey(), vq_array_from(kept_images)},
                                                                  {zi_image_blend::kAmountsKey(), vq_array_from(kept_amounts)},
                                                                  {zi_image_blend::kModesKey(), modes}})));
}

// Opens the media with the path and time merged into the caller's request, or with those two alone
// when there is no request, and wraps the resulting buffer as an image.
vq_sptr<zi_image> vq_image_from_media(const vq_sptr<zi_string>& path, const vq_sptr<zi_dict>& request, double time) {
  vq_sptr<zi_dict> own = vq_dict_of({{MediaPathKey(), path}, {MediaTimeKey(), vq_value_of<double>({time})}});
  vq_sptr<zi_pbo> buffer = vq_media_open(request ? request->_merge(own) : own);
  return vq_image_from_pbo(buffer.get());
}

zi_image_from_scene::zi_image_from_scene(const vq_sptr<zi_dict>& descriptor)
    : _zi_image(descriptor),
      camera_(descriptor ? descriptor->value_as<zi_camera>(kCameraKey()) : nullptr),
      drawable_(descriptor ? descriptor->value_as<zi_drawable>(kDrawableKey()) : nullptr) {
  // The description is built once, from the size at construction, so it does not follow later
  // changes of that size. The members are initialised before this call.
  const vq_v2u size = _size();
  description_ = vq_dict_of({{MediaVideoDimensionsKey(), vq_value_of<unsigned int>({size.width, size.height})},
                             {MediaVideoOrientationKey(), vq_value_of<unsigned int>({4u})}});
}

int32_t zi_image_from_scene::_draw(zi_dctx* context) {
  if (context) context->_add_drawable(drawable_);
  return 0;
}

// Both parts are required; without either one the result is null and no instance is created.
vq_sptr<zi_image> vq_image_from_scene(const vq_sptr<zi_drawable>& drawable, const vq_sptr<zi_camera>& camera) {
  if (!drawable || !camera) return {};
  return vq_query<zi_image>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_image_from_scene::kClassNameValue()},
                  {zi_image_from_scene::kDrawableKey(), drawable},
                  {zi_image_from_scene::kCameraKey(), camera}})));
}

namespace {
// These names have to match the kClassNameValue() strings used in the descriptors above, since
// instances are created by name.
[[maybe_unused]] zi_factory* const factory = vq_uniq_declare<zi_image_blend>("zi_image_blend");
[[maybe_unused]] zi_factory* const scene_factory = vq_uniq_declare<zi_image_from_scene>("zi_image_from_scene");
}  // namespace

int32_t zi_image_blend::_draw(zi_dctx* context) {
  const uint64_t n = weighted_ ? weighted_->_count() : 0;
  if (!context) return n ? 22 : 0;
  // Sum mode leaves before the loop, because the loop would lay the images over each other instead
  // of adding them. An empty list draws nothing and succeeds in either mode.
  if (summed_) return n ? draw_sum(context) : 0;
  // Pushed in list order, drawn in list order: each lies over the ones before it.
  for (uint64_t i = 0; i < n; ++i)
    if (int32_t r = context->_add_drawable(vq_query<zi_drawable>(weighted_->_element(i)))) return r;
  return 0;
}

// The sum of the weighted images, made in a target of its own, laid over what
// lies below: alone it is the exact mix, over other content the mix "over" it.
int32_t zi_image_blend::draw_sum(zi_dctx* context) {
  const vq_sptr<zi_image>& sum = sum_;
  // There is no sum image when the joined bounds are empty; that counts as nothing to draw, not as
  // an error.
  if (!sum) return 0;
  // The sum's own pixels, whole: an operation over them samples the target they were made in.
  const vq_sptr<zi_image> over = vq_image_crop_info(sum, {sum->_viewport(), {1, 1, 1, 1}, {0, 0, 0, 0}});
  return context->_add_drawable(over);
}
