// Cameras, drawables and the walk of a scene into draw items.
#include "vqbase/vq_draw.h"

#include <algorithm>
#include <cmath>

#include "vq_dict_fields.h"
#include "vq_layer_planes.h"
#include "vq_texel_alignment.h"
#include <epoxy/gl.h>

#include <memory>

#include "vqbase/vq_gl.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_pso.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pixbuf.h"
#include "vqbase/vq_profile_stages.h"

namespace {

// The constructors that read a descriptor and the create functions that write one take their keys
// from these accessors, so a field cannot be stored under one spelling and looked up under
// another.
const vq_sptr<zi_string>& kPositionKey() { VQ_KEY_STRING("position"); }
const vq_sptr<zi_string>& kFrontKey() { VQ_KEY_STRING("front"); }
const vq_sptr<zi_string>& kUpKey() { VQ_KEY_STRING("up"); }
const vq_sptr<zi_string>& kFovKey() { VQ_KEY_STRING("fov"); }
const vq_sptr<zi_string>& kWidthKey() { VQ_KEY_STRING("width"); }
const vq_sptr<zi_string>& kHeightKey() { VQ_KEY_STRING("height"); }
const vq_sptr<zi_string>& kNearKey() { VQ_KEY_STRING("near"); }
const vq_sptr<zi_string>& kFarKey() { VQ_KEY_STRING("far"); }
const vq_sptr<zi_string>& kModelKey() { VQ_KEY_STRING("model"); }
const vq_sptr<zi_string>& kMaterialsKey() { VQ_KEY_STRING("materials"); }
const vq_sptr<zi_string>& kDrawableKey() { VQ_KEY_STRING("drawable"); }
const vq_sptr<zi_string>& kMatrixKey() { VQ_KEY_STRING("matrix"); }

vq_m44d identity() {
  vq_m44d m;
  vq_matrix_identity(m.m, 4);
  return m;
}

// Multiplies into a local, so the result may be assigned back to one of the operands, as
// _transform does with the current matrix.
vq_m44d product(const vq_m44d& a, const vq_m44d& b) {
  vq_m44d out;
  vq_matrix_mul(out.m, 4, a.m, b.m);
  return out;
}

// A missing key gives {0, 0, 0}, because read_field writes zeros for an absent value.
vq_v3d read_v3(const zi_dict* d, const vq_sptr<zi_string>& key) {
  double v[3] = {0, 0, 0};
  vq::read_field(d, key, vq_type_float64, v, 3);
  return {v[0], v[1], v[2]};
}

// Fields are set only in the constructor and the methods are const, so a camera with another
// position is a new object made through vq_camera_create. _view and _projection compute their
// matrices on each call; nothing is cached.
class _zi_camera final : public zi_camera {
 public:
  static constexpr vq_v2lu kId{0xf3213386e1c0ed87ull, 0x7975f5c7f17cd53dull};

  explicit _zi_camera(const vq_sptr<zi_dict>& d) : zi_camera(d) {
    position_ = read_v3(d.get(), kPositionKey());
    front_ = read_v3(d.get(), kFrontKey());
    up_ = read_v3(d.get(), kUpKey());
    fov_ = vq::field_as<double>(d.get(), kFovKey());
    height_ = vq::field_as<double>(d.get(), kHeightKey());
    width_ = vq::field_as<double>(d.get(), kWidthKey());
    near_ = vq::field_as<double>(d.get(), kNearKey());
    far_ = vq::field_as<double>(d.get(), kFarKey());
  }

  vq_sptr<zi_camera> _toward(vq_v3d p) const override {
    const vq_v3d f{p.x - position_.x, p.y - position_.y, p.z - position_.z};
    return vq_camera_create(position_, f, up_, fov_, width_, height_, near_, far_);
  }
  vq_sptr<zi_camera> _with_position(vq_v3d p) const override {
    return vq_camera_create(p, front_, up_, fov_, width_, height_, near_, far_);
  }
  vq_v3d _position() const override { return position_; }

