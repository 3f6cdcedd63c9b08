// Image operations: construction from the descriptor and the merge and crop rules.
#include "vqbase/vq_image_ops.h"

#include <cstring>

#include <atomic>

#include "services/vq_class_generation.h"
#include "services/vq_uniq_key.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_media_keys.h"

// One request's arguments, on their way to the key, the descriptor or the constructor. A null
// pointer or profile means not given; filter has no such state. The struct only refers to its
// caller's data, so it must not outlive the call that filled it.
struct zi_image_ops::fields {
  const vq_sptr<zi_image>& image;
  const double* color_transform;
  const double* xform;
  const vq_crop_info* crop_info;
  const vq_sptr<zi_icc_profile>& dst_profile;
  int32_t filter;
};

const vq_sptr<zi_string>& zi_image_ops::kClassNameValue() { VQ_KEY_STRING("zi_image_ops"); }
// write_key relies on how these names sort: color-transform, crop-info, dst-profile, filter,
// image, xform. A renamed or added key needs its place there checked.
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
  // A missing descriptor counts as a missing key, so the constructor can preset its defaults and
  // call this without a test.
  vq_sptr<zi_value> value = descriptor ? descriptor->value_as<zi_value>(key) : nullptr;
  if (!value) return false;
  zi_value::copy_values(value.get(), vq_type_float64, 0, out, count);
  return true;
}

vq_sptr<zi_value> doubles(const double* values, unsigned long count) {
  return zi_value::create(vq_type_float64, values, count);
}

// No matrix counts as the identity, so the functions that take one hand the image back without
// making an operation.
bool is_identity(const double* m) { return m == nullptr || vq_matrix_is_identity(m, 4) != 0; }

// Bits of given_. The members hold defaults when an argument is absent, so only these bits tell
// _state() an identity that was passed from one that was not. A colour matrix and a crop together
// give 1 | 4 = 5.
enum : uint8_t { kGivenColorTransform = 1, kGivenXform = 2, kGivenCropInfo = 4 };

zi_factory* const factory = vq_uniq_declare<zi_image_ops>("zi_image_ops");

// Whether the class registered under this class's name is still the library's
// own: found by name only when a class was declared or forgotten since.
bool own_class_declared() {
  // The class count the answer holds for, times two, plus one when it is ours.
  static std::atomic<uint64_t> known{~uint64_t{0}};
  // Read before the lookup: if a class is declared in between, the answer is stored under the
  // older count and the next call looks again.
  const uint64_t generation = vq_class_generation();
  const uint64_t seen = known.load(std::memory_order_acquire);
  // The initial all-ones value stands for a count of 2^63 - 1, so the first call does the lookup.
  // At count 7 with our class in place, 15 is stored: 15 >> 1 is 7 and the low bit says yes.
  if (seen >> 1 == generation) return (seen & 1) != 0;
  const bool own = zi_class::find(zi_image_ops::kClassNameValue()).get() == factory;
  known.store(generation << 1 | (own ? 1 : 0), std::memory_order_release);
  return own;
}

vq_sptr<zi_object> make_from_fields(const void* given) {
  return vq_new<zi_image_ops>(*static_cast<const zi_image_ops::fields*>(given));
}
}  // namespace

// Defaults are set first and overwritten only by what the descriptor holds. given_ is not touched,
// as _state() asks the base class for its descriptor before it looks at those bits.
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
  // Rectangle, inside and outside weights are read as one run of 12 doubles, so vq_crop_info must
  // stay three packed groups of four.
  read_doubles(descriptor, kCropInfoKey(), reinterpret_cast<double*>(&crop_info_), 12);
  dst_profile_ = descriptor ? descriptor->value_as<zi_icc_profile>(kDstProfileKey()) : nullptr;
  vq_sptr<zi_value> filter = descriptor ? descriptor->value_as<zi_value>(kFilterKey()) : nullptr;
  filter_ = filter ? filter->element_as<int>(0) : 0;
  size_ = source_ ? source_->_size() : vq_v2u{0, 0};
  viewport_ = vq_image_viewport_from_size(size_);
}

