#include "export/VQExportRenderQueue.h"

#include "library/VQObject.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_effect.h"
#include "vqbase/vq_graph.h"
#include "kit/VQVideoEncoding.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pixel_pool.h"
#include "vqbase/vq_profile_encoder.h"
#include "vqbase/vq_sound.h"

#include <cmath>
#include <cstdio>

namespace {
vq_sptr<zi_sample> evaluate(const VQExportTask &task) {
  const vq_sptr<zi_pin> pin = vq_query<zi_pin>(task.pinObj ? task.pinObj->base() : nullptr);
  const vq_sptr<zi_context> context = vq_query<zi_context>(task.ctxObj ? task.ctxObj->base() : nullptr);
  const vq_sptr<zi_value> value = pin && context ? pin->_value(context) : nullptr;
  if (!value || value->_count() == 0) return nullptr;
  vq_sptr<zi_object> element;
  value->_copy_values(vq_type_objects, 0, &element, 1);
  return vq_query<zi_sample>(element);
}

// The orientation code of a picture stored bottom row first.
constexpr uint32_t kUpsideDown = 4;

uint32_t orientationOf(zi_image *image) {
  const vq_sptr<zi_dict> description = image->_description();
  const vq_sptr<zi_value> value =
      vq_query<zi_value>(description ? description->_value_for_key(MediaVideoOrientationKey()) : nullptr);
  uint32_t code = 0;
  if (value && value->_count() > 0) value->_copy_values(vq_type_of<uint32_t>::value, 0, &code, 1);
  return code;
}

vq_sptr<zi_icc_profile> profileOf(zi_image *image) {
  const vq_sptr<zi_dict> description = image->_description();
  return vq_query<zi_icc_profile>(description ? description->_value_for_key(MediaVideoProfileKey()) : nullptr);
}

// The picture turned and mirrored upright by its orientation code.
vq_sptr<zi_image> upright(const vq_sptr<zi_image> &image) {
  constexpr double pi = 3.141592653589793;
  double a = 0, sx = 1, sy = 1;
  switch (orientationOf(image.get())) {
  case 2: sx = -1; break;
  case 3: a = pi; break;
  case 4: sy = -1; break;
  case 5: a = pi / 2, sy = -1; break;
  case 6: a = 3 * pi / 2; break;
  case 7: a = pi / 2, sx = -1; break;
  case 8: a = pi / 2; break;
  default: return image;
  }
  const double m[16] = {sx * std::cos(a), -sy * std::sin(a), 0, 0, sx * std::sin(a), sy * std::cos(a), 0, 0,
                        0, 0, 1, 0, 0, 0, 0, 1};
  return vq_image_xform(image, m, 0, 1);
}

// Half-float RGBA: the format the working space is drawn in.
uint64_t workingSpaceFormat() { return vq_pixel_format(0x22, 1, 0); }

// Whether the picture is in the working space at the output size, upright
// or upside down: it is then read back as drawn and converted to video on the
// CPU, which costs less than a full-frame colour pass on a software
// rasteriser, and flipped there for free.
bool encodesOnCpu(zi_image *image, uint32_t width, uint32_t height) {
  const vq_v2u own = vq_image_pixel_size(image);
  const uint32_t orientation = orientationOf(image);
  return !profileOf(image) && (orientation <= 1 || orientation == kUpsideDown) && own.width == width &&
         own.height == height && vq_profile_encoder_for(VQVideoProfile());
}

// The picture to hand out, and whether one was rendered (else it is black).
struct Picture {
  VQExportRenderQueue::Rendered pixels;
  bool rendered = false;
};

Picture renderPicture(const vq_sptr<zi_sample> &sample, uint32_t width, uint32_t height) {
  vq_sptr<zi_image> image = sample ? sample->_video() : nullptr;
  if (image && width > 0 && height > 0) {
    uint64_t format = 0;
    bool bottomUp = false;
    if (encodesOnCpu(image.get(), width, height)) {
      format = workingSpaceFormat();
      bottomUp = orientationOf(image.get()) == kUpsideDown;
    } else {
      // A BT.709 picture at the output size is handed out as it is, without
      // being drawn again. Everything else is drawn through the colour pass,
      // whose pictures, like those handed out as they are, run top down (a
      // plain scaled drawing would come back bottom up).
      const vq_v2u own = vq_image_pixel_size(image.get());
      if (profileOf(image.get()).get() != VQVideoProfile() || own.width != width || own.height != height)
        image = VQEncodedAsVideo(image);
      image = upright(image);
      // RGBA: the order the GPU stores 8-bit pictures in, so reading one back is a copy.
      format = vq_pixel_format(0x11, 1, 0);
    }
    vq_sptr<zi_pbo> pbo = vq_image_to_pbo(image.get(), {width, height},
                                          vq_dict_of({{MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({format})}}));
    if (pbo) return {{std::move(pbo), bottomUp}, true};
  }
  // No picture (or none could be made): black, so later frames keep their places.
  return {{vq_pbo_region(nullptr, {0, 0}, {std::max(width, 1u), std::max(height, 1u)})}, false};
}
} // namespace