  // Row-major matrix for column vectors, with fov_ the full vertical angle in degrees. In both
  // branches a point at z = -near_ ends at depth -1 and one at z = -far_ at depth 1. For fov 90 on
  // a 200 by 100 view, t is 1, so m[5] is 1 and m[0] is 1 / (2 * 1) = 0.5.
  vq_m44d _projection() const override {
    vq_m44d m = identity();
    const double t = std::tan(fov_ * 0.5 * 3.141592653589793 / 180);
    // A zero fov, which is also what a missing key reads as, selects the orthographic branch:
    // width_ by height_ units around the axis fill the view, whatever their distance.
    if (fov_ > 0) {
      m.m[0] = 1 / ((width_ / height_) * t);
      m.m[5] = 1 / t;
      m.m[10] = (far_ + near_) / (near_ - far_);
      m.m[11] = 2 * far_ * near_ / (near_ - far_);
      m.m[14] = -1;
      m.m[15] = 0;
    } else {
      m.m[0] = 2 / width_;
      m.m[5] = 2 / height_;
      m.m[10] = 2 / (near_ - far_);
      m.m[11] = (near_ + far_) / (near_ - far_);
      m.m[15] = 1;
    }
    return m;
  }

  // Builds an orthonormal basis with cross products: z runs from front_ towards position_, x is
  // up_ cross z, and y is z cross x. The rows are that basis and the last column moves position_
  // to the origin. With position (0, 0, 5), front (0, 0, 0) and up (0, 1, 0), the axes stay x, y,
  // z and the last column is (0, 0, -5, 1), so the world origin lands at z = -5.
  vq_m44d _view() const override {
    const vq_v3d& p = position_;
    vq_v3d z{p.x - front_.x, p.y - front_.y, p.z - front_.z};
    const double zl = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
    z = {z.x / zl, z.y / zl, z.z / zl};
    vq_v3d x{up_.y * z.z - up_.z * z.y, up_.z * z.x - up_.x * z.z, up_.x * z.y - up_.y * z.x};
    const double xl = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
    x = {x.x / xl, x.y / xl, x.z / xl};
    const vq_v3d y{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
    auto dot = [&](const vq_v3d& a) { return a.x * p.x + a.y * p.y + a.z * p.z; };
    return {{x.x, x.y, x.z, -dot(x), y.x, y.y, y.z, -dot(y), z.x, z.y, z.z, -dot(z), 0, 0, 0, 1}};
  }

  // The fraction is cut off, not rounded: a width of 99.9 gives 99.
  vq_v2u _size() const override { return {uint32_t(width_), uint32_t(height_)}; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_camera, zi_camera>(this, id); }

 private:
  vq_v3d position_, front_, up_;
  double fov_, height_, width_, near_, far_;
};

// A model with one material per part.
class _zi_drawable final : public zi_drawable {
 public:
  static constexpr vq_v2lu kId{0xd8b441c8573a64b8ull, 0xe54755d77ff9a220ull};

  explicit _zi_drawable(const vq_sptr<zi_dict>& d) : zi_drawable(d) {
    model_ = vq::object_field<zi_model>(d.get(), kModelKey());
    materials_ = vq::object_field<zi_array>(d.get(), kMaterialsKey());
  }

  // Records one item for each run of neighbouring parts with the same material object, compared by
  // pointer, to save state changes. Materials {A, A, B} give the items [0, 2) with A and [2, 3)
  // with B. The first non-zero result from the context ends the loop, leaving the earlier items
  // recorded.
  int32_t _draw(zi_dctx* context) override {
    if (!model_ || !materials_) return 0;
    const uint64_t n = materials_->_count();
    // With one material or none there is nothing to split: one item covers the whole model, its
    // open end 0xFFFFFFFF being cut to the real number of parts in gl_mesh::draw. With no
    // materials the item carries a null material.
    if (n < 2) {
      if (!context) return 22;
      return context->_add_item(model_, n ? vq_query<zi_material>(materials_->_element(0)) : nullptr, 0, 0xFFFFFFFFu);
    }
    zi_object* const* items = materials_->_items();
    uint64_t first = 0;
    while (first < n) {
      uint64_t end = first + 1;
      while (end < n && items[end] == items[first]) ++end;
      if (!context) return 22;
      if (int32_t r = context->_add_item(model_, vq_query<zi_material>(materials_->_element(first)),
                                         uint32_t(first), uint32_t(end)))
        return r;
      first = end;
    }
    return 0;
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_drawable, zi_drawable>(this, id); }

 private:
  vq_sptr<zi_model> model_;
  vq_sptr<zi_array> materials_;
};

// Places another drawable under a matrix. It records no items itself; it only queues the child.
class zi_drawable_xform final : public zi_drawable {
 public:
  static constexpr vq_v2lu kId{0x7f6ca1a475fc2437ull, 0x01476f1ea384cc0bull};

