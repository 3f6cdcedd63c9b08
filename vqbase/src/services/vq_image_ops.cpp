// Image operations: construction from the descriptor and the merge and crop rules.
#include "vqbase/vq_image_ops.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_media_keys.h"

const vq_sptr<zi_string>& zi_image_ops::kClassNameValue() { VQ_KEY_STRING("zi_image_ops"); }
const vq_sptr<zi_string>& zi_image_ops::kImageKey() { VQ_KEY_STRING("image"); }
const vq_sptr<zi_string>& zi_image_ops::kColorTransformKey() { VQ_KEY_STRING("color-transform"); }
const vq_sptr<zi_string>& zi_image_ops::kXformKey() { VQ_KEY_STRING("xform"); }
const vq_sptr<zi_string>& zi_image_ops::kCropInfoKey() { VQ_KEY_STRING("crop-info"); }
const vq_sptr<zi_string>& zi_image_ops::kDstProfileKey() { VQ_KEY_STRING("dst-profile"); }
const vq_sptr<zi_string>& zi_image_ops::kFilterKey() { VQ_KEY_STRING("filter"); }

namespace {
// Reads count doubles of key into out; false (out untouched) when the key holds no value.
bool read_doubles(const vq_sptr<zi_dict>& descriptor, const vq_sptr<zi_string>& key, double* out,
                  unsigned long count) {
  vq_sptr<zi_value> value = descriptor ? descriptor->value_as<zi_value>(key) : nullptr;
  if (!value) return false;
  zi_value::copy_values(value.get(), vq_type_float64, 0, out, count);
  return true;
}

vq_sptr<zi_value> doubles(const double* values, unsigned long count) {
  return zi_value::create(vq_type_float64, values, count);
}

bool is_identity(const double* m) { return m == nullptr || vq_matrix_is_identity(m, 4) != 0; }
}  // namespace

zi_image_ops::zi_image_ops(const vq_sptr<zi_dict>& descriptor)
    : _zi_image(descriptor), source_(descriptor ? descriptor->value_as<zi_image>(kImageKey()) : nullptr) {
  const vq_sptr<zi_dict> source_description = source_ ? source_->_description() : nullptr;
  if (source_description) {
    vq_sptr<zi_value> orientation = source_description->value_as<zi_value>(MediaVideoOrientationKey());
    source_orientation_ = orientation ? orientation->element_as<unsigned int>(0) : 0;
  }
  vq_matrix_identity(color_transform_, 4);
  read_doubles(descriptor, kColorTransformKey(), color_transform_, 16);
  vq_matrix_identity(xform_, 4);
  read_doubles(descriptor, kXformKey(), xform_, 16);
  crop_info_ = {source_ ? source_->_viewport() : vq_rectd{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}};
  read_doubles(descriptor, kCropInfoKey(), reinterpret_cast<double*>(&crop_info_), 12);
  dst_profile_ = descriptor ? descriptor->value_as<zi_icc_profile>(kDstProfileKey()) : nullptr;
  vq_sptr<zi_value> filter = descriptor ? descriptor->value_as<zi_value>(kFilterKey()) : nullptr;
  filter_ = filter ? filter->element_as<int>(0) : 0;
  size_ = source_ ? source_->_size() : vq_v2u{0, 0};
  viewport_ = vq_image_viewport_from_size(size_);
}

zi_image_ops::~zi_image_ops() { vq_release(description_.load(std::memory_order_acquire)); }

vq_sptr<zi_dict> zi_image_ops::_description() const {
  zi_dict* made = description_.load(std::memory_order_acquire);
  if (made != nullptr) return vq_sptr<zi_dict>::borrow(made);
  const vq_sptr<zi_dict> own = vq_dict_of({{MediaPathKey(), nullptr},
                                           {MediaVideoOrientationKey(), vq_value_of<unsigned int>({4u})},
                                           {MediaVideoProfileKey(), dst_profile_},
                                           {MediaVideoSurfaceBackedKey(), vq_value_of<unsigned int>({0u})}});
  const vq_sptr<zi_dict> source_description = source_ ? source_->_description() : nullptr;
  vq_sptr<zi_dict> description = source_description ? source_description->_merge(own) : own;
  // Two threads may make it at once: the first one published is kept.
  zi_dict* expected = nullptr;
  if (description_.compare_exchange_strong(expected, description.get(), std::memory_order_acq_rel))
    return vq_sptr<zi_dict>::borrow(description.detach());
  return vq_sptr<zi_dict>::borrow(expected);
}

