// Samplers and the quad models images are drawn on.
#include "vqbase/vq_sampler.h"

#include <cmath>

#include "vq_dict_fields.h"

// Builds samplers, which describe how a rectangle of an image is read, and the textured quads such
// images are drawn on. The two create functions refuse an empty size, pack their arguments into a
// dictionary and have the class named in it instantiated; the constructor then reads the fields
// back. Both sides must agree on each key, element type and count. The model computes its whole
// mesh in its constructor and frees it in its destructor, while vq_mesh_bounds works on a mesh
// from anywhere.
const vq_sptr<zi_string>& zi_sampler::kImageKey() { VQ_KEY_STRING("image"); }
const vq_sptr<zi_string>& zi_sampler::kOriginKey() { VQ_KEY_STRING("origin"); }
const vq_sptr<zi_string>& zi_sampler::kDimensionKey() { VQ_KEY_STRING("dimension"); }
const vq_sptr<zi_string>& zi_sampler::kFormatKey() { VQ_KEY_STRING("format"); }
const vq_sptr<zi_string>& zi_sampler::kWrapSKey() { VQ_KEY_STRING("wrap_s"); }
const vq_sptr<zi_string>& zi_sampler::kWrapTKey() { VQ_KEY_STRING("wrap_t"); }
const vq_sptr<zi_string>& zi_sampler::kFilterKey() { VQ_KEY_STRING("filter"); }
const vq_sptr<zi_string>& zi_sampler::kTargetKey() { VQ_KEY_STRING("target"); }

const vq_sptr<zi_string>& zi_model_from_size::kSizeKey() { VQ_KEY_STRING("size"); }
const vq_sptr<zi_string>& zi_model_from_size::kBoundsKey() { VQ_KEY_STRING("bounds"); }
const vq_sptr<zi_string>& zi_model_from_size::kOrientationKey() { VQ_KEY_STRING("orientation"); }
const vq_sptr<zi_string>& zi_model_from_size::kNormalizedKey() { VQ_KEY_STRING("normalized"); }

namespace {

const vq_sptr<zi_string>& kSamplerClass() { VQ_KEY_STRING("_zi_sampler"); }
const vq_sptr<zi_string>& kModelClass() { VQ_KEY_STRING("zi_model_from_size"); }

class _zi_sampler final : public zi_sampler {
 public:
  static constexpr vq_v2lu kId{0x841caadd41f16a8cull, 0x558e8cc29f846167ull};

  explicit _zi_sampler(const vq_sptr<zi_dict>& d) : zi_sampler(d) {
    image_ = vq::object_field<zi_image>(d.get(), kImageKey());
    int32_t origin[2] = {0, 0};
    uint32_t size[2] = {0, 0};
    vq::read_field(d.get(), kOriginKey(), vq_type_int32, origin, 2);
    vq::read_field(d.get(), kDimensionKey(), vq_type_uint32, size, 2);
    // The origin is signed and may be negative; the size arrives unsigned and is narrowed to the
    // signed fields of the rectangle.
    rect_ = {origin[0], origin[1], int32_t(size[0]), int32_t(size[1])};
    format_ = vq::field_as<uint64_t>(d.get(), kFormatKey());
    wrap_s_ = vq::field_as<int32_t>(d.get(), kWrapSKey());
    wrap_t_ = vq::field_as<int32_t>(d.get(), kWrapTKey());
    filter_ = vq::field_as<int32_t>(d.get(), kFilterKey());
    target_ = vq::field_as<int32_t>(d.get(), kTargetKey());
  }

  vq_sptr<zi_image> _image() const override { return image_; }
  vq_recti _rect() const override { return rect_; }
  uint64_t _format() const override { return format_; }
  int32_t _wrap_s() const override { return wrap_s_; }
  int32_t _wrap_t() const override { return wrap_t_; }
  int32_t _filter() const override { return filter_; }
  int32_t _target() const override { return target_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_sampler, zi_sampler>(this, id); }

 private:
  vq_sptr<zi_image> image_;
  vq_recti rect_;
  uint64_t format_;
  int32_t wrap_s_, wrap_t_, filter_, target_;
};

// Texture coordinates of the corners P0..P3 per orientation, as indexes into
// {(lo, lo), (hi, lo), (hi, hi), (lo, hi)} of (s, t).
constexpr int kCornerOrder[9][4] = {
    {0, 1, 2, 3},  // 0 and anything outside 1..8: as 4
    {3, 2, 1, 0},  // 1
    {2, 3, 0, 1},  // 2
    {1, 0, 3, 2},  // 3
    {0, 1, 2, 3},  // 4
    {1, 2, 3, 0},  // 5
    {2, 1, 0, 3},  // 6
    {3, 0, 1, 2},  // 7
    {0, 3, 2, 1},  // 8: 6 turned half way round (6 again would show 8 upside down)
};

// The memory comes back uninitialised, or null on failure, and no constructors run, so T must be a
// plain type. Whoever frees it has to pass the same byte count again.
template <class T>
T* engine_array(uint32_t count) {
  return static_cast<T*>(__vq_alloc(sizeof(T) * count));
}

// These names have to match kSamplerClass() and kModelClass(), which the create functions put into
// the dictionary as the class to make.
[[maybe_unused]] zi_factory* const sampler_factory = vq_uniq_declare<_zi_sampler>("_zi_sampler");
[[maybe_unused]] zi_factory* const model_factory = vq_uniq_declare<zi_model_from_size>("zi_model_from_size");

}  // namespace