  explicit zi_drawable_xform(const vq_sptr<zi_dict>& d) : zi_drawable(d) {
    drawable_ = vq::object_field<zi_drawable>(d.get(), kDrawableKey());
    vq::read_field(d.get(), kMatrixKey(), vq_type_float64, matrix_.m, 16);
  }

  // The order matters: _add_drawable copies the current matrix into the new stack entry, so the
  // transform has to be applied before it. Only this drawable's own entry is changed, so siblings
  // already queued keep their matrices.
  int32_t _draw(zi_dctx* context) override {
    if (!context) return 22;
    if (int32_t r = context->_transform(matrix_)) return r;
    return context->_add_drawable(drawable_);
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_drawable_xform, zi_drawable>(this, id); }

 private:
  vq_sptr<zi_drawable> drawable_;
  vq_m44d matrix_{};
};

// The names registered here are the ones the create functions below store under the class name
// key, so each pair has to be changed together.
[[maybe_unused]] zi_factory* const camera_factory = vq_uniq_declare<_zi_camera>("_zi_camera");
[[maybe_unused]] zi_factory* const drawable_factory = vq_uniq_declare<_zi_drawable>("_zi_drawable");
[[maybe_unused]] zi_factory* const xform_factory = vq_uniq_declare<zi_drawable_xform>("zi_drawable_xform");

const vq_sptr<zi_string>& kCameraClass() { VQ_KEY_STRING("_zi_camera"); }
const vq_sptr<zi_string>& kDrawableClass() { VQ_KEY_STRING("_zi_drawable"); }
const vq_sptr<zi_string>& kXformClass() { VQ_KEY_STRING("zi_drawable_xform"); }

}  // namespace

// The arguments travel through a dictionary that the _zi_camera constructor reads back. A new
// field has to be added in both places; one missing from the dictionary would silently read as
// zero.
vq_sptr<zi_camera> vq_camera_create(vq_v3d position, vq_v3d front, vq_v3d up, double fov, double width, double height,
                                    double near_plane, double far_plane) {
  return vq_query<zi_camera>(zi_class::create_instance(vq_dict_of({
      {zi_instance::kClassNameKey(), kCameraClass()},
      {kPositionKey(), vq_value_of<double>({position.x, position.y, position.z})},
      {kFrontKey(), vq_value_of<double>({front.x, front.y, front.z})},
      {kUpKey(), vq_value_of<double>({up.x, up.y, up.z})},
      {kFovKey(), vq_value_of<double>({fov})},
      {kHeightKey(), vq_value_of<double>({height})},
      {kWidthKey(), vq_value_of<double>({width})},
      {kNearKey(), vq_value_of<double>({near_plane})},
      {kFarKey(), vq_value_of<double>({far_plane})},
  })));
}

vq_sptr<zi_drawable> vq_drawable_create(const vq_sptr<zi_model>& model, const vq_sptr<zi_array>& materials) {
  return vq_query<zi_drawable>(zi_class::create_instance(vq_dict_of({
      {zi_instance::kClassNameKey(), kDrawableClass()},
      {kModelKey(), model},
      {kMaterialsKey(), materials},
  })));
}

// The matrix is stored as 16 doubles, the same count and type the constructor reads back.
vq_sptr<zi_drawable> vq_drawable_xform_create(const vq_sptr<zi_drawable>& drawable, const vq_m44d& matrix) {
  const double* m = matrix.m;
  return vq_query<zi_drawable>(zi_class::create_instance(vq_dict_of({
      {zi_instance::kClassNameKey(), kXformClass()},
      {kDrawableKey(), drawable},
      {kMatrixKey(), zi_value::create(vq_type_float64, m, 16)},
  })));
}

// Cuts each face into a fan around its first corner, so a quad a b c d becomes a b c and a c d.
// offsets, when given, gets group_count + 1 positions in the result, part p occupying [offsets[p],
// offsets[p + 1]). Face sizes {4, 3} in two parts of one face each give 9 indices and offsets {0,
// 6, 9}. Without indices or face sizes the result is empty and the offsets are all zero.
std::vector<uint32_t> vq_mesh_triangles(const vq_mesh& mesh, std::vector<uint32_t>* offsets) {
  std::vector<uint32_t> out;
  if (offsets) offsets->assign(mesh.group_count + 1, 0);
  if (!mesh.indices || !mesh.face_sizes) return out;
  uint32_t face = 0, index = 0;
  for (uint32_t part = 0; part < mesh.group_count; ++part) {
    if (offsets) (*offsets)[part] = uint32_t(out.size());
    // Without group sizes the first part takes all the faces and later parts come out empty, since
    // face is not reset between parts.
    const uint32_t faces = mesh.groups ? mesh.groups[part] : mesh.face_count;
    for (uint32_t f = 0; f < faces && face < mesh.face_count; ++f, ++face) {
      const uint32_t k = mesh.face_sizes[face];
      // index still moves past a skipped face, otherwise the following faces would read its
      // corners as their own.
      if (k < 3 || index + k > mesh.index_count) {  // not a polygon: skipped
        index += k;
        continue;
      }
      const uint32_t* i = mesh.indices + index;
      for (uint32_t j = 2; j < k; ++j) {
        out.push_back(i[0]);
        out.push_back(i[j - 1]);
        out.push_back(i[j]);
      }
      index += k;
    }
  }
  // The closing entry gives the last part an end, so gl_mesh::draw can read offsets[part + 1]
  // without a special case.
  if (offsets) (*offsets)[mesh.group_count] = uint32_t(out.size());
  return out;
}

int32_t zi_image_from_pbo::_draw(zi_dctx* context) {
  if (!context) return 22;
  if (pbo_) context->_add_pbo(pbo_.get());
  return 0;
}

// The matrices are taken from the camera once here; _texture_span and _render then use the same
// pair for each item.
_zi_dctx::_zi_dctx(const vq_sptr<zi_camera>& camera, const vq_sptr<zi_drawable>& drawable)
    : camera_(camera), drawable_(drawable) {
  if (camera_) {
    view_ = camera_->_view();
    projection_ = camera_->_projection();
  }
}

// The new entry gets a copy of the current matrix and summed flag, so a later _transform by the
// caller does not reach it. Outside a _draw call, as for the root in _submit, it starts from the
// identity. The drawable is not drawn here but when _submit pops it.
int32_t _zi_dctx::_add_drawable(const vq_sptr<zi_drawable>& drawable) {
  stack_.push_back({drawable, current_ ? current_->matrix : identity(), current_ && current_->summed});
  return 0;
}

// The flag is inherited through _add_drawable, so it holds for the whole subtree below this
// drawable.
int32_t _zi_dctx::_add_summed(const vq_sptr<zi_drawable>& drawable) {
  stack_.push_back({drawable, current_ ? current_->matrix : identity(), true});
  return 0;
}

int32_t _zi_dctx::_transform(const vq_m44d& m) {
  if (!current_) return 22;
  // The new matrix goes on the right, so it acts on points before the transforms already in place:
  // a scale added under a translation scales first and then moves.
  current_->matrix = product(current_->matrix, m);
  return 0;
}

// Works only during a _draw call, as it needs the current entry's matrix; it also returns false
// without a camera or with an empty view. The matrix m is applied inside the current one, as
// _transform would do, but the entry stays unchanged.
bool _zi_dctx::_texture_span(const zi_model& model, const vq_m44d& m, double span[2]) const {
  const vq_v2u size = camera_ ? camera_->_size() : vq_v2u{0, 0};
  if (!current_ || !size.width || !size.height) return false;
  const vq_m44d mvp = product(projection_, product(view_, product(current_->matrix, m)));
  return vq_texture_span(model._mesh(), mvp, double(size.width), double(size.height), span);
}

int32_t _zi_dctx::_add_item(const vq_sptr<zi_model>& model, const vq_sptr<zi_material>& material, uint32_t first,
                            uint32_t end) {
  if (!current_) return 22;
  // Under a summed entry, a blending material without the sum flag is replaced by one with the
  // same shaders and the flag added. The caller's material is left alone, since it may also be
  // drawn outside that subtree.
  if (current_->summed && material && (material->_flags() & kVqMaterialBlend) &&
      !(material->_flags() & kVqMaterialBlendSum)) {
    recorded_.push_back({current_->matrix, model, first, end,
                         zi_material::create(material->_shaders(), material->_flags() | kVqMaterialBlendSum)});
    return 0;
  }
  recorded_.push_back({current_->matrix, model, first, end, material});
  return 0;
}

// Turns a buffer into an ordinary drawable, a model with a single material, and queues it under
// the current matrix. Its item is therefore recorded on a later turn of the loop in _submit, not
// in this call.
void _zi_dctx::_add_pbo(zi_pbo* pbo) {
  vq_sptr<zi_dict> info = pbo ? pbo->_info() : nullptr;
  if (!info) return;
  int32_t origin[2] = {0, 0};
  uint32_t size[2] = {0, 0};
  vq::read_field(info.get(), MediaVideoOriginKey(), vq_type_int32, origin, 2);
  vq::read_field(info.get(), MediaVideoDimensionsKey(), vq_type_uint32, size, 2);
  uint64_t format = vq::field_as<uint64_t>(info.get(), MediaVideoBufferFormatKey());
  vq_sptr<zi_image> image = vq_image_from_pbo(pbo);
  vq_sptr<zi_dict> description = image->_description();
  const int32_t orientation = int32_t(vq::field_as<uint32_t>(description.get(), MediaVideoOrientationKey()));
  const bool surface = vq::field_as<uint32_t>(info.get(), MediaVideoSurfaceBackedKey()) != 0;
  vq_sptr<zi_model> model = vq_model_create(image->_size(), orientation, surface ? 0 : 1, image->_viewport());
  // Zero stands for no format given, which is also what field_as returns for a missing key.
  if (!format) format = vq_pixel_format(17, 2, 0);
  vq_sptr<zi_sampler> sampler = vq_sampler_create(image.get(), {origin[0], origin[1]}, {size[0], size[1]}, format, 1,
                                                  1, 1, surface ? 1 : 0);
  if (!model || !sampler) return;
  // The order of the stages is the order of the conversion: sample the picture, turn YCbCr into
  // RGB for a surface-backed buffer, then apply the profile, which expects RGB.
  std::vector<vq_sptr<zi_object>> stages{zi_shader::create_image(sampler.get())};
  if (surface)
    if (vq_sptr<zi_array> yuv = zi_shader::create_ycbcr_to_rgb(1))
      for (uint64_t i = 0; i < yuv->_count(); ++i) stages.push_back(yuv->_element(i));
  // Into the working space, as an operation on the buffer converts it: whether a
  // picture is drawn as it is or under a colour matrix must not change its colours.
  if (const vq_sptr<zi_icc_profile> profile = vq::object_field<zi_icc_profile>(info.get(), MediaVideoProfileKey()))
    if (const vq_sptr<zi_array> input = profile_input_stages(profile.get()))
      for (uint64_t i = 0; i < input->_count(); ++i) stages.push_back(input->_element(i));
  // The blend flag puts the picture in the second group when _submit orders the items, so it keeps
  // its place among the other blended layers.
  vq_sptr<zi_material> material = zi_material::create(vq_array_from(stages), kVqMaterialBlend);
  _add_drawable(vq_drawable_create(model, vq_array_of({material})));
}

// Walks the scene with an explicit stack. The entry added last is popped first, but each entry's
// items go to the front of list_, so siblings end up in the order they were added. If root R
// records r and adds A and then B, the list grows as [r], [b, r], [a, b, r]: children come before
// their parent's own items. A failing _draw ends the walk before ordered_ is set.
int32_t _zi_dctx::_submit() {
  if (int32_t r = _add_drawable(drawable_)) return r;
  while (!stack_.empty()) {
    // The entry is moved out of the stack first, because _draw may push more entries and
    // reallocate the vector while current_ is still in use.
    current_entry_ = std::move(stack_.back());
    stack_.pop_back();
    current_ = &current_entry_;
    const int32_t r = current_entry_.drawable ? current_entry_.drawable->_draw(this) : 0;
    // This entry's items, in recording order, go ahead of the items of earlier entries.
    list_.insert(list_.begin(), recorded_.begin(), recorded_.end());
    recorded_.clear();
    // With no current entry, _transform and _add_item refuse with 22 instead of touching the
    // finished entry.
    current_ = nullptr;
    if (r) return r;
  }
  // Non-blending items first, each group in list order: blends depend on that order.
  ordered_ = list_;
  // For example [blend1, solid1, blend2, solid2] becomes [solid1, solid2, blend1, blend2]. An item
  // without a material counts as non-blending.
  std::stable_partition(ordered_.begin(), ordered_.end(), [](const vq_draw_item& item) {
    return !(item.material && (item.material->_flags() & kVqMaterialBlend));
  });
  return 0;
}

namespace {

// The GL objects of one model's triangles in the current context.
struct gl_mesh {
  // A vao of 0 means the model gave no triangles; draw and the destructor then do nothing.
  // buffers[0] holds the vertices and buffers[1] the indices.
  GLuint vao = 0, buffers[2] = {0, 0};
  std::vector<uint32_t> offsets;

