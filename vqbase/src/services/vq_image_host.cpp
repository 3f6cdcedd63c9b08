// Host images: bitmaps of images for the user interface, the empty image and
// the pixel size of an image's viewport.
#include <cmath>
#include <cstring>
#include <mutex>

#include "vq_dict_fields.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_host_image.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pixbuf.h"

namespace {

const vq_sptr<zi_string>& kClassName() { VQ_KEY_STRING("zi_host_image"); }
const vq_sptr<zi_string>& kImageIdKey() { VQ_KEY_STRING("imageid"); }
const vq_sptr<zi_string>& kViewportSizeKey() { VQ_KEY_STRING("viewport.size"); }
const vq_sptr<zi_string>& kOptionsKey() { VQ_KEY_STRING("options"); }

// The request for an image's bitmap: unique per image digest, size and options.
class zi_host_image final : public zu_uniq<zi_host_image> {
 public:
  static constexpr vq_v2lu kId{0x5cb06ff1696f8a66ull, 0x7cbcc217078cee39ull};

  // Only the size and the options are read back here. The image's digest is in the descriptor just
  // to tell requests apart, so the image itself has to be passed to bitmap().
  explicit zi_host_image(const vq_sptr<zi_dict>& d) : zu_uniq<zi_host_image>(d) {
    uint32_t size[2] = {0, 0};
    vq::read_field(d.get(), kViewportSizeKey(), vq_type_uint32, size, 2);
    size_ = {size[0], size[1]};
    options_ = d ? d->value_as<zi_dict>(kOptionsKey()) : nullptr;
  }

  // The image must be the one whose digest the descriptor carries: a bitmap still alive is
  // returned without looking at the argument.
  vq_sptr<zi_host_bitmap> bitmap(zi_image* image);
  // True the first time only: the caller then puts it among the recent ones.
  bool first_use() { return !listed_.exchange(true); }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_host_image, zu_uniq<zi_host_image>>(this, id); }

 private:
  std::mutex lock_;
  // Weak, so neither this object nor the ring of recent ones holds the pixels; once the bitmap's
  // last user lets go, the next call makes it again.
  vq_sptr<zi_weak> last_;
  vq_v2u size_{0, 0};
  vq_sptr<zi_dict> options_;
  std::atomic<bool> listed_{false};
};

[[maybe_unused]] zi_factory* const factory = vq_uniq_declare<zi_host_image>("zi_host_image");

// The last 64 host images stay alive, so their bitmaps can be found again.
constexpr uint32_t kRecent = 64;
std::mutex g_recent_lock;
vq_sptr<zi_host_image> g_recent[kRecent];
// The slot to overwrite next, always below kRecent; g_recent_lock guards it together with the
// ring.
uint32_t g_next = 0;

void keep_recent(const vq_sptr<zi_host_image>& h) {
  // Starts as a second reference to h and, after the swap, holds what the slot held. The 65th call
  // finds g_next back at 0 and so pushes out the first one.
  vq_sptr<zi_host_image> evicted = h;
  {
    std::lock_guard<std::mutex> guard(g_recent_lock);
    g_recent[g_next].swap(evicted);
    g_next = (g_next + 1) % kRecent;
  }
  // evicted is released here, outside the lock.
}

bool describable(const vq_pixbuf& b) {
  const uint32_t type = vq_pixel_format_type(b.format);
  const bool known_type = type == 1 || type == 0x11 || type == 2 || type == 0x12 || type == 0x22 || type == 0x24;
  return b.data && known_type && vq_pixel_format_layout(b.format) != 0;
}

vq_sptr<zi_host_bitmap> bitmap_of(const vq_sptr<zi_pbo>& pbo, const vq_sptr<zi_icc_profile>& profile, vq_v2u pixels,
                                  double height) {
  // The width follows the pixels' aspect: 400 by 200 pixels at a height of 100 give 400 * 100 /
  // 200 = 200 points. No pixel rows give width 0 instead of a division by zero.
  const double width = pixels.height ? pixels.width * height / pixels.height : 0;
  return vq_new<zi_host_bitmap>(pbo, profile, vq_point_size{width, height});
}

