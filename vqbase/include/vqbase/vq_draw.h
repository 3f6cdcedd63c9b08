// The small scene renderer: cameras, drawables (models with materials, and
// transformed drawables) and the draw context that walks a scene into a list
// of draw items. Matrices are 4x4 doubles, row-major, acting on column vectors.
#pragma once
#include <cstdint>
#include <vector>

#include "vqbase/vq_device.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_sampler.h"
#include "vqbase/vq_shader.h"

struct vq_v3d {
  double x, y, z;
};
struct vq_m44d {
  double m[16];
};

class VQ_EXPORT zi_camera : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x64716b2a35c8fd6aull, 0xdbe9a3f978acea4cull};
  using zi_uniq::zi_uniq;
  // The same camera looking toward p (front = p - position).
  virtual vq_sptr<zi_camera> _toward(vq_v3d p) const = 0;
  virtual vq_sptr<zi_camera> _with_position(vq_v3d p) const = 0;
  virtual vq_v3d _position() const = 0;
  virtual vq_m44d _projection() const = 0;
  virtual vq_m44d _view() const = 0;
  // Width and height truncated to integers.
  virtual vq_v2u _size() const = 0;
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_camera, zi_uniq>(this, id); }
};

// One recorded draw: a model's parts [first_part, end_part) with a material under a world matrix.
struct vq_draw_item {
  vq_m44d matrix;
  vq_sptr<zi_model> model;
  uint32_t first_part;
  uint32_t end_part;
  vq_sptr<zi_material> material;
};

// Walks a scene: drawables push themselves, transform their own entry and record items.
class VQ_EXPORT zi_dctx : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x13b34008791a3839ull, 0xbb99e43844d7a82dull};
  // The quad of a pixel buffer's image, drawn with its sampler and profile stages.
  virtual void _add_pbo(zi_pbo* pbo) = 0;
  // Walks the scene and records the draw list; 0 or the first failing drawable's result.
  virtual int32_t _submit() = 0;
  virtual int32_t _add_drawable(const vq_sptr<zi_drawable>& drawable) = 0;
  // As _add_drawable, but what the drawable blends is added to the target
  // (weighted by alpha) instead of laid over it.
  virtual int32_t _add_summed(const vq_sptr<zi_drawable>& drawable) = 0;
  virtual int32_t _add_item(const vq_sptr<zi_model>& model, const vq_sptr<zi_material>& material, uint32_t first,
                            uint32_t end) = 0;
  // current matrix = current matrix x m; 22 when no drawable is being drawn.
  virtual int32_t _transform(const vq_m44d& m) = 0;
  // The target pixels one unit of the model's s and t covers, drawn under the
  // current matrix x m, when it lies upright in the target; false otherwise
  // (turned, in perspective, or no target size known).
  virtual bool _texture_span(const zi_model& model, const vq_m44d& m, double span[2]) const {
    (void)model, (void)m, (void)span;
    return false;
  }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_dctx, zi_object>(this, id); }
};

// A draw context over a camera and a root drawable. The draw list keeps
// recording order; non-blending items come before blending ones.
class VQ_EXPORT _zi_dctx final : public zi_dctx {
 public:
  _zi_dctx(const vq_sptr<zi_camera>& camera, const vq_sptr<zi_drawable>& drawable);

  void _add_pbo(zi_pbo* pbo) override;
  int32_t _submit() override;
  int32_t _add_drawable(const vq_sptr<zi_drawable>& drawable) override;
  int32_t _add_summed(const vq_sptr<zi_drawable>& drawable) override;
  int32_t _add_item(const vq_sptr<zi_model>& model, const vq_sptr<zi_material>& material, uint32_t first,
                    uint32_t end) override;
  int32_t _transform(const vq_m44d& m) override;
  bool _texture_span(const zi_model& model, const vq_m44d& m, double span[2]) const override;

  // On the device's DRAW thread, after _submit: draws the items into the bound
  // framebuffer with the camera's matrices. Consecutive items of one model share
  // a vertex array and of one material a pipeline state; texture uploads are
  // waited for before the first draw. onto_cleared: the framebuffer was just
  // cleared to transparent black.
  void _render(const vq_sptr<zi_device>& device, bool onto_cleared = false);

  const std::vector<vq_draw_item>& items() const { return ordered_; }
  // Vertex arrays and pipeline states the last _render made.
  uint32_t vertex_arrays_made() const { return vaos_made_; }
  uint32_t states_made() const { return psos_made_; }
  // Nanoseconds the last _render waited for texture uploads.
  uint64_t upload_wait_ns() const { return upload_wait_ns_; }
  const vq_m44d& view() const { return view_; }
  const vq_m44d& projection() const { return projection_; }

 private:
  struct entry {
    vq_sptr<zi_drawable> drawable;
    vq_m44d matrix;
    bool summed = false;
  };
  vq_sptr<zi_camera> camera_;
  vq_sptr<zi_drawable> drawable_;
  vq_m44d view_{};
  vq_m44d projection_{};
  std::vector<entry> stack_;
  entry* current_ = nullptr;
  entry current_entry_{};
  std::vector<vq_draw_item> recorded_;
  std::vector<vq_draw_item> list_;
  std::vector<vq_draw_item> ordered_;
  uint32_t vaos_made_ = 0;
  uint32_t psos_made_ = 0;
  uint64_t upload_wait_ns_ = 0;
};

// The unique camera of these parameters; fov <= 0 selects an orthographic projection.
VQ_EXPORT vq_sptr<zi_camera> vq_camera_create(vq_v3d position, vq_v3d front, vq_v3d up, double fov, double width,
                                              double height, double near_plane, double far_plane);
// A model drawn with materials (material i for part i; runs of one material share a draw).
VQ_EXPORT vq_sptr<zi_drawable> vq_drawable_create(const vq_sptr<zi_model>& model, const vq_sptr<zi_array>& materials);
// A drawable under a matrix.
VQ_EXPORT vq_sptr<zi_drawable> vq_drawable_xform_create(const vq_sptr<zi_drawable>& drawable, const vq_m44d& matrix);

// Triangles of a mesh's faces, part by part, fanned (i0, i(j-1), ij); offsets
// gets part count + 1 entries: each part's first index, then the total.
VQ_EXPORT std::vector<uint32_t> vq_mesh_triangles(const vq_mesh& mesh, std::vector<uint32_t>* offsets);
