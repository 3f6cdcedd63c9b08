// Image operations: an image seen through a crop with inside and outside
// colours, a 4x4 colour matrix, a destination colour profile and a 4x4
// geometric transform. Operations are unique objects keyed by their descriptor,
// and applying a further change to an operation merges it into a new operation
// on the same source, so a chain of effects stays one draw pass.
//
// Matrices are 16 doubles, row-major, acting on column vectors.
#pragma once
#include <atomic>

#include "vqbase/vq_icc.h"
#include "vqbase/vq_image.h"

// A crop rectangle in the source's drawing plane with the colours that weight
// the inside and the outside (red, green, blue, alpha).
struct vq_crop_info {
  vq_rectd rect;
  double inside[4];
  double outside[4];
};
static_assert(sizeof(vq_crop_info) == 12 * sizeof(double));

class VQ_EXPORT zi_image_ops final : public _zi_image {
 public:
  struct fields;  // the arguments of image_ops_create, known only to it

  static constexpr vq_v2lu kId{0xfbdbb02efbd1041cull, 0x15cd9f327ec0a856ull};
  static const vq_sptr<zi_string>& kClassNameValue();     // "zi_image_ops"
  static const vq_sptr<zi_string>& kImageKey();           // "image"
  static const vq_sptr<zi_string>& kColorTransformKey();  // "color-transform"
  static const vq_sptr<zi_string>& kXformKey();           // "xform"
  static const vq_sptr<zi_string>& kCropInfoKey();        // "crop-info"
  static const vq_sptr<zi_string>& kDstProfileKey();      // "dst-profile"
  static const vq_sptr<zi_string>& kFilterKey();          // "filter"

  // Null for a null image; the image itself when no matrix, crop or profile is
  // given (a filter alone changes nothing); otherwise the unique operation of
  // the descriptor holding the arguments given.
  static vq_sptr<zi_image> image_ops_create(const vq_sptr<zi_image>& image, const double* color_transform,
                                            const double* xform, const vq_crop_info* crop_info,
                                            const vq_sptr<zi_icc_profile>& dst_profile, int32_t filter);

  explicit zi_image_ops(const vq_sptr<zi_dict>& descriptor);
  // The operation image_ops_create makes; its descriptor is written out on first use.
  explicit zi_image_ops(const fields& given);
  ~zi_image_ops() override;

  // The descriptor (the same dictionary image_ops_create would have built).
  vq_sptr<zi_dict> _state() const override;

  // Viewport of the source's pixel size.
  vq_rectd _viewport() const override { return viewport_; }
  // The source's description reporting upright orientation, the destination
  // profile, no media path and no surface. Made on first use: effect chains
  // make an operation per frame and seldom ask.
  vq_sptr<zi_dict> _description() const override;
  // The source's pixel size.
  vq_v2u _size() const override { return size_; }

  virtual vq_sptr<zi_image> _source() const { return source_; }
  // Fields; defaults where the descriptor has no such key.
  virtual const vq_crop_info* _crop_info() const { return &crop_info_; }
  virtual const double* _color_transform() const { return color_transform_; }
  virtual const double* _xform() const { return xform_; }
  virtual vq_sptr<zi_icc_profile> _dst_profile() const { return dst_profile_; }
  virtual int32_t _filter() const { return filter_; }

  // Adds one quad to the context under the operation's transform; its material
  // samples the source, converts its profile into the working space, crops,
  // applies the colour matrix and converts into the destination profile. 22
  // for no context.
  int32_t _draw(zi_dctx* context) override;

  // The source's orientation (0 when unknown), which drawing corrects.
  uint32_t source_orientation() const { return source_orientation_; }
  uint32_t material_flags() const { return material_flags_; }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_image_ops, _zi_image>(this, id); }

 private:
  vq_sptr<zi_image> source_;
  uint32_t source_orientation_ = 0;
  vq_crop_info crop_info_;
  double color_transform_[16];
  double xform_[16];
  vq_sptr<zi_icc_profile> dst_profile_;
  uint32_t material_flags_ = 0x800;  // alpha blending
  int32_t filter_ = 0;
  mutable std::atomic<zi_dict*> description_{nullptr};  // one reference once made
  mutable std::atomic<zi_dict*> state_{nullptr};        // made from the fields, one reference once made
  uint8_t given_ = 0;                                   // which optional fields the descriptor holds
  vq_rectd viewport_;
  vq_v2u size_{0, 0};
};

// An operation's image with the destination profile replaced (null removes
// it); a plain image gets a new operation only when a profile is given.
VQ_EXPORT vq_sptr<zi_image> vq_image_transform_color(const vq_sptr<zi_image>& image,
                                                     const vq_sptr<zi_icc_profile>& profile);
// The image under colour matrix m (after any matrix it already has); the image
// itself for a null or identity m.
VQ_EXPORT vq_sptr<zi_image> vq_image_color_matrix(const vq_sptr<zi_image>& image, const double* m);
// The image cropped to rect (inside kept, outside transparent) under xform;
// the image itself, xform not applied, when rect covers its viewport.
VQ_EXPORT vq_sptr<zi_image> vq_image_crop(const vq_sptr<zi_image>& image, const double* xform, vq_rectd rect);
// Always a new operation wrapping the image (an operation is not merged).
VQ_EXPORT vq_sptr<zi_image> vq_image_crop_info(const vq_sptr<zi_image>& image, vq_crop_info info);
// The image under transform m; on an operation, m after its transform when
// order is non-zero, before it when 0 (its filter is kept). The image itself
// for a null or identity m.
VQ_EXPORT vq_sptr<zi_image> vq_image_xform(const vq_sptr<zi_image>& image, const double* m, int32_t filter,
                                           int32_t order);