// The base gets no descriptor; _state() builds one if asked. For equal arguments the members must
// come out as in the constructor above, since either may make the object for a given digest.
zi_image_ops::zi_image_ops(const fields& given) : _zi_image(nullptr), source_(given.image) {
  const vq_sptr<zi_dict> source_description = source_ ? source_->_description() : nullptr;
  if (source_description) {
    vq_sptr<zi_value> orientation = source_description->value_as<zi_value>(MediaVideoOrientationKey());
    source_orientation_ = orientation ? orientation->element_as<unsigned int>(0) : 0;
  }
  vq_matrix_identity(color_transform_, 4);
  if (given.color_transform != nullptr) {
    memcpy(color_transform_, given.color_transform, sizeof color_transform_);
    given_ |= kGivenColorTransform;
  }
  vq_matrix_identity(xform_, 4);
  if (given.xform != nullptr) {
    memcpy(xform_, given.xform, sizeof xform_);
    given_ |= kGivenXform;
  }
  crop_info_ = {source_ ? source_->_viewport() : vq_rectd{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}};
  if (given.crop_info != nullptr) {
    crop_info_ = *given.crop_info;
    given_ |= kGivenCropInfo;
  }
  dst_profile_ = given.dst_profile;
  filter_ = given.filter;
  size_ = source_ ? source_->_size() : vq_v2u{0, 0};
  viewport_ = vq_image_viewport_from_size(size_);
}

// Each pointer owns the one reference that was detached into it when it was published.
zi_image_ops::~zi_image_ops() {
  vq_release(description_.load(std::memory_order_acquire));
  vq_release(state_.load(std::memory_order_acquire));
}

namespace {
// Absent arguments stay out of the descriptor, so equal requests meet one object.
vq_sptr<zi_dict> descriptor_of(const zi_image_ops::fields& f) {
  const vq_sptr<zi_string> none;
  return vq_dict_of(
      {{zi_instance::kClassNameKey(), zi_image_ops::kClassNameValue()},
       {zi_image_ops::kImageKey(), f.image},
       {f.color_transform ? zi_image_ops::kColorTransformKey() : none,
        f.color_transform ? doubles(f.color_transform, 16) : nullptr},
       {f.xform ? zi_image_ops::kXformKey() : none, f.xform ? doubles(f.xform, 16) : nullptr},
       {f.crop_info ? zi_image_ops::kCropInfoKey() : none,
        f.crop_info ? doubles(reinterpret_cast<const double*>(f.crop_info), 12) : nullptr},
       {f.dst_profile ? zi_image_ops::kDstProfileKey() : none, f.dst_profile},
       {zi_image_ops::kFilterKey(), vq_value_of<int>({f.filter})}});
}

// The digest of descriptor_of(f) written straight from the arguments; the
// entries go in the dictionary's key order.
int write_key(vq_uniq_key& key, const zi_image_ops::fields& f) {
  // Must mirror descriptor_of: the same keys, number types and counts, and the same arguments left
  // out. Otherwise one request would have two digests, and an object made from a descriptor would
  // not be found from here.
  key.begin_dict();
  key.entry_string(zi_instance::kClassNameKey().get(), zi_image_ops::kClassNameValue().get());
  if (f.color_transform != nullptr)
    key.entry_numbers(zi_image_ops::kColorTransformKey().get(), vq_type_float64, f.color_transform, 16);
  if (f.crop_info != nullptr) key.entry_numbers(zi_image_ops::kCropInfoKey().get(), vq_type_float64, f.crop_info, 12);
  if (f.dst_profile) {
    // An error leaves the key incomplete, so it goes back to image_ops_create, which then returns
    // null.
    if (int error = key.entry(zi_image_ops::kDstProfileKey().get(), f.dst_profile.get())) return error;
  }
  key.entry_numbers(zi_image_ops::kFilterKey().get(), vq_type_int32, &f.filter, 1);
  if (int error = key.entry(zi_image_ops::kImageKey().get(), f.image.get())) return error;
  if (f.xform != nullptr) key.entry_numbers(zi_image_ops::kXformKey().get(), vq_type_float64, f.xform, 16);
  return 0;
}
}  // namespace