vq_sptr<zi_host_bitmap> placeholder(double height) {
  return bitmap_of(vq_sptr<zi_pbo>::borrow(vq_host_image_placeholder()),
                   vq_sptr<zi_icc_profile>::borrow(vq_icc_profile_builtin(3)), {1, 1}, height);
}

vq_sptr<zi_host_bitmap> zi_host_image::bitmap(zi_image* image) {
  // Held until the bitmap is made, so a second thread with the same request waits and then finds
  // the first one's bitmap through last_.
  std::lock_guard<std::mutex> guard(lock_);
  if (last_)
    if (vq_sptr<zi_host_bitmap> alive = vq_query<zi_host_bitmap>(last_->_lock())) return alive;
  vq_sptr<zi_host_bitmap> made;
  if (!size_.width || !size_.height) {
    made = placeholder(size_.height);
  } else {
    // Read-back rows run bottom up; the interface wants them top down.
    const double flip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The last argument puts the flip after any transform the image already has, so the finished
    // picture is what gets turned over.
    const vq_sptr<zi_image> flipped = vq_image_xform(vq_sptr<zi_image>::borrow(image), flip, 1, 1);
    const vq_sptr<zi_pbo> pbo = vq_image_to_pbo(flipped.get(), size_, nullptr);
    const vq_pixbuf b = pbo ? pbo->_buffer() : vq_pixbuf{};
    if (!describable(b)) {
      made = placeholder(size_.height);
    } else {
      const vq_sptr<zi_dict> info = pbo->_info();
      made = bitmap_of(pbo, vq::object_field<zi_icc_profile>(info.get(), MediaVideoProfileKey()), {b.width, b.height},
                       size_.height);
    }
  }
  // A placeholder is remembered like any other bitmap and is returned for as long as someone holds
  // it.
  last_ = made ? made->_weak() : nullptr;
  return made;
}

}  // namespace

zi_pbo* vq_host_image_placeholder() {
  static zi_pbo* const shared = [] {
    static uint8_t transparent[4] = {0, 0, 0, 0};
    const vq_pixbuf b{transparent, 4, vq_pixel_format(0x11, 1, 0), 0, 0, 1, 1};
    return vq_pbo_from_buffer(&b, nullptr).detach();  // kept for the process
  }();
  return shared;
}

vq_sptr<zi_host_bitmap> vq_image_to_host_image(zi_image* image, vq_v2u size, const vq_sptr<zi_dict>& options) {
  if (!image) return {};
  const vq_v2lu digest = vq_uniq_digest(image);
  int32_t id[4];
  static_assert(sizeof id == sizeof digest);
  memcpy(id, &digest, sizeof id);
  const vq_sptr<zi_host_image> host = vq_query<zi_host_image>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), kClassName()},
                  {kImageIdKey(), zi_value::create(vq_type_int32, id, 4)},
                  {kViewportSizeKey(), vq_value_of<uint32_t>({size.width, size.height})},
                  {kOptionsKey(), options}})));
  if (!host) return {};
  if (host->first_use()) keep_recent(host);
  return host->bitmap(image);
}

zi_image* vq_image_empty() {
  static zi_image* const empty = vq_image_from_pbo(nullptr).detach();  // kept for the process
  return empty;
}

vq_v2u vq_image_pixel_size(zi_image* image) {
  if (!image) return {0, 0};
  const vq_v2u s = image->_size();
  if (!s.width || !s.height) return s;
  const vq_rectd v = image->_viewport();
  // The negated comparison refuses a NaN height as well as zero and negative ones.
  if (!(v.height > 0)) return {0, 0};
  // Both sides are scaled by the viewport's height: 1920 by 1080 stays as it is at height 2 and
  // becomes 3840 by 2160 at height 1.
  return {uint32_t(std::lrint(2.0 * s.width / v.height)), uint32_t(std::lrint(2.0 * s.height / v.height))};
}
