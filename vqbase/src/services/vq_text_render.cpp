// Rendered text buffers: unique objects keyed by their text parameters, whose
// size and information are known at once and whose pixels are painted on first
// request by one command on the text port.
#include "vqbase/vq_text_render.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sched.h>

#include "vq_once.h"
#include "vq_spin.h"
#include "vq_text_module.h"
#include "vq_text_params.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_port.h"
#include "vqbase/vq_text.h"

namespace {

const vq_sptr<zi_string>& kParamsKey() { VQ_KEY_STRING("params"); }

// Project files may ask for any box: sides are clamped, and bigger buffers are empty.
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxBytes = uint64_t(1) << 28;
constexpr uint32_t kOrientation = 4;

std::atomic<uint64_t> renders_run{0};

// Watches for done() for about budget_ns without sleeping. The processor is
// offered to other threads between looks: the thread being waited for may be
// queued on this very processor.
template <class Done>
bool watch_for(Done&& done, uint64_t budget_ns) {
  const uint64_t start = vq_host_time();
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      vq::cpu_pause();
    }
    if (vq_host_time() - start >= budget_ns) return done();
    sched_yield();
  }
}

struct text_box {
  double width, height, pad, scale;
};

text_box box_of(const vq_sptr<zi_dict>& params) {
  double box[2];
  vq_text_param_doubles(params.get(), zi_text::kTextBoxKey(), box, 2);
  return {box[0], box[1], vq_text_param_double(params.get(), zi_text::kBgPaddingKey()), pixelScaleFromParams(params)};
}

// ceil(v) as a pixel count: 0 for NaN and for nothing above 0, saturated at the top.
uint32_t pixel_count(double v) {
  if (!(v > 0)) return 0;
  return v >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(std::ceil(v));
}

// The pixel memory, shared by a buffer and its render so that it outlives both.
// The render takes it on its own thread and writes every byte (of a small
// buffer), so the memory is neither cleared first nor pulled between processor
// caches; a render that never runs leaves it cleared. Read data() only after
// the render completed.
class zi_text_pixels final : public zi_object {
 public:
  explicit zi_text_pixels(uint64_t size) : size_(size) {}
  ~zi_text_pixels() override { std::free(data_); }
  // Large buffers come cleared: fresh pages cost nothing until written, and the
  // rows no glyph touches are never written.
  static constexpr uint64_t kClearedFrom = uint64_t(8) << 20;
  uint8_t* for_render() {
    return data_ = static_cast<uint8_t*>(size_ >= kClearedFrom ? std::calloc(size_, 1) : std::malloc(size_));
  }
  bool cleared() const { return size_ >= kClearedFrom; }
  void clear() { data_ = static_cast<uint8_t*>(std::calloc(size_, 1)); }
  uint8_t* data() const { return data_; }

  void mark_painting() { stage_.store(kPainting, std::memory_order_relaxed); }
  void mark_painted() { stage_.store(kPainted, std::memory_order_release); }
  // Whether the render finished, watched without sleeping: for about queued_ns
  // until its painting starts, then for up to painting_ns more.
  bool painted_within(uint64_t queued_ns, uint64_t painting_ns) const {
    if (watch_for([this] { return stage_.load(std::memory_order_acquire) != kQueued; }, queued_ns) &&
        stage_.load(std::memory_order_acquire) == kPainted) {
      return true;
    }
    return stage_.load(std::memory_order_relaxed) == kPainting &&
           watch_for([this] { return stage_.load(std::memory_order_acquire) == kPainted; }, painting_ns);
  }

 private:
  uint64_t size_;
  uint8_t* data_ = nullptr;  // null when memory ran out
  static constexpr int kQueued = 0, kPainting = 1, kPainted = 2;
  std::atomic<int> stage_{kQueued};
};

// One render: where to paint and what. Holds no reference to the buffer object.
class zi_text_render_cmd final : public zi_object {
 public:
  zi_text_render_cmd(const vq_pixbuf& buffer, const vq_sptr<zi_dict>& params, const vq_sptr<zi_text_pixels>& pixels)
      : buffer_(buffer), params_(params), pixels_(pixels) {}
  const vq_pixbuf& buffer() const { return buffer_; }
  const zi_dict* params() const { return params_.get(); }
  zi_text_pixels* pixels() const { return pixels_.get(); }

 private:
  vq_pixbuf buffer_;
  vq_sptr<zi_dict> params_;
  vq_sptr<zi_text_pixels> pixels_;
};