// Expects both sizes to be nonzero, as vq_model_create ensures, because the border and the
// normalized coordinates divide by them.
zi_model_from_size::zi_model_from_size(const vq_sptr<zi_dict>& d) : zi_model(d) {
  uint32_t size[2] = {0, 0};
  double b[4] = {0, 0, 0, 0};
  vq::read_field(d.get(), kSizeKey(), vq_type_uint32, size, 2);
  vq::read_field(d.get(), kBoundsKey(), vq_type_float64, b, 4);
  const int32_t o = vq::field_as<int32_t>(d.get(), kOrientationKey());
  const bool normalized = vq::field_as<int32_t>(d.get(), kNormalizedKey()) != 0;
  double bx = b[0], by = b[1], bw = b[2], bh = b[3];
  double A = size[1], B = size[0];
  if (o > 4) {  // a quarter turn: the picture's axes swap
    A = size[0];
    B = size[1];
    // The box turns about its own centre, and is scaled down to a height of 2 if it would stand
    // taller. Bounds of x -2, y -1, width 4, height 2 become width 2 * 2 / 4 = 1 and height 2, so
    // x is -0.5 and y is -1. A box 1 wide and 2 high just becomes 2 wide and 1 high.
    const double cx = bx + bw / 2, cy = by + bh / 2;
    const double nw = bw > 2 ? 2 * bh / bw : bh;
    const double nh = bw > 2 ? 2 : bw;
    bw = nw;
    bh = nh;
    bx = cx - bw / 2;
    by = cy - bh / 2;
  }
  // The extent of one pixel in the units of the bounds: a width of 2 over 400 pixels gives 0.005,
  // so a quad starting at -1 runs from -1.005 to 1.005.
  const double dx = bw / B, dy = bh / A;
  // One border pixel on each side, so the quad spans the B + 2 texels of the range.
  const float x0 = float(bx - dx), x1 = float(bx + bw + dx);
  const float y0 = float(by - dy), y1 = float(by + bh + dy);
  // These reach one texel past the picture, matching the widened corners, so the picture itself
  // still fills exactly the given bounds. For 400 columns s runs from -1 to 401, or from -0.0025
  // to 1.0025 when normalized.
  float s_lo = -1, s_hi = float(B + 1), t_lo = -1, t_hi = float(A + 1);
  if (normalized) {
    s_lo = float(-1 / B);
    s_hi = float((B + 1) / B);
    t_lo = float(-1 / A);
    t_hi = float((A + 1) / A);
  }
  const float st[4][2] = {{s_lo, t_lo}, {s_hi, t_lo}, {s_hi, t_hi}, {s_lo, t_hi}};
  const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const int* order = kCornerOrder[o >= 1 && o <= 8 ? o : 0];

  // The bounds include the border pixel, and are set before the allocations so that they hold even
  // if the mesh stays empty.
  bounds_ = {{x0, y0, 0}, {x1, y1, 0}};
  mesh_.vertices = engine_array<float>(4 * kVqVertexFloats);
  mesh_.indices = engine_array<uint32_t>(6);
  mesh_.face_sizes = engine_array<uint32_t>(2);
  mesh_.groups = engine_array<uint32_t>(1);
  // The counts are set only after this check, so no reader is led to a missing array. Arrays that
  // were allocated are still freed by the destructor.
  if (!mesh_.vertices || !mesh_.indices || !mesh_.face_sizes || !mesh_.groups) return;  // an empty mesh
  mesh_.vertex_count = 4;
  mesh_.index_count = 6;
  mesh_.face_count = 2;
  mesh_.group_count = 1;
  for (int i = 0; i < 4; ++i) {
    float* v = mesh_.vertices + i * kVqVertexFloats;
    // Positions stay put and only the texture corners move. With orientation 1, P0 at (x0, y0)
    // takes entry 3, (s_lo, t_hi), and P2 at (x1, y1) takes entry 1, (s_hi, t_lo), so t falls as y
    // rises.
    const float* corner_st = st[order[i]];
    // The position comes first in each vertex, which vq_mesh_bounds relies on, and the texture
    // coordinates are the last two of these eight values.
    const float vertex[kVqVertexFloats] = {xy[i][0], xy[i][1], 0, 0, 0, 1, corner_st[0], corner_st[1]};
    for (uint32_t k = 0; k < kVqVertexFloats; ++k) v[k] = vertex[k];
  }
  // Two triangles sharing the edge from P0 to P2, both wound counter-clockwise when the bounds
  // have positive width and height.
  const uint32_t indices[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) mesh_.indices[i] = indices[i];
  // The face sizes add up to index_count, 3 + 3 = 6, and the single group holds both faces.
  mesh_.face_sizes[0] = mesh_.face_sizes[1] = 3;
  mesh_.groups[0] = 2;
}