uint32_t VQPixelTypeForFormat(uint64_t format) {
  const uint32_t type = vq_pixel_format_type(format), layout = vq_pixel_format_layout(format);
  if (type == 0x11) {
    switch (layout) {
    case 1: return VQPixelType::RGBA;
    case 2: return VQPixelType::ARGB;
    case 3: return VQPixelType::BGRA;
    case 7: return VQPixelType::L008;
    case 9: return VQPixelType::RGB24;
    default: return 0;
    }
  }
  // Deeper and floating-point buffers have no converter here.
  return 0;
}

VQExportRenderQueue::VQExportRenderQueue()
    : videoQueue_(QStringLiteral("velmora.export.renderVideo"), 1),
      audioQueue_(QStringLiteral("velmora.export.renderAudio"), 1),
      convertQueue_(QStringLiteral("velmora.export.convertVideo"), 1) {}

VQExportRenderQueue::~VQExportRenderQueue() {
  videoQueue_.cancelAllOperations();
  audioQueue_.cancelAllOperations();
  videoQueue_.waitUntilAllOperationsAreFinished();
  audioQueue_.waitUntilAllOperationsAreFinished();
  // The renders have queued their last conversions by now.
  convertQueue_.cancelAllOperations();
  convertQueue_.waitUntilAllOperationsAreFinished();
}

void VQExportRenderQueue::setAudioFormat(double sampleRate, int channels) {
  sampleRate_ = sampleRate;
  channels_ = channels;
}

void VQExportRenderQueue::reset() {
  ++generation_;
  {
    std::lock_guard lock(taskLock_);
    tasks_.clear();
  }
  videoQueue_.cancelAllOperations();
  audioQueue_.cancelAllOperations();
  convertQueue_.cancelAllOperations();
  {
    std::lock_guard lock(videoLock_);
    renderedFrames_.clear();
    videoFrameIndex_ = 0;
    videoCount_ = 0;
  }
  {
    std::lock_guard lock(audioLock_);
    renderedSampleBuffers_.clear();
    audioFrameIndex_ = 0;
    audioCount_ = 0;
  }
  taskIndex_ = 0;
  totalTaskCount_ = 0;
}

void VQExportRenderQueue::addTask(VQExportTask task) {
  task.index = int64_t(taskIndex_++);
  std::lock_guard lock(taskLock_);
  tasks_.push_back(std::move(task));
}

size_t VQExportRenderQueue::size() const {
  std::lock_guard lock(taskLock_);
  return tasks_.size();
}

void VQExportRenderQueue::start() {
  totalTaskCount_ = size();
  scheduleTasks(StartBatch);
}

void VQExportRenderQueue::scheduleTasks(size_t n) {
  std::lock_guard order(scheduleLock_);
  std::vector<VQExportTask> batch;
  {
    std::lock_guard lock(taskLock_);
    const size_t k = std::min(n, tasks_.size());
    for (size_t i = 0; i < k; ++i) {
      batch.push_back(std::move(tasks_.front()));
      tasks_.pop_front();
    }
  }
  for (const VQExportTask &task : batch) {
    if (videoRequested_) videoQueue_.addOperation(videoOpForTask(task));
    if (audioRequested_) audioQueue_.addOperation(audioOpForTask(task));
  }
}