zi_port* text_port();

// Renders posted to the text port and renders it has started; equal when no
// render waits in its queue.
std::atomic<uint64_t> renders_posted{0};
std::atomic<uint64_t> renders_started{0};
// The processor the last render was posted from.
std::atomic<int> poster_cpu{-1};

// Titles often come one after another (export, scrubbing over animated titles).
// After a render the text thread stays awake a moment for the next one, because
// on a busy machine a sleeping thread takes longer to wake than a one-line title
// takes to paint. This runs as a command of its own, after the render's
// completion, so that no one waiting for that render waits for this too. It
// gives up at once on the processor the renders come from: the scheduler often
// wakes this thread there, and staying awake would keep the poster off it.
void await_next_render(zi_object*, zi_object*) {
  constexpr uint64_t kAwakeNs = 200000;
  watch_for(
      [] {
        return renders_posted.load(std::memory_order_acquire) != renders_started.load(std::memory_order_relaxed) ||
               sched_getcpu() == poster_cpu.load(std::memory_order_relaxed);
      },
      kAwakeNs);
}

// Paints with the title module; without it the title stays transparent.
void paint(const vq_pixbuf& b, const zi_dict* params, bool cleared) {
  if (const vq_text_module* module = vq_text_module_load()) return module->paint(b, params, cleared);
  if (!cleared) std::memset(b.data, 0, size_t(b.row_bytes * b.height));
}

void renderText(zi_object* command, zi_object*) {
  renders_started.fetch_add(1, std::memory_order_relaxed);
  const auto* cmd = static_cast<const zi_text_render_cmd*>(command);
  cmd->pixels()->mark_painting();
  vq_pixbuf b = cmd->buffer();
  b.data = cmd->pixels()->for_render();
  if (b.data) paint(b, cmd->params(), cmd->pixels()->cleared());
  cmd->pixels()->mark_painted();
  renders_run.fetch_add(1, std::memory_order_relaxed);
  if (renders_posted.load(std::memory_order_acquire) == renders_started.load(std::memory_order_relaxed)) {
    text_port()->_post(&await_next_render, nullptr, nullptr);
  }
}

// Made once, by whichever render starts first, and kept for the rest of the
// process; while it cannot be made (no thread starts), each render tries again.
zi_port* text_port() {
  static std::atomic<zi_port*> made{nullptr};
  if (zi_port* port = made.load(std::memory_order_acquire)) return port;
  static std::mutex* const making = new std::mutex;
  std::lock_guard guard(*making);
  zi_port* port = made.load(std::memory_order_relaxed);
  if (port == nullptr) {
    port = vq_port_create(1, 0, zi_string::create("vqbase - vq_text_render")).detach();
    made.store(port, std::memory_order_release);
  }
  return port;
}

class zi_pbo_text final : public _zi_pbo {
 public:
  static constexpr vq_v2lu kId = kVqTextBufferId;

  explicit zi_pbo_text(const vq_sptr<zi_dict>& descriptor)
      : _zi_pbo(descriptor), params_(descriptor ? descriptor->value_as<zi_dict>(kParamsKey()) : vq_sptr<zi_dict>()) {
    const vq_recti r = pixelRectFromParams(params_);
    const uint32_t width = std::min<uint32_t>(uint32_t(r.width), kMaxSide);
    const uint32_t height = std::min<uint32_t>(uint32_t(r.height), kMaxSide);
    if (width == 0 || height == 0 || uint64_t(width) * height * 4 > kMaxBytes) return;
    const uint64_t format = vq_pixel_format(vq_type_uint8, 1, 0);
    desc_ = {nullptr, uint64_t(width) * 4, format, 0, 0, width, height};
    const vq_rectd bounds = rectFromParams(params_);
    zi_icc_profile* profile = vq_icc_profile_builtin(1);
    info_ = vq_dict_of({{MediaVideoOriginKey(), vq_value_of<int32_t>({0, 0})},
                        {MediaVideoDimensionsKey(), vq_value_of<uint32_t>({width, height})},
                        {MediaVideoBoundsKey(), vq_value_of<double>({bounds.x, bounds.y, bounds.width, bounds.height})},
                        {MediaVideoBitsPerComponentKey(), vq_value_of<uint32_t>({8})},
                        {MediaVideoBufferFormatKey(), vq_value_of<unsigned long long>({format})},
                        {MediaVideoComponentsKey(), vq_value_of<uint32_t>({4})},
                        {MediaVideoOrientationKey(), vq_value_of<uint32_t>({kOrientation})},
                        {MediaVideoProfileKey(), vq_sptr<zi_object>::borrow(profile)}});
  }