  // Needs the GL context current. The offsets are filled even when there is nothing to upload, so
  // draw can always take its part count from them.
  explicit gl_mesh(const zi_model* model) {
    const vq_mesh mesh = model ? model->_mesh() : vq_mesh{};
    std::vector<uint32_t> triangles = vq_mesh_triangles(mesh, &offsets);
    if (triangles.empty() || !mesh.vertices) return;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertex_count) * kVqVertexFloats * sizeof(float), mesh.vertices,
                 GL_STATIC_DRAW);
    const GLsizei stride = kVqVertexFloats * sizeof(float);
    // Each vertex is interleaved: three floats at 0, three at float 3 and two at float 6, for
    // attributes 0, 1 and 2. Each call captures the buffer bound to GL_ARRAY_BUFFER, so that
    // binding may be dropped afterwards.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    // The index buffer binding is part of the vertex array's state. It has to be bound while vao
    // is bound, and vao unbound before anything else changes that binding.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(triangles.size() * sizeof(uint32_t)), triangles.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    zgl_print_error("vao init");
  }
  // Must run with the context that made the objects current, since GL names mean nothing
  // elsewhere.
  ~gl_mesh() {
    if (!vao) return;
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(2, buffers);
    zgl_print_error("vao delete");
  }
  // A copy would delete the same GL names a second time.
  gl_mesh(const gl_mesh&) = delete;
  gl_mesh& operator=(const gl_mesh&) = delete;

