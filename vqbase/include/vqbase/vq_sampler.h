// Samplers say which rectangle of which image a texture holds and how GL
// samples it; models are the textured quads images are drawn on. Both are
// unique objects: equal arguments give the same object while it lives.
#pragma once
#include <cstdint>

#include "vqbase/vq_image.h"
#include "vqbase/vq_rect.h"
#include "vqbase/vq_uniq.h"

// Wrap codes: 0 clamp to border, 1 clamp to edge, 2 repeat. Filter codes: 0
// nearest, 1 linear, 2 linear with mipmaps. Target codes: 0 2D texture
// (normalized coordinates), 1 rectangle texture (pixel coordinates).
class VQ_EXPORT zi_sampler : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0xe261a7d1947f1048ull, 0x983cf521a5b298e5ull};
  static const vq_sptr<zi_string>& kImageKey();      // "image"
  static const vq_sptr<zi_string>& kOriginKey();     // "origin"
  static const vq_sptr<zi_string>& kDimensionKey();  // "dimension"
  static const vq_sptr<zi_string>& kFormatKey();     // "format"
  static const vq_sptr<zi_string>& kWrapSKey();      // "wrap_s"
  static const vq_sptr<zi_string>& kWrapTKey();      // "wrap_t"
  static const vq_sptr<zi_string>& kFilterKey();     // "filter"
  static const vq_sptr<zi_string>& kTargetKey();     // "target"

  using zi_uniq::zi_uniq;

  // The image sampled (retained); null for a shape-only sampler.
  virtual vq_sptr<zi_image> _image() const = 0;
  // The rectangle of the image's pixel grid; its size is the texture's.
  virtual vq_recti _rect() const = 0;
  // Pixel format code of the texture.
  virtual uint64_t _format() const = 0;
  virtual int32_t _wrap_s() const = 0;
  virtual int32_t _wrap_t() const = 0;
  virtual int32_t _filter() const = 0;
  virtual int32_t _target() const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_sampler, zi_uniq>(this, id); }
};

// Geometry of a model: counts and arrays of vertices (32 bytes: position,
// normal, texture coordinates, all floats), triangle indices, face sizes and
// faces per group.
struct vq_mesh {
  uint32_t word;  // not used by quads; 0
  uint32_t vertex_count;
  uint32_t index_count;
  uint32_t face_count;
  uint32_t group_count;
  float* vertices;
  uint32_t* indices;
  uint32_t* face_sizes;
  uint32_t* groups;
};
inline constexpr uint32_t kVqVertexFloats = 8;

struct vq_bounds3 {
  float min[3];
  float max[3];
};

class VQ_EXPORT zi_model : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x497a17ac57d0a0d5ull, 0xf9ec60a96d397a3cull};
  using zi_uniq::zi_uniq;
  virtual vq_mesh _mesh() const = 0;
  virtual vq_bounds3 _bounds() const = 0;
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_model, zi_uniq>(this, id); }
};

// The quad of an image of a pixel size drawn over bounds at an orientation
// (1..8, as the image orientation tags), one border pixel wide on each side.
class VQ_EXPORT zi_model_from_size final : public zi_model {
 public:
  static constexpr vq_v2lu kId{0xa0079b5be2b01adcull, 0xd82ffb63eda9e1a7ull};
  static const vq_sptr<zi_string>& kSizeKey();         // "size"
  static const vq_sptr<zi_string>& kBoundsKey();       // "bounds"
  static const vq_sptr<zi_string>& kOrientationKey();  // "orientation"
  static const vq_sptr<zi_string>& kNormalizedKey();   // "normalized"

  explicit zi_model_from_size(const vq_sptr<zi_dict>& descriptor);
  ~zi_model_from_size() override;

  vq_mesh _mesh() const override { return mesh_; }
  vq_bounds3 _bounds() const override { return bounds_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_model_from_size, zi_model>(this, id); }

 private:
  vq_mesh mesh_{};
  vq_bounds3 bounds_{};
};

// Null when the dimension has a zero side. origin and dimension as (x, y) and (width, height).
VQ_EXPORT vq_sptr<zi_sampler> vq_sampler_create(zi_image* image, vq_v2i origin, vq_v2u dimension, uint64_t format,
                                                int32_t wrap_s, int32_t wrap_t, int32_t filter, int32_t target);
// Null when the size has a zero side.
VQ_EXPORT vq_sptr<zi_model> vq_model_create(vq_v2u size, int32_t orientation, int32_t normalized, vq_rectd bounds);
// Bounding box of a mesh's vertices (NaN coordinates skipped); the empty box
// (0, 0, 0)..(-1, -1, -1) for a mesh without vertices.
VQ_EXPORT vq_bounds3 vq_mesh_bounds(const vq_mesh& mesh);