  // Starts the render on first call; its completion event (null for an empty
  // buffer or when the text port cannot be made).
  vq_sptr<zi_event> _event() override {
    if (desc_.width == 0) return {};
    vq_once_start(state_, [this] { start_render(); });
    return completion_;
  }

  // A title paints in about the time a sleeping thread takes to be woken on a
  // busy machine, so the render is first watched awake: for a short while when
  // it waits behind others, longer once it is being painted. Long renders are
  // waited for asleep.
  vq_pixbuf _buffer() override {
    const vq_sptr<zi_event> done = _event();
    constexpr uint64_t kQueuedNs = 200000, kPaintingNs = 1000000;
    if (!(done && pixels_->painted_within(kQueuedNs, kPaintingNs))) vq_event_wait(done.get());
    vq_pixbuf b = desc_;
    if (pixels_) b.data = pixels_->data();
    return b;
  }

  vq_sptr<zi_dict> _info() override { return info_; }

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_pbo_text, _zi_pbo>(this, id); }

 private:
  // Without memory for the pixels the buffer is empty (no data).
  void start_render() {
    pixels_ = vq_new<zi_text_pixels>(desc_.row_bytes * desc_.height);
    if (!pixels_) return;
    const vq_sptr<zi_text_render_cmd> cmd = vq_new<zi_text_render_cmd>(desc_, params_, pixels_);
    zi_port* port = text_port();
    if (cmd && port) {
      poster_cpu.store(sched_getcpu(), std::memory_order_relaxed);
      renders_posted.fetch_add(1, std::memory_order_release);
      completion_ = port->_post(&renderText, cmd.get(), nullptr);
      if (!completion_) renders_posted.fetch_sub(1, std::memory_order_relaxed);
    }
    if (!completion_) pixels_->clear();  // never rendered: transparent
  }

  vq_sptr<zi_dict> params_;
  vq_sptr<zi_dict> info_;  // null for an empty buffer
  vq_sptr<zi_event> completion_;
  vq_sptr<zi_text_pixels> pixels_;
  vq_pixbuf desc_{};
  std::atomic<int32_t> state_{0};
};

[[maybe_unused]] zi_factory* const kTextBufferFactory = vq_uniq_declare<zi_pbo_text>("zi_pbo_text");

}  // namespace

double pixelScaleFromParams(const vq_sptr<zi_dict>& params) {
  const vq_sptr<zi_dict> info = params ? params->value_as<zi_dict>(zi_text::kTextInfoKey()) : vq_sptr<zi_dict>();
  double size[2] = {0, 0};
  vq_text_param_doubles(info.get(), zi_text::kProjectSizeKey(), size, 2);
  return size[1] == 0 || std::isnan(size[1]) ? 540 : size[1] * 0.5;
}

vq_rectd rectFromParams(const vq_sptr<zi_dict>& params) {
  const text_box b = box_of(params);
  const double q = b.pad / b.scale;
  vq_rectd r;
  vq_rectd_make(&r, -b.width / 2 - q, -b.height / 2 - q, b.width + 2 * q, b.height + 2 * q);
  return r;
}

vq_recti pixelRectFromParams(const vq_sptr<zi_dict>& params) {
  const text_box b = box_of(params);
  vq_recti r;
  vq_recti_make(&r, 0, 0, pixel_count(b.width * b.scale + 2 * b.pad), pixel_count(b.height * b.scale + 2 * b.pad));
  return r;
}

vq_sptr<zi_pbo> pboFromParams(const vq_sptr<zi_dict>& params) {
  const vq_sptr<zi_dict> descriptor =
      params ? vq_dict_of({{zi_instance::kClassNameKey(), zi_string::create("zi_pbo_text")}, {kParamsKey(), params}})
             : vq_dict_of({{zi_instance::kClassNameKey(), zi_string::create("zi_pbo_text")}});
  return vq_query<zi_pbo>(zi_class::create_instance(descriptor));
}

uint64_t vq_text_renders_run() { return renders_run.load(std::memory_order_relaxed); }

vq_sptr<zi_image> vq_image_from_text(const vq_sptr<zi_dict>& params) {
  vq_sptr<zi_pbo> buffer = pboFromParams(params);
  return buffer ? vq_image_from_pbo(buffer.get()) : nullptr;
}