  // Parts [first, end); end <= first draws the one part first.
  void draw(uint32_t first, uint32_t end) const {
    const uint32_t parts = uint32_t(offsets.size()) - 1;
    if (!vao || first >= parts) return;
    // With offsets {0, 6, 9}, first 0 and end 0xFFFFFFFF are cut to two parts and draw indices 0
    // to 9; first 1 and end 0 draw only part 1, indices 6 to 9, starting at byte 24.
    const uint32_t start = offsets[first], stop = offsets[std::min(std::max(end, first + 1), parts)];
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, GLsizei(stop - start), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(uintptr_t(start) * sizeof(uint32_t)));
    zgl_print_error("vao draw");
  }
};

// Blending in float over transparent black adds nothing to the product the
// shader can make itself: the first item may write instead of blend. (At 8
// bits the blender rounds its own way.)
bool draws_in_float() {
  GLint framebuffer = 0, type = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  // The default framebuffer has no GL_COLOR_ATTACHMENT0, so the query below would raise a GL error
  // for it.
  if (!framebuffer) return false;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &type);
  return type == GL_FLOAT;
}

// A convex four-sided face drawn as two triangles on one diagonal: no pixel is
// covered twice.
bool one_quad(const vq_draw_item& item) {
  const vq_mesh mesh = item.model ? item.model->_mesh() : vq_mesh{};
  if (mesh.vertex_count != 4 || mesh.index_count != 6 || !mesh.vertices || !mesh.indices) return false;
  // Only this exact split along the diagonal from corner 0 to corner 2 is recognised. Other index
  // orders are refused, which merely means the item is blended as usual.
  static constexpr uint32_t kDiagonalSplit[6] = {0, 1, 2, 2, 3, 0};
  if (!std::equal(mesh.indices, mesh.indices + 6, kDiagonalSplit)) return false;
  // In the plane z = 0, every corner turning the same way.
  double turns[4];
  for (uint32_t i = 0; i < 4; ++i) {
    const float* a = mesh.vertices + i * kVqVertexFloats;
    const float* b = mesh.vertices + ((i + 1) % 4) * kVqVertexFloats;
    const float* c = mesh.vertices + ((i + 2) % 4) * kVqVertexFloats;
    // Each corner takes the role of a once in the four rounds, so this one test covers them all.
    if (a[2] != 0) return false;
    // The z component of the cross product of two successive edges. The unit square taken
    // counter-clockwise gives 1 at each corner and clockwise -1; a bow tie mixes the signs, and
    // three corners in a line give 0, so both are refused.
    turns[i] = double(b[0] - a[0]) * (c[1] - b[1]) - double(b[1] - a[1]) * (c[0] - b[0]);
  }
  return (turns[0] > 0 && turns[1] > 0 && turns[2] > 0 && turns[3] > 0) ||
         (turns[0] < 0 && turns[1] < 0 && turns[2] < 0 && turns[3] < 0);
}

}  // namespace