vq_sptr<zi_image> zi_image_ops::image_ops_create(const vq_sptr<zi_image>& image, const double* color_transform,
                                                 const double* xform, const vq_crop_info* crop_info,
                                                 const vq_sptr<zi_icc_profile>& dst_profile, int32_t filter) {
  if (!image) return {};
  if (color_transform == nullptr && xform == nullptr && crop_info == nullptr && !dst_profile) return image;
  // Absent arguments stay out of the descriptor, so equal requests meet one object.
  const vq_sptr<zi_string> none;
  const vq_sptr<zi_dict> descriptor = vq_dict_of(
      {{kClassNameKey(), kClassNameValue()},
       {kImageKey(), image},
       {color_transform ? kColorTransformKey() : none, color_transform ? doubles(color_transform, 16) : nullptr},
       {xform ? kXformKey() : none, xform ? doubles(xform, 16) : nullptr},
       {crop_info ? kCropInfoKey() : none,
        crop_info ? doubles(reinterpret_cast<const double*>(crop_info), 12) : nullptr},
       {dst_profile ? kDstProfileKey() : none, dst_profile},
       {kFilterKey(), vq_value_of<int>({filter})}});
  return vq_query<zi_image>(zi_class::create_instance(descriptor));
}

vq_sptr<zi_image> vq_image_transform_color(const vq_sptr<zi_image>& image, const vq_sptr<zi_icc_profile>& profile) {
  if (vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(image)) {
    return zi_image_ops::image_ops_create(ops->_source(), ops->_color_transform(), ops->_xform(), ops->_crop_info(),
                                          profile, ops->_filter());
  }
  if (profile) return zi_image_ops::image_ops_create(image, nullptr, nullptr, nullptr, profile, 0);
  return image;
}

vq_sptr<zi_image> vq_image_color_matrix(const vq_sptr<zi_image>& image, const double* m) {
  if (!image) return {};
  if (is_identity(m)) return image;
  vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(image);
  if (!ops) return zi_image_ops::image_ops_create(image, m, nullptr, nullptr, nullptr, 0);
  // The new matrix acts after the old one on column colours.
  double product[16];
  vq_matrix_mul(product, 4, m, ops->_color_transform());
  return zi_image_ops::image_ops_create(ops->_source(), product, ops->_xform(), ops->_crop_info(),
                                        ops->_dst_profile(), ops->_filter());
}

vq_sptr<zi_image> vq_image_xform(const vq_sptr<zi_image>& image, const double* m, int32_t filter, int32_t order) {
  if (!image) return {};
  if (is_identity(m)) return image;
  vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(image);
  if (!ops) return zi_image_ops::image_ops_create(image, nullptr, m, nullptr, nullptr, filter);
  double product[16];
  if (order != 0) {
    vq_matrix_mul(product, 4, m, ops->_xform());
  } else {
    vq_matrix_mul(product, 4, ops->_xform(), m);
  }
  return zi_image_ops::image_ops_create(ops->_source(), ops->_color_transform(), product, ops->_crop_info(),
                                        ops->_dst_profile(), ops->_filter());
}

vq_sptr<zi_image> vq_image_crop(const vq_sptr<zi_image>& image, const double* xform, vq_rectd rect) {
  if (!image) return {};
  const vq_rectd viewport = image->_viewport();
  vq_rectd united, r, u;
  vq_rectd_union(&united, &rect, &viewport);
  vq_rectd_make(&r, rect.x, rect.y, rect.width, rect.height);
  vq_rectd_make(&u, united.x, united.y, united.width, united.height);
  if (r.x == u.x && r.y == u.y && r.width == u.width && r.height == u.height) return image;
  const vq_crop_info info{rect, {1, 1, 1, 1}, {0, 0, 0, 0}};
  return zi_image_ops::image_ops_create(image, nullptr, xform, &info, nullptr, 0);
}

vq_sptr<zi_image> vq_image_crop_info(const vq_sptr<zi_image>& image, vq_crop_info info) {
  return zi_image_ops::image_ops_create(image, nullptr, nullptr, &info, nullptr, 0);
}

namespace {
[[maybe_unused]] zi_factory* const factory = vq_uniq_declare<zi_image_ops>("zi_image_ops");
}  // namespace