// The byte counts repeat those allocated in the constructor; change an array's length in both
// places.
zi_model_from_size::~zi_model_from_size() {
  __vq_dealloc(mesh_.vertices, sizeof(float) * 4 * kVqVertexFloats);
  __vq_dealloc(mesh_.indices, sizeof(uint32_t) * 6);
  __vq_dealloc(mesh_.face_sizes, sizeof(uint32_t) * 2);
  __vq_dealloc(mesh_.groups, sizeof(uint32_t) * 1);
}

// The image may be null: the destructor of vq_render_result makes such a sampler just to describe
// a texture's size and format to the cache.
vq_sptr<zi_sampler> vq_sampler_create(zi_image* image, vq_v2i origin, vq_v2u dimension, uint64_t format,
                                      int32_t wrap_s, int32_t wrap_t, int32_t filter, int32_t target) {
  if (dimension.width == 0 || dimension.height == 0) return {};
  return vq_query<zi_sampler>(zi_class::create_instance(vq_dict_of({
      {zi_instance::kClassNameKey(), kSamplerClass()},
      {zi_sampler::kImageKey(), vq_sptr<zi_object>::borrow(image)},
      {zi_sampler::kOriginKey(), vq_value_of<int32_t>({origin.x, origin.y})},
      {zi_sampler::kDimensionKey(), vq_value_of<uint32_t>({dimension.width, dimension.height})},
      {zi_sampler::kFormatKey(), vq_value_of<unsigned long long>({format})},
      {zi_sampler::kWrapSKey(), vq_value_of<int32_t>({wrap_s})},
      {zi_sampler::kWrapTKey(), vq_value_of<int32_t>({wrap_t})},
      {zi_sampler::kFilterKey(), vq_value_of<int32_t>({filter})},
      {zi_sampler::kTargetKey(), vq_value_of<int32_t>({target})},
  })));
}

// The orientation is not checked here; the constructor maps values outside 1..8 to the first row
// of kCornerOrder.
vq_sptr<zi_model> vq_model_create(vq_v2u size, int32_t orientation, int32_t normalized, vq_rectd bounds) {
  if (size.width == 0 || size.height == 0) return {};
  return vq_query<zi_model>(zi_class::create_instance(vq_dict_of({
      {zi_instance::kClassNameKey(), kModelClass()},
      {zi_model_from_size::kSizeKey(), vq_value_of<uint32_t>({size.width, size.height})},
      {zi_model_from_size::kBoundsKey(), vq_value_of<double>({bounds.x, bounds.y, bounds.width, bounds.height})},
      {zi_model_from_size::kOrientationKey(), vq_value_of<int32_t>({orientation})},
      {zi_model_from_size::kNormalizedKey(), vq_value_of<int32_t>({normalized})},
  })));
}

// A mesh with nothing to measure gives an inverted box, its max of -1 below its min of 0, which
// callers can tell from a real one.
vq_bounds3 vq_mesh_bounds(const vq_mesh& mesh) {
  // A mesh without faces is still measured if bit 15 of word is set, since the cast then makes it
  // negative: 0x8000 becomes -32768.
  if (mesh.vertex_count == 0 || (mesh.face_count == 0 && int16_t(mesh.word) >= 0) || !mesh.vertices)
    return {{0, 0, 0}, {-1, -1, -1}};
  vq_bounds3 box;
  for (int k = 0; k < 3; ++k) box.min[k] = box.max[k] = mesh.vertices[k];
  for (uint32_t i = 1; i < mesh.vertex_count; ++i) {
    const float* p = mesh.vertices + i * kVqVertexFloats;
    for (int k = 0; k < 3; ++k) {
      // Without this skip the negated tests below would let a NaN replace a good limit.
      if (std::isnan(p[k])) continue;
      // Negated so that a NaN taken from the first vertex gives way to the first real number. For
      // x values NaN, 3, 1 the minimum goes NaN, 3, 1 and the maximum ends at 3; an axis with only
      // NaNs stays NaN.
      if (!(p[k] >= box.min[k])) box.min[k] = p[k];
      if (!(p[k] <= box.max[k])) box.max[k] = p[k];
    }
  }
  return box;
}