// Draws the items that _submit put in ordered_ into the framebuffer and viewport bound by the
// caller. The pipeline states are all made first, then their uploads awaited, so uploads can
// overlap. onto_cleared is the caller's word that the target holds transparent black.
void _zi_dctx::_render(const vq_sptr<zi_device>& device, bool onto_cleared) {
  zgl_print_error("ctx draw bgn");
  std::vector<vq_sptr<zi_pso>> states(ordered_.size());
  psos_made_ = 0;
  const uint64_t start = vq_host_time();
  for (size_t i = 0; i < ordered_.size(); ++i) {
    // Only neighbours are compared, so materials A, A, B, A make three states. psos_made_ counts
    // those made, not the items.
    if (i && ordered_[i].material == ordered_[i - 1].material) {
      states[i] = states[i - 1];
      continue;
    }
    states[i] = zi_pso::create(zi_program::create(ordered_[i].material, nullptr, 0), device);
    ++psos_made_;
  }
  // Uploads run on the WRITE port meanwhile; draw once all are in.
  for (const vq_sptr<zi_pso>& state : states)
    if (state && state->_event()) vq_event_wait(state->_event().get());
  // The clock started before the first state was made, so this includes making the states as well
  // as waiting for the uploads.
  upload_wait_ns_ = vq_host_time() - start;
  std::unique_ptr<gl_mesh> mesh;
  vaos_made_ = 0;
  vq_sptr<zi_pso_var> vars = vq_new<zi_pso_var>();
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const bool float_target = draws_in_float();
  for (size_t i = 0; i < ordered_.size(); ++i) {
    const vq_draw_item& item = ordered_[i];
    // Only one mesh is alive at a time, and it is kept while neighbouring items share a model. The
    // test on i also ensures that mesh is set before the first draw, even if the first model is
    // null.
    if (!i || item.model != ordered_[i - 1].model) {
      mesh = std::make_unique<gl_mesh>(item.model.get());
      ++vaos_made_;
    }
    const vq_m44d mv = product(view_, item.matrix);
    double normal[16];
    vq_matrix_copy(normal, 4, mv.m);
    // Normals need the inverse transpose to stay perpendicular under uneven scaling: a scale of
    // (2, 1, 1) becomes (0.5, 1, 1). The translation does not affect the upper 3 by 3 block copied
    // below.
    vq_matrix_invert_transpose(normal, 4);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) vars->normal[3 * r + c] = float(normal[4 * r + c]);
    vq_matrix_to_float(item.matrix.m, 4, vars->model, 4);
    vq_matrix_to_float(view_.m, 4, vars->view, 4);
    vq_matrix_to_float(projection_.m, 4, vars->projection, 4);
    const vq_m44d mvp = product(projection_, mv);
    // A movie picture kept as planes is converted by the layer's own draw.
    vq_layer_planes planes;
    const bool in_planes = planes.prepare(item, mvp, viewport, device);
    // A raw pointer is enough: planes or states keeps the state alive until the end of this
    // iteration. It may be null, hence the tests before its use.
    zi_pso* state = in_planes ? planes.state().get() : states[i].get();
    if (state) state->_bind(&vars);
    if (in_planes) planes.bind();
    // Nothing lies under the first item yet.
    if (i == 0 && onto_cleared && float_target && one_quad(item) && state) state->_draw_over_nothing();
    {
      // The inner scope ends the sampling object straight after the draw, before planes.unbind()
      // and before the next item binds its own state.
      const vq_nearest_sampling sampling(item, mvp, viewport);
      mesh->draw(item.first_part, item.end_part);
    }
    if (in_planes) planes.unbind();
    zgl_print_error("ctx draw");
  }
  // Leaves no vertex array bound, so buffer bindings made by later code cannot alter the state of
  // the last mesh.
  glBindVertexArray(0);
  zi_pso::unbind();
  zgl_print_error("ctx draw end");
}