vq_sptr<zi_dict> zi_image_ops::_state() const {
  if (vq_sptr<zi_dict> descriptor = zi_uniq::_state()) return descriptor;
  zi_dict* made = state_.load(std::memory_order_acquire);
  if (made != nullptr) return vq_sptr<zi_dict>::borrow(made);
  // Arguments that were not given go back in as null, not as the identity or whole-viewport crop
  // in the members, so the descriptor matches the key from write_key.
  const fields own{source_,
                   (given_ & kGivenColorTransform) != 0 ? color_transform_ : nullptr,
                   (given_ & kGivenXform) != 0 ? xform_ : nullptr,
                   (given_ & kGivenCropInfo) != 0 ? &crop_info_ : nullptr,
                   dst_profile_,
                   filter_};
  vq_sptr<zi_dict> descriptor = descriptor_of(own);
  zi_dict* expected = nullptr;
  // The winner's reference passes to state_ through detach, and the caller gets another from
  // borrow. A loser's dictionary goes with its smart pointer; expected then holds the published
  // one.
  if (state_.compare_exchange_strong(expected, descriptor.get(), std::memory_order_acq_rel))
    return vq_sptr<zi_dict>::borrow(descriptor.detach());
  return vq_sptr<zi_dict>::borrow(expected);
}

vq_sptr<zi_dict> zi_image_ops::_description() const {
  zi_dict* made = description_.load(std::memory_order_acquire);
  if (made != nullptr) return vq_sptr<zi_dict>::borrow(made);
  // Orientation 4 has the factors 0, 1, 1 in overlay_transform, which neither turn nor mirror: the
  // source's own orientation was already dealt with in drawing this image.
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
  // A filter alone makes no operation: with nothing else given, the image comes back as it is.
  if (color_transform == nullptr && xform == nullptr && crop_info == nullptr && !dst_profile) return image;
  const fields given{image, color_transform, xform, crop_info, dst_profile, filter};
  // Operations made here need no dictionary to be found or made; a class
  // declared in this one's place gets the descriptor as before.
  if (!own_class_declared()) {
    const vq_sptr<zi_class> record = zi_class::find(kClassNameValue());
    return vq_query<zi_image>(record ? record->_create(descriptor_of(given)) : nullptr);
  }
  vq_uniq_key key;
  if (write_key(key, given) != 0) return {};
  return vq_query<zi_image>(vq_uniq_find_or_make(key, make_from_fields, &given));
}

vq_sptr<zi_image> vq_image_transform_color(const vq_sptr<zi_image>& image, const vq_sptr<zi_icc_profile>& profile) {
  // Operations are not nested here: a new one on the same source takes over the matrices, crop and
  // filter. The profile is replaced even when the new one is null.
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
  // Both matrices fold into one operation on the original source: halving colours already halved
  // gives a single matrix with factors of 0.25.
  vq_matrix_mul(product, 4, m, ops->_color_transform());
  return zi_image_ops::image_ops_create(ops->_source(), product, ops->_xform(), ops->_crop_info(),
                                        ops->_dst_profile(), ops->_filter());
}

vq_sptr<zi_image> vq_image_xform(const vq_sptr<zi_image>& image, const double* m, int32_t filter, int32_t order) {
  if (!image) return {};
  if (is_identity(m)) return image;
  vq_sptr<zi_image_ops> ops = vq_query<zi_image_ops>(image);
  // The filter argument counts only here; an image that is already an operation keeps the filter
  // it was made with.
  if (!ops) return zi_image_ops::image_ops_create(image, nullptr, m, nullptr, nullptr, filter);
  double product[16];
  if (order != 0) {
    // With an old transform that doubles x and an m that adds 1, x = 3 becomes 3 * 2 + 1 = 7 here
    // and (3 + 1) * 2 = 8 in the other branch.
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
  // The union equals rect only when rect covers the whole viewport, and then nothing is cut off.
  // For a viewport from -1 to 1, a rect from -2 to 2 returns the image; one from 0 to 1 has the
  // union -1 to 1, which differs, and crops.
  vq_rectd_union(&united, &rect, &viewport);
  vq_rectd_make(&r, rect.x, rect.y, rect.width, rect.height);
  vq_rectd_make(&u, united.x, united.y, united.width, united.height);
  if (r.x == u.x && r.y == u.y && r.width == u.width && r.height == u.height) return image;
  const vq_crop_info info{rect, {1, 1, 1, 1}, {0, 0, 0, 0}};
  // Wraps the image itself, even when it is an operation, because rect is measured in this image's
  // viewport and not in that of its source.
  return zi_image_ops::image_ops_create(image, nullptr, xform, &info, nullptr, 0);
}

// There is no shortcut for a crop that covers everything; _draw leaves out the overlay stage when
// it would change nothing. The address of info is good for this call only, and the constructor
// copies what it points to.
vq_sptr<zi_image> vq_image_crop_info(const vq_sptr<zi_image>& image, vq_crop_info info) {
  return zi_image_ops::image_ops_create(image, nullptr, nullptr, &info, nullptr, 0);
}