std::shared_ptr<VQOperation> VQExportRenderQueue::videoOpForTask(const VQExportTask &task) {
  const vq_sptr<zi_sample> sample = evaluate(task);
  const uint32_t width = uint32_t(std::clamp(task.size.width(), 0.0, 65535.0));
  const uint32_t height = uint32_t(std::clamp(task.size.height(), 0.0, 65535.0));
  const uint64_t generation = generation_;
  return VQOperation::create([this, sample, width, height, generation] {
    Picture picture = renderPicture(sample, width, height);
    if (picture.rendered) ++videoCount_;
    // The render runs on; its pixels are waited for and converted in turn.
    convertQueue_.addOperation(VQOperation::create([this, pixels = std::move(picture.pixels), generation] {
      pushVideo(pixelBufferOf(pixels), generation);
    }));
  });
}

std::shared_ptr<VQOperation> VQExportRenderQueue::audioOpForTask(const VQExportTask &task) {
  const vq_sptr<zi_sample> sample = evaluate(task);
  const uint64_t generation = generation_;
  return VQOperation::create([this, sample, generation] {
    const vq_sptr<zi_sound> sound = sample ? sample->_audio() : nullptr;
    vq_sptr<zi_pbo> pbo = sound ? sound->_source() : nullptr;
    if (pbo) ++audioCount_;
    // A frame without sound pushes an empty chunk, which the writer fills
    // with silence at the export's rate and channel count.
    pushAudio(std::move(pbo), generation);
  });
}

void VQExportRenderQueue::pushVideo(std::shared_ptr<VQExportPixelBuffer> picture, uint64_t generation) {
  {
    std::lock_guard lock(videoLock_);
    if (generation != generation_) return;
    renderedFrames_.push_back(std::move(picture));
  }
  if (rendered_) rendered_();
}

void VQExportRenderQueue::pushAudio(vq_sptr<zi_pbo> pbo, uint64_t generation) {
  {
    std::lock_guard lock(audioLock_);
    if (generation != generation_) return;
    renderedSampleBuffers_.push_back(std::move(pbo));
  }
  if (rendered_) rendered_();
}

template <typename Item>
bool VQExportRenderQueue::takeNext(std::vector<Item> &items, std::atomic<uint64_t> &index, Item &out) {
  const uint64_t i = index;
  if (i >= items.size()) return false;
  out = std::move(items[i]);
  items[i] = {};
  ++index;
  return true;
}

std::shared_ptr<VQExportPixelBuffer> VQExportRenderQueue::pixelBufferOf(const Rendered &rendered) const {
  if (!rendered.pbo) return nullptr;
  const vq_pixbuf b = rendered.pbo->_buffer();
  if (b.format == workingSpaceFormat() && b.data && b.width > 0 && b.height > 0)
    return encodedAsVideo(b, rendered.bottomUp);
  const uint32_t type = VQPixelTypeForFormat(b.format);
  if (!type || !b.data || b.width == 0 || b.height == 0) {
    fputs("Unsupported video buffer format\n", stderr);
    return nullptr;
  }
  auto out = std::make_shared<VQExportPixelBuffer>();
  // Rendered pictures come top row first, as the viewer shows them.
  out->frame = {b.data, int(b.width), int(b.height), int64_t(b.row_bytes), type, false};
  out->pbo = rendered.pbo;
  return out;
}

