// Pixel buffer objects: views of other buffers, zero-padded copies and buffers
// that own a copy of caller memory.
#include "vqbase/vq_pbo.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "vq_once.h"
#include "vqbase/vq_data.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_thread.h"

namespace {

// Each public function here packs its arguments into a descriptor dictionary that names a class;
// create_pbo instantiates that class, whose constructor reads the entries back. Geometry travels
// as three entries: format, origin and dimensions. vq_pbo_region picks the cheapest answer: a view
// when the wanted rectangle lies inside the source, otherwise a zero-filled block with any overlap
// copied in. That block is filled once on a pool thread, started by the first _event() or
// _buffer() call, and _buffer() waits for it. The string functions below must agree between the
// code that writes a descriptor and the constructor that reads it.
const vq_sptr<zi_string>& kPboKey() { VQ_KEY_STRING("pbo"); }
const vq_sptr<zi_string>& kPositionKey() { VQ_KEY_STRING("position"); }
const vq_sptr<zi_string>& kDataKey() { VQ_KEY_STRING("data"); }
const vq_sptr<zi_string>& kInfoKey() { VQ_KEY_STRING("info"); }
const vq_sptr<zi_string>& kCastClass() { VQ_KEY_STRING("zi_pbo_cast"); }
const vq_sptr<zi_string>& kZeroFilledClass() { VQ_KEY_STRING("zi_pbo_zero_filled"); }
const vq_sptr<zi_string>& kFromBufferClass() { VQ_KEY_STRING("zi_pbo_from_buffer"); }

// Layout 2 has four channels, so with one-byte elements a pixel takes 4 bytes. It is used when
// neither the source nor the descriptor names a usable format.
const uint64_t kDefaultFormat = vq_pixel_format(vq_type_uint8, 2, 0);

// A format argument without element type or pixel size means "no format".
bool is_format(uint64_t f) { return vq_pixel_format_type(f) && vq_pixel_format_bytes_per_pixel(f); }

vq_sptr<zi_value> u64_value(uint64_t v) { return vq_value_of<unsigned long long>({v}); }
vq_sptr<zi_value> v2i_value(vq_v2i v) { return vq_value_of<int32_t>({v.x, v.y}); }
vq_sptr<zi_value> v2u_value(vq_v2u v) { return vq_value_of<uint32_t>({v.width, v.height}); }

// A null dictionary and a missing entry both end as a null value passed to copy_values. Callers
// hand in uninitialised storage and use it without a check, so they depend on copy_values writing
// all n elements even then.
void read_elements(const zi_dict* dict, const vq_sptr<zi_string>& key, vq_type type, void* out, unsigned long n) {
  const vq_sptr<zi_value> value = dict ? dict->value_as<zi_value>(key) : vq_sptr<zi_value>();
  zi_value::copy_values(value.get(), type, 0, out, n);
}

vq_v2i v2i_of(const zi_dict* dict, const vq_sptr<zi_string>& key) {
  int32_t v[2];
  read_elements(dict, key, vq_type_int32, v, 2);
  return {v[0], v[1]};
}

vq_v2u v2u_of(const zi_dict* dict, const vq_sptr<zi_string>& key) {
  uint32_t v[2];
  read_elements(dict, key, vq_type_uint32, v, 2);
  return {v[0], v[1]};
}

uint64_t u64_of(const zi_dict* dict, const vq_sptr<zi_string>& key) {
  uint64_t v;
  read_elements(dict, key, vq_type_uint64, &v, 1);
  return v;
}

// The rectangle of origin and size. Unlike vq_recti_make this keeps coordinates
// beyond 2^24: sample buffers of long sounds start there.
vq_recti rect_of(vq_v2i origin, vq_v2u size) {
  // The sum is formed in 64 bits because origin plus size can pass the int32 range. With origin.x
  // 2147483000 and width 1000 the right edge is cut from 2147484000 to 2147483647, leaving a width
  // of 647.
  const int64_t right = std::min<int64_t>(int64_t(origin.x) + size.width, INT32_MAX);
  const int64_t top = std::min<int64_t>(int64_t(origin.y) + size.height, INT32_MAX);
  return {origin.x, origin.y, int32_t(std::max<int64_t>(right - origin.x, 0)),
          int32_t(std::max<int64_t>(top - origin.y, 0))};
}

bool same_rect(const vq_recti& a, const vq_recti& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The class is chosen by the class name entry, so every descriptor built in this file has to carry
// one.
vq_sptr<zi_pbo> create_pbo(const vq_sptr<zi_dict>& descriptor) {
  return descriptor ? vq_query<zi_pbo>(zi_class::create_instance(descriptor)) : vq_sptr<zi_pbo>();
}

// The geometry entries of a creation dictionary, as its own values.
vq_sptr<zi_dict> geometry_entries(const zi_dict* d) {
  return vq_dict_of({{MediaVideoBufferFormatKey(), d->_value_for_key(MediaVideoBufferFormatKey())},
                     {MediaVideoOriginKey(), d->_value_for_key(MediaVideoOriginKey())},
                     {MediaVideoDimensionsKey(), d->_value_for_key(MediaVideoDimensionsKey())}});
}

// Callers pass the geometry as over and depend on its entries replacing those of base, while the
// other entries of base, such as a source's further information, are carried along. Without a
// base, over itself is returned, not a copy.
vq_sptr<zi_dict> merged(const vq_sptr<zi_dict>& base, const vq_sptr<zi_dict>& over) {
  return base ? base->_merge(over) : over;
}

// A view of a region of a source buffer, placed at a new origin.
class zi_pbo_cast final : public _zi_pbo {
 public:
  explicit zi_pbo_cast(const vq_sptr<zi_dict>& d)
      : _zi_pbo(d),
        source_(vq_query<zi_pbo>(d->_value_for_key(kPboKey()))),
        info_(merged(source_ ? source_->_info() : vq_sptr<zi_dict>(), geometry_entries(d.get()))),
        format_(u64_of(d.get(), MediaVideoBufferFormatKey())),
        rect_(rect_of(v2i_of(d.get(), MediaVideoOriginKey()), v2u_of(d.get(), MediaVideoDimensionsKey()))),
        position_(v2i_of(d.get(), kPositionKey())) {}

  // A view does no work of its own, so it is ready exactly when its source is.
  vq_sptr<zi_event> _event() override { return source_ ? source_->_event() : vq_sptr<zi_event>(); }
  vq_sptr<zi_dict> _info() override { return info_; }

  // The view is worked out afresh from the source's descriptor on each call and copies no pixels.
  // A source without data still yields the view's geometry, with a null data pointer.
  vq_pixbuf _buffer() override {
    vq_pixbuf b = source_ ? source_->_buffer() : vq_pixbuf_empty;
    if (b.data) {
      // This has to run before the fields below are overwritten, since it needs the source's own
      // origin and format. For a source at (0, 0) with 400 bytes per row and 4 per pixel, position
      // (10, 5) moves the pointer by 5 * 400 + 10 * 4 = 2040 bytes. row_bytes stays the source's,
      // because the rows still lie in its memory.
      b.data += (int64_t(position_.y) - b.y) * int64_t(b.row_bytes) +
                (int64_t(position_.x) - b.x) * int64_t(vq_pixel_format_bytes_per_pixel(b.format));
    }
    b.x = rect_.x, b.y = rect_.y;
    b.width = uint32_t(rect_.width), b.height = uint32_t(rect_.height);
    b.format = format_;
    return b;
  }

 private:
  // Must stay declared before info_, whose initialiser calls source_->_info(); members are
  // constructed in declaration order.
  vq_sptr<zi_pbo> source_;
  vq_sptr<zi_dict> info_;
  uint64_t format_;
  vq_recti rect_;
  // The view's top left corner in the source's coordinates, whereas rect_ holds the place the view
  // claims for itself.
  vq_v2i position_;
};

// A rectangle holding a source's elements where they overlap and zeros elsewhere,
// filled on a pool thread when first asked for.
class zi_pbo_zero_filled final : public _zi_pbo {
 public:
  explicit zi_pbo_zero_filled(const vq_sptr<zi_dict>& d)
      : _zi_pbo(d), source_(vq_query<zi_pbo>(d->_value_for_key(kPboKey()))) {
    const vq_sptr<zi_dict> source_info = source_ ? source_->_info() : vq_sptr<zi_dict>();
    // Without a source the creation dictionary may name the format to keep.
    uint64_t format = u64_of(source_info ? source_info.get() : d.get(), MediaVideoBufferFormatKey());
    // Every later size is a multiple of the pixel size, so a format without one would describe an
    // empty block; the default takes its place.
    if (!is_format(format)) format = kDefaultFormat;
    const vq_recti r = rect_of(v2i_of(d.get(), MediaVideoOriginKey()), v2u_of(d.get(), MediaVideoDimensionsKey()));
    // Only the geometry is set here and data stays null until fill() has finished. Rows are
    // packed: 100 pixels of 4 bytes give row_bytes 400.
    desc_ = {nullptr, uint64_t(vq_pixel_format_bytes_per_pixel(format)) * uint32_t(r.width), format, r.x, r.y,
             uint32_t(r.width), uint32_t(r.height)};
    // Built from the format and rectangle actually used, after the fallback and the clamping, so
    // that _info() agrees with what _buffer() returns.
    info_ = merged(source_info, vq_dict_of({{MediaVideoBufferFormatKey(), u64_value(format)},
                                            {MediaVideoOriginKey(), v2i_value({r.x, r.y})},
                                            {MediaVideoDimensionsKey(), v2u_value({desc_.width, desc_.height})}}));
  }

  // The size passed must equal the one allocated in fill(), so row_bytes and height must not
  // change after construction.
  ~zi_pbo_zero_filled() override { __vq_dealloc(desc_.data, block_size()); }

  // Starts the fill on first use and does not wait for it. The result is null if the event could
  // not be created.
  vq_sptr<zi_event> _event() override {
    vq_once_start(state_, [this] { start_fill(); });
    return event_;
  }

  vq_pixbuf _buffer() override {
    // The wait puts this read of desc_ after the pool thread's write at the end of fill(). If no
    // event could be made, no job was submitted and desc_ still has null data.
    vq_event_wait(_event().get());
    return desc_;
  }

  vq_sptr<zi_dict> _info() override { return info_; }

 private:
  uint64_t block_size() const { return desc_.row_bytes * desc_.height; }

  void start_fill() {
    event_ = vq_event_create();
    // Without an event nobody could wait for the job, so none is submitted and the buffer stays
    // without data.
    if (!event_) return;
    // The pool keeps this buffer and the condition until the fill has run; the
    // event completes when the condition goes.
    const vq_sptr<zi_cond> condition = event_->_condition();
    vq_thread_pool_submit(&zi_pbo_zero_filled::fill_job, this, condition.get(), 0);
  }

  static void fill_job(zi_object* self, zi_object*) { static_cast<zi_pbo_zero_filled*>(self)->fill(); }

  void fill() {
    auto* block = static_cast<uint8_t*>(__vq_alloc(block_size()));
    // The event still completes when the job ends, so waiting callers are released and find a
    // descriptor with null data.
    if (!block) return;
    // The work goes through a local descriptor; desc_ gets the block only once every pixel is
    // written.
    vq_pixbuf filled = desc_;
    filled.data = block;
    // If the source has to be waited for, that happens here on the pool thread, not in the thread
    // that called _event().
    const vq_pixbuf source = source_ ? source_->_buffer() : vq_pixbuf_empty;
    // The copy clips to the overlap by itself and also returns 0 when there is none. In that case
    // the clear below finds no common area either and zeroes the whole block.
    if (source.data && vq_pixbuf_copy(&filled, &source, kVqCopyStreamSource | kVqCopyStreamDestination) == 0) {
      // vq_recti has signed sizes while the descriptor's are unsigned, so larger values are capped
      // before the conversion.
      const vq_recti inside{source.x, source.y, int32_t(std::min<uint32_t>(source.width, INT32_MAX)),
                            int32_t(std::min<uint32_t>(source.height, INT32_MAX))};
      // The last argument selects everything outside the rectangle, which leaves the copied pixels
      // alone. For a block of 100 columns from x = -10 and a source covering 0 to 49, the 10
      // columns on the left and the 40 on the right are zeroed.
      vq_pixbuf_clear_rect(&filled, &inside, 1);
    } else {
      // Also where a source without data, or of another format than it declared,
      // would have been: never hand out stale memory.
      vq_pixbuf_clear_rect(&filled, nullptr, 1);
    }
    desc_.data = block;
  }

  vq_sptr<zi_event> event_;
  vq_sptr<zi_pbo> source_;
  vq_sptr<zi_dict> info_;
  vq_pixbuf desc_;
  std::atomic<int32_t> state_{0};
};

// A buffer over its own copy of caller memory, rows packed.
class zi_pbo_from_buffer final : public zi_pbo {
 public:
  // Descriptor and information are complete after construction, so _buffer() has nothing to wait
  // for.
  explicit zi_pbo_from_buffer(const vq_sptr<zi_dict>& d)
      : zi_pbo(d), data_(d->value_as<zi_data>(kDataKey())), info_(d->value_as<zi_dict>(kInfoKey())) {
    const vq_pbo_geometry g = vq_pbo_geometry_of(info_.get());
    // row_bytes has to match the packing done by packed_rows, where no padding is left between
    // rows.
    desc_ = {nullptr, uint64_t(vq_pixel_format_bytes_per_pixel(g.format)) * g.size.width, g.format, g.origin.x,
             g.origin.y, g.size.width, g.size.height};
    // The bytes stay in the data object, which the descriptor keeps alive; a data
    // object too short for the rectangle describes no data rather than overreading.
    if (data_ && data_->_length() >= desc_.row_bytes * desc_.height) desc_.data = const_cast<uint8_t*>(data_->_bytes());
  }

  vq_pixbuf _buffer() override { return desc_; }
  vq_sptr<zi_dict> _info() override { return info_; }

 private:
  // Holds the memory that desc_.data points into, so it must live as long as the descriptor is
  // handed out.
  vq_sptr<zi_data> data_;
  vq_sptr<zi_dict> info_;
  vq_pixbuf desc_;
};

// These initialisers run when the library is loaded. The names must equal the strings of
// kCastClass(), kZeroFilledClass() and kFromBufferClass(), because descriptors refer to the
// classes by name only.
[[maybe_unused]] zi_factory* const kCastFactory = vq_uniq_declare<zi_pbo_cast>("zi_pbo_cast");
[[maybe_unused]] zi_factory* const kZeroFilledFactory = vq_uniq_declare<zi_pbo_zero_filled>("zi_pbo_zero_filled");
[[maybe_unused]] zi_factory* const kFromBufferFactory = vq_uniq_declare<zi_pbo_from_buffer>("zi_pbo_from_buffer");

// The caller's rows packed one after another, as a data object.
vq_sptr<zi_data> packed_rows(const vq_pixbuf& b) {
  const uint64_t row = uint64_t(vq_pixel_format_bytes_per_pixel(b.format)) * b.width;
  const uint64_t size = row * b.height;
  // No pixels is not a failure: an empty data object lets vq_pbo_from_buffer go on and make a
  // buffer that has geometry but no data. A null result stands for exhausted memory.
  if (!b.data || !size) return vq_data_create(nullptr, 0, nullptr);
  // Rows that are already adjacent need no intermediate block.
  if (b.row_bytes == row) return vq_data_create(b.data, size, nullptr);
  auto* block = static_cast<uint8_t*>(__vq_alloc(size));
  if (!block) return {};
  // Drops the padding of each row. With 3 pixels of 4 bytes and row_bytes 16, row 1 moves from
  // offset 16 to offset 12.
  for (uint32_t j = 0; j < b.height; ++j) std::memcpy(block + j * row, b.data + j * b.row_bytes, row);
  // The block is released on the next line, so this depends on the data object having taken its
  // own copy.
  vq_sptr<zi_data> data = vq_data_create(block, size, nullptr);
  __vq_dealloc(block, size);
  return data;
}

}  // namespace

// info may be null, as read_elements accepts that. vq_pbo_geometry_info is the inverse.
vq_pbo_geometry vq_pbo_geometry_of(const zi_dict* info) {
  return {u64_of(info, MediaVideoBufferFormatKey()), v2i_of(info, MediaVideoOriginKey()),
          v2u_of(info, MediaVideoDimensionsKey())};
}

vq_sptr<zi_dict> vq_pbo_geometry_info(const vq_pbo_geometry& g) {
  return vq_dict_of({{MediaVideoBufferFormatKey(), u64_value(g.format)},
                     {MediaVideoOriginKey(), v2i_value(g.origin)},
                     {MediaVideoDimensionsKey(), v2u_value(g.size)}});
}

vq_sptr<zi_pbo> vq_pbo_cast(zi_pbo* pbo, vq_v2i region_origin, vq_v2i new_origin, vq_v2u size, uint64_t format) {
  if (!pbo) return {};
  const vq_pbo_geometry g = vq_pbo_geometry_of(pbo->_info().get());
  // An unusable format means the source's own. Any other format must equal the source's, since a
  // view cannot convert pixels; the check below returns null otherwise.
  if (!is_format(format)) format = g.format;
  const vq_recti source = rect_of(g.origin, g.size), region = rect_of(region_origin, size);
  vq_recti common;
  if (vq_recti_intersect(&common, &source, &region) != 0 || format != g.format) return {};
  // Clipping may have moved the corner, and the same shift is applied to the new origin. If a
  // region starting at x = 5 meets a source starting at x = 10, a new origin of 0 gives position
  // 5, so pixels keep their place relative to the region asked for.
  const vq_v2i position{int32_t(int64_t(common.x) - region_origin.x + new_origin.x),
                        int32_t(int64_t(common.y) - region_origin.y + new_origin.y)};
  // common lies within the source, so equal sizes mean it is the whole source. If it does not move
  // either, the caller gets the source itself with a new reference, not a view.
  if (position.x == common.x && position.y == common.y && uint32_t(common.width) == g.size.width &&
      uint32_t(common.height) == g.size.height) {
    return vq_sptr<zi_pbo>::borrow(pbo);
  }
  // Two origins are passed: the position entry is in source coordinates and locates the pixels,
  // the origin entry is what the view reports.
  return create_pbo(vq_dict_of({{zi_instance::kClassNameKey(), kCastClass()},
                                {kPboKey(), vq_sptr<zi_object>::borrow(pbo)},
                                {kPositionKey(), v2i_value({common.x, common.y})},
                                {MediaVideoBufferFormatKey(), u64_value(format)},
                                {MediaVideoOriginKey(), v2i_value(position)},
                                {MediaVideoDimensionsKey(), v2u_value({uint32_t(common.width), uint32_t(common.height)})}}));
}

vq_sptr<zi_pbo> vq_pbo_region(zi_pbo* pbo, vq_v2i origin, vq_v2u size) {
  const vq_sptr<zi_string>& zero_filled = kZeroFilledClass();
  // Without a source the result is all zeros in the default format.
  if (!pbo) {
    return create_pbo(vq_dict_of({{zi_instance::kClassNameKey(), zero_filled},
                                  {MediaVideoOriginKey(), v2i_value(origin)},
                                  {MediaVideoDimensionsKey(), v2u_value(size)}}));
  }
  const vq_pbo_geometry g = vq_pbo_geometry_of(pbo->_info().get());
  const vq_recti source = rect_of(g.origin, g.size), wanted = rect_of(origin, size);
  vq_recti common;
  const bool overlaps = vq_recti_intersect(&common, &source, &wanted) == 0;
  // The wanted rectangle lies wholly inside the source, so no pixels are copied. Origin and new
  // origin are equal, which keeps the coordinates.
  if (overlaps && same_rect(common, wanted)) return vq_pbo_cast(pbo, origin, origin, size, g.format);
  if (overlaps) {
    // No format entry is needed, since the constructor takes it from the source's information.
    return create_pbo(vq_dict_of({{zi_instance::kClassNameKey(), zero_filled},
                                  {kPboKey(), vq_sptr<zi_object>::borrow(pbo)},
                                  {MediaVideoOriginKey(), v2i_value(origin)},
                                  {MediaVideoDimensionsKey(), v2u_value(size)}}));
  }
  // Nothing to copy, but the zeros keep the source's format: a sound read through
  // here must stay a sound.
  return create_pbo(vq_dict_of({{zi_instance::kClassNameKey(), zero_filled},
                                {MediaVideoBufferFormatKey(), u64_value(g.format)},
                                {MediaVideoOriginKey(), v2i_value(origin)},
                                {MediaVideoDimensionsKey(), v2u_value(size)}}));
}

vq_sptr<zi_pbo> vq_pbo_from_buffer(const vq_pixbuf* buffer, const vq_sptr<zi_dict>& extra) {
  if (!buffer) return {};
  // The pixels are copied before this function returns, so the caller may reuse or free its memory
  // afterwards.
  const vq_sptr<zi_data> data = packed_rows(*buffer);
  if (!data) return {};
  // Merged over extra, so extra can add entries while the geometry always describes the packed
  // bytes.
  const vq_sptr<zi_dict> geometry =
      vq_pbo_geometry_info({buffer->format, {buffer->x, buffer->y}, {buffer->width, buffer->height}});
  return create_pbo(vq_dict_of({{zi_instance::kClassNameKey(), kFromBufferClass()},
                                {kDataKey(), data},
                                {kInfoKey(), merged(extra, geometry)}}));
}

bool vq_pbo_is_surface_backed(const vq_sptr<zi_pbo>& pbo) {
  // The surface calls belong to _zi_pbo, not zi_pbo. A null pbo, or a class derived directly from
  // zi_pbo such as zi_pbo_from_buffer, fails the cast and counts as not backed by a surface.
  auto* buffer = dynamic_cast<_zi_pbo*>(pbo.get());
  return buffer && buffer->_surface_backed();
}

void* vq_pbo_surface(const vq_sptr<zi_pbo>& pbo) {
  // Null for the same cases in which vq_pbo_is_surface_backed fails its cast.
  auto* buffer = dynamic_cast<_zi_pbo*>(pbo.get());
  return buffer ? buffer->_surface() : nullptr;
}
