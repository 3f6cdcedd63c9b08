// Still images and image sequences: one decoder per image file and precision,
// opened while it is made; one frame per decoder, decoded while it is made.
#include <cstring>
#include <string>

#include "vq_file_identity.h"
#include "vq_media_values.h"
#include "vq_still_reader.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"
#include "vqbase/vq_time.h"

namespace {

// Turns an image file, or the file of a sequence that belongs to a given time, into a described
// and decoded picture. The loader maps the time to a file and requests a decoder for it; the
// decoder probes the file and builds the info dictionary; the frame takes size, format and layout
// from its decoder and reads the pixels. Decoder and frame finish this work in their constructors,
// holding an event's condition meanwhile, and their fields do not change afterwards. Failures are
// recorded as error text in the info, not thrown.
const vq_sptr<zi_string>& kDecoderKey() { VQ_KEY_STRING("decoder"); }
const vq_sptr<zi_string>& kFileKey() { VQ_KEY_STRING("file"); }

vq_sptr<zi_string> text(const char* s) { return zi_string::create(s); }

// A missing or empty value counts as 0 and any nonzero one becomes 1. Requests with 1 and 2
// therefore lead to the same decoder descriptor.
uint32_t flag_of(const zi_dict* d, const vq_sptr<zi_string>& key) {
  const vq_sptr<zi_value> v = d ? d->value_as<zi_value>(key) : vq_sptr<zi_value>();
  return v && v->_count() && v->element_as<uint32_t>(0) ? 1 : 0;
}

bool is_exr_path(const char* path) {
  // The length test keeps path + n - 4 from pointing before the string. The comparison ignores
  // case, so "a.EXR" matches too; path must not be null.
  const size_t n = std::strlen(path);
  return n >= 4 && strcasecmp(path + n - 4, ".exr") == 0;
}

constexpr uint32_t kRgbSignature = 0x52474220;  // 'RGB '

// An ICC profile begins with a 128 byte header that holds the colour space at byte 16 as four
// big-endian characters. The bytes 'R', 'G', 'B', ' ' give 0x52474220. Shorter data returns 0,
// which does not match kRgbSignature.
uint32_t icc_color_space(const std::string& icc) {
  if (icc.size() < 128) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(icc.data()) + 16;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

class zi_aio_loader final : public zi_pbo_loader {
 public:
  static constexpr vq_v2lu kId{0x630977c5ccd734deull, 0xd996a6bd93a9763full};

  explicit zi_aio_loader(const vq_sptr<zi_dict>& d)
      : zi_pbo_loader(d), path_info_(d->value_as<zi_pbo_path_info>(kPathInfoKey())),
        media_path_(vq_media_path_create(path_info_ ? path_info_->path() : vq_sptr<zi_string>())) {}

  // A request without a time is treated as time 0. The time only selects the file and is not put
  // in the descriptor, so two times that land on one file ask for the same decoder.
  vq_sptr<zi_pbo_decoder> _decoder(const vq_sptr<zi_dict>& request) override {
    if (!media_path_) return {};
    const vq_sptr<zi_value> time = request ? request->value_as<zi_value>(MediaTimeKey()) : vq_sptr<zi_value>();
    const double t = time && time->_count() ? time->element_as<double>(0) : 0.0;
    const vq_sptr<zi_string> file = media_path_->_path_at_time(t);
    // Another file put in this one's place is another decoder, and so other pictures.
    return vq_query<zi_pbo_decoder>(zi_class::create_instance(vq_dict_of(
        {{zi_instance::kClassNameKey(), text("zi_aio_decoder")},
         {kLoaderKey(), vq_sptr<zi_object>::borrow(this)},
         {MediaPathKey(), file},
         {kFileKey(), vq_file_identity(file ? file->_characters() : nullptr)},
         {MediaVideoPreciseKey(), vq_value_of<uint32_t>({flag_of(request.get(), MediaVideoPreciseKey())})}})));
  }

  const vq_sptr<zi_media_path>& media_path() const { return media_path_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_aio_loader, zi_pbo_loader>(this, id); }

 private:
  // Must stay declared before media_path_: members are initialized in declaration order, and the
  // initializer of media_path_ reads this one.
  vq_sptr<zi_pbo_path_info> path_info_;
  vq_sptr<zi_media_path> media_path_;
};

// Describes one image file at one precision. It holds no pixels itself; the frames it hands out
// read them using the facts gathered here.
class zi_aio_decoder final : public zi_pbo_decoder {
 public:
  static constexpr vq_v2lu kId{0xe41cbb509e96091eull, 0xed8efc3947937d6bull};

  explicit zi_aio_decoder(const vq_sptr<zi_dict>& d) : zi_pbo_decoder(d) {
    const vq_sptr<zi_aio_loader> loader = vq_query<zi_aio_loader>(d->_value_for_key(zi_pbo_loader::kLoaderKey()));
    // The loader is needed only for the sequence's path, times and rate. Without it, finish falls
    // back to a range of 0 to 0 and a rate of 24.
    media_path_ = loader ? loader->media_path() : vq_sptr<zi_media_path>();
    const vq_sptr<zi_string> file = d->value_as<zi_string>(MediaPathKey());
    if (file) path_ = file->_characters();
    precise_ = flag_of(d.get(), MediaVideoPreciseKey());
    ready_event_ = vq_event_create();
    // The condition is held while the fields are filled in. open must run before finish, which
    // copies its results into info_, and info_ must be complete before the token is released,
    // because _info waits on this event.
    vq_sptr<zi_cond> token = ready_event_ ? ready_event_->_condition() : vq_sptr<zi_cond>();
    open();
    finish();
    token.reset();  // opened before anyone can ask
  }

  vq_sptr<zi_event> _event() override { return ready_event_; }
  vq_sptr<zi_dict> _info() override {
    vq_event_wait(ready_event_.get());
    return info_;
  }
  vq_sptr<zi_pbo> _frame(const vq_sptr<zi_dict>&) override {
    // A side of 0 means the file could not be opened, was too large or has no area, so there is no
    // frame to give.
    if (!width_ || !height_) return {};
    return vq_query<zi_pbo>(zi_class::create_instance(vq_dict_of(
        {{zi_instance::kClassNameKey(), text("zi_aio_frame")}, {kDecoderKey(), vq_sptr<zi_object>::borrow(this)}})));
  }
  // One frame per file, whatever time lands on it.
  vq_sptr<zi_dict> _frame_dict(const vq_sptr<zi_dict>&) override { return {}; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_aio_decoder, zi_pbo_decoder>(this, id); }

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint64_t buffer_format() const { return buffer_format_; }
  const std::string& path() const { return path_; }
  const vq_still::facts& facts() const { return facts_; }
  // Must agree with the buffer_format_ chosen in open: the frame sizes its memory from that
  // format, while the reader fills it according to this layout. Anything not precise, or with at
  // most 8 bits, is argb8; a precise 16-bit file is rgba16, or rgba_float if its samples are
  // floating point.
  vq_still::layout layout() const {
    if (!precise_ || bits_ <= 8) return vq_still::layout::argb8;
    return floating_ ? vq_still::layout::rgba_float : vq_still::layout::rgba16;
  }

 private:
  // Every early return leaves width_ and height_ at 0, which is what stops _frame from making a
  // frame.
  void open() {
    if (path_.empty()) {
      error_ = "unknown image format";
      return;
    }
    facts_ = vq_still::probe(path_);
    if (!facts_.opened) {
      error_ = "unknown image format";
      profile_ = builtin_bt709();
      return;
    }
    // Colour profile: EXR values are BT.709; an embedded profile only when it describes RGB.
    if (is_exr_path(path_.c_str())) {
      // Tested before the embedded profile, so a profile found in an EXR file is not used.
      profile_ = builtin_bt709();
    } else if (facts_.converted()) {
      profile_ = vq_sptr<zi_icc_profile>::borrow(vq_icc_profile_builtin(3));  // CMYK or Lab, converted to sRGB
    } else if (!facts_.icc.empty() && icc_color_space(facts_.icc) == kRgbSignature) {
      profile_ = vq_icc_profile_from_data(
          vq_data_create(reinterpret_cast<const uint8_t*>(facts_.icc.data()), facts_.icc.size(), nullptr));
    }
    // Catches a file without a profile, one whose profile describes something other than RGB, and
    // profile data from which no profile could be made.
    if (!profile_) profile_ = builtin_bt709();
    components_ = facts_.alpha ? 4 : 3;
    bits_ = facts_.bits;
    floating_ = facts_.floating ? 1 : 0;
    orientation_ = facts_.orientation;
    // A side of exactly kMaxSide is still accepted. Above it the size stays 0, but depth,
    // components and orientation are still reported next to the error.
    if (facts_.width > vq_still::kMaxSide || facts_.height > vq_still::kMaxSide) {
      error_ = "invalid frame size";
    } else if (facts_.width && facts_.height) {
      width_ = facts_.width;
      height_ = facts_.height;
    }
    // From here precise_ tells what is delivered, not what was asked for. An 8-bit file loses
    // nothing in 8 bits and reports 1 even if 0 was requested; a 16-bit file reports 0 when 0 was
    // requested and keeps 1, with a wider format, when 1 was.
    if (!precise_ || bits_ <= 8) {
      precise_ = bits_ <= 8 ? 1 : 0;
      buffer_format_ = vq_pixel_format(vq_type_uint8, 2, 0);
    } else {
      buffer_format_ = vq_pixel_format(floating_ ? vq_type_float32 : vq_type_uint16, 1, 0);
    }
  }

  // Runs after a failed open as well, so info_ exists in that case too, carrying the error and a
  // size of 0 by 0.
  void finish() {
    const double start = media_path_ ? media_path_->_start_time() : 0.0;
    const double end = media_path_ ? media_path_->_end_time() : 0.0;
    const double rate = media_path_ ? vq_timescale_to_double(media_path_->_rate()) : 24.0;
    info_ = vq_dict_of({
        {MediaPathKey(), media_path_ ? media_path_->_path() : vq_sptr<zi_string>()},
        {MediaTimeRangeKey(), vq_value_of<double>({start, end})},
        {MediaTypesKey(), text("image")},
        {MediaErrorKey(), error_ ? text(error_) : vq_sptr<zi_string>()},
        {MediaWarningsKey(), nullptr},
        {MediaVideoBitsPerComponentKey(), vq_value_of<uint32_t>({bits_})},
        {MediaVideoBoundsKey(), vq_media_bounds_value(width_, height_)},
        {MediaVideoBufferFormatKey(), vq_value_of<unsigned long long>({buffer_format_})},
        {MediaVideoCodecKey(), nullptr},
        {MediaVideoComponentsKey(), vq_value_of<uint32_t>({components_})},
        {MediaVideoPreciseKey(), vq_value_of<uint32_t>({precise_})},
        {MediaVideoProfileKey(), profile_},
        {MediaVideoOrientationKey(), vq_value_of<uint32_t>({orientation_})},
        {MediaVideoOriginKey(), vq_value_of<int32_t>({0, 0})},
        {MediaVideoDimensionsKey(), vq_value_of<uint32_t>({width_, height_})},
        {MediaVideoTimeScaleKey(), vq_value_of<double>({rate})},
        {MediaTimecodeStartKey(), vq_value_of<double>({0.0})},
    });
  }

  static vq_sptr<zi_icc_profile> builtin_bt709() {
    return vq_sptr<zi_icc_profile>::borrow(vq_icc_profile_builtin(1));
  }

  vq_sptr<zi_media_path> media_path_;
  std::string path_;
  vq_sptr<zi_event> ready_event_;
  vq_sptr<zi_dict> info_;
  // Points at string literals only, so nothing has to free it. Null means no error.
  const char* error_ = nullptr;
  vq_sptr<zi_icc_profile> profile_;
  // Kept after probing so that frames pass the same facts to read_pixels instead of probing the
  // file again.
  vq_still::facts facts_;
  uint64_t buffer_format_ = 0;
  uint32_t width_ = 0, height_ = 0;
  // The initial values are what info reports when the file cannot be opened: 8 bits, 3 components,
  // orientation 1.
  uint32_t bits_ = 8, components_ = 3, floating_ = 0, precise_ = 0, orientation_ = 1;
};

// Owns the decoded pixels of one image. It holds its decoder, which supplies the info as well as
// the size and format.
class zi_aio_frame final : public _zi_pbo {
 public:
  static constexpr vq_v2lu kId{0xd88324983b1f2e68ull, 0x82b0f390144d5bd5ull};

  explicit zi_aio_frame(const vq_sptr<zi_dict>& d)
      : _zi_pbo(d), decoder_(vq_query<zi_aio_decoder>(d->_value_for_key(kDecoderKey()))), buffer_(vq_pixbuf_empty) {
    event_ = vq_event_create();
    vq_sptr<zi_cond> token = event_ ? event_->_condition() : vq_sptr<zi_cond>();
    // Without a decoder the buffer stays vq_pixbuf_empty, and _info returns null.
    if (decoder_) decode();
    token.reset();
  }
  ~zi_aio_frame() override {
    // The size passed here must equal the one allocated in decode, which is why row_bytes is
    // stored together with the data.
    if (buffer_.data) __vq_dealloc(buffer_.data, buffer_.row_bytes * buffer_.height);
  }

  vq_sptr<zi_event> _event() override { return event_; }
  vq_pixbuf _buffer() override {
    vq_event_wait(event_.get());
    return buffer_;
  }
  // Decoded during construction: a frame that came back empty adds why.
  vq_sptr<zi_dict> _info() override {
    const vq_sptr<zi_dict> info = decoder_ ? decoder_->_info() : vq_sptr<zi_dict>();
    if (!info || error_.empty()) return info;
    return info->_merge(vq_dict_of({{MediaErrorKey(), text(error_.c_str())}}));
  }
  // The info comes from the decoder, so its event is the one to wait for, not the event of this
  // frame's pixels.
  vq_sptr<zi_event> _info_event() override { return decoder_ ? decoder_->_event() : vq_sptr<zi_event>(); }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_aio_frame, _zi_pbo>(this, id); }

 private:
  void decode() {
    // Format, width and height are set before anything can fail, so a frame without pixels still
    // tells its size. Code using the buffer has to test data, not the dimensions.
    buffer_.format = decoder_->buffer_format();
    buffer_.width = decoder_->width();
    buffer_.height = decoder_->height();
    const uint64_t row_bytes = vq_media_row_bytes(vq_pixel_format_bytes_per_pixel(buffer_.format), buffer_.width);
    const uint64_t size = row_bytes * buffer_.height;
    uint8_t* block = vq_media_alloc_pixels(size);
    if (!block) {
      error_ = "no memory for the image's pixels";
      return;
    }
    // The reader gets the same row_bytes that sized the block, and reports its reason through
    // error_, which _info then adds to the decoder's info.
    if (!vq_still::read_pixels(decoder_->path(), decoder_->facts(), decoder_->layout(), block, row_bytes, &error_)) {
      __vq_dealloc(block, size);  // no frame rather than a part of one
      return;
    }
    // Ownership passes to buffer_ only after a complete read. The failure path has already freed
    // the block by itself, so setting data earlier would make the destructor free it twice.
    buffer_.data = block;
    buffer_.row_bytes = row_bytes;
  }

  vq_sptr<zi_aio_decoder> decoder_;
  vq_sptr<zi_event> event_;
  vq_pixbuf buffer_;
  std::string error_;
};

// The lambda runs during static initialization, before the classes are requested by name. The
// strings must match the class names that _decoder and _frame put in their descriptors.
[[maybe_unused]] const bool kStillClassesDeclared = [] {
  // The engine registers the loader by extension (vq_media_module.cpp).
  vq_uniq_declare<zi_aio_loader>("zi_aio_loader");
  vq_uniq_declare<zi_aio_decoder>("zi_aio_decoder");
  vq_uniq_declare<zi_aio_frame>("zi_aio_frame");
  return true;
}();

}  // namespace