std::shared_ptr<VQExportPixelBuffer> VQExportRenderQueue::encodedAsVideo(const vq_pixbuf &working, bool bottomUp) const {
  const int64_t rowBytes = int64_t(working.width) * 4;
  // The engine's frame blocks: each picture reuses the pages of the ones
  // the encoder is done with instead of having fresh ones zero-filled.
  const uint64_t bytes = uint64_t(rowBytes) * working.height;
  uint8_t *block = vq_pixel_pool::take(bytes);
  if (!block) {
    fputs("No memory for a converted picture\n", stderr);
    return nullptr;
  }
  auto out = std::make_shared<VQExportPixelBuffer>();
  out->encoded = std::shared_ptr<uint8_t>(block, [bytes](uint8_t *b) { vq_pixel_pool::give(b, bytes); });
  const vq_profile_encoder *encoder = vq_profile_encoder_for(VQVideoProfile());
  for (uint32_t y = 0; y < working.height; ++y) {
    const uint32_t from = bottomUp ? working.height - 1 - y : y;
    vq_profile_encode_half_rgba(encoder, reinterpret_cast<const uint16_t *>(working.data + from * working.row_bytes),
                                out->encoded.get() + y * rowBytes, working.width);
  }
  out->frame = {out->encoded.get(), int(working.width), int(working.height), rowBytes, VQPixelType::RGBA, false};
  return out;
}

std::shared_ptr<VQExportSampleBuffer> VQExportRenderQueue::sampleBufferOf(vq_sptr<zi_pbo> pbo) const {
  auto out = std::make_shared<VQExportSampleBuffer>();
  out->channels = channels_;
  if (!pbo) return out; // silence
  const vq_pixbuf b = pbo->_buffer();
  const uint32_t bytes = uint32_t(b.format >> 48);
  if (vq_pixel_format_type(b.format) == 0x24 && b.data && bytes >= 4 && bytes % 4 == 0 && b.height == 1) {
    out->channels = int(bytes / 4);
    out->samples = reinterpret_cast<const float *>(b.data);
    out->frames = b.width;
    out->pbo = std::move(pbo);
  }
  return out;
}

bool VQExportRenderQueue::finishedFor(bool video) const {
  const uint64_t total = totalTaskCount_;
  if (size() != 0) return false;
  if (video ? videoFrameIndex_ < total : audioFrameIndex_ < total) return false;
  if (video && audioRequested_ && audioFrameIndex_ < total) return false;
  if (!video && videoRequested_ && videoFrameIndex_ < total) return false;
  return true;
}

VQExportTaskResult VQExportRenderQueue::popVideo() { return pop(true); }
VQExportTaskResult VQExportRenderQueue::popAudio() { return pop(false); }

VQExportTaskResult VQExportRenderQueue::pop(bool video) {
  VQExportTaskResult r;
  std::shared_ptr<VQExportPixelBuffer> picture;
  vq_sptr<zi_pbo> sound;
  bool taken = false;
  {
    std::lock_guard lock(video ? videoLock_ : audioLock_);
    taken = video ? takeNext(renderedFrames_, videoFrameIndex_, picture)
                  : takeNext(renderedSampleBuffers_, audioFrameIndex_, sound);
    r.videoIndex = int64_t(videoFrameIndex_) - 1;
    r.audioIndex = int64_t(audioFrameIndex_) - 1;
    r.finished = finishedFor(video);
    // One side schedules: the picture's when it is exported, else the sound's.
    const bool schedules = video ? videoRequested_.load() : audioRequested_ && !videoRequested_;
    if (schedules && size() != 0 && aheadOf(video ? videoFrameIndex_ : audioFrameIndex_) < MaxAhead)
      scheduleTasks(video ? VideoBatch : AudioBatch);
  }
  // The sound is waited for unlocked, so the renders behind it can still
  // hand theirs in: holding the lock through the wait stalled the export.
  if (taken) {
    if (video) r.pixelBuffer = std::move(picture);
    else r.sampleBuffer = sampleBufferOf(std::move(sound));
  }
  return r;
}

uint64_t VQExportRenderQueue::aheadOf(uint64_t handedOut) const {
  const uint64_t scheduled = totalTaskCount_ - std::min<uint64_t>(totalTaskCount_, size());
  return scheduled > handedOut ? scheduled - handedOut : 0;
}

void VQExportRenderQueue::markVideoFinished() { videoFrameIndex_ = totalTaskCount_.load(); }
void VQExportRenderQueue::markAudioFinished() { audioFrameIndex_ = totalTaskCount_.load(); }

void VQExportRenderQueue::waitUntilRendered() {
  videoQueue_.waitUntilAllOperationsAreFinished();
  audioQueue_.waitUntilAllOperationsAreFinished();
  convertQueue_.waitUntilAllOperationsAreFinished();
}
