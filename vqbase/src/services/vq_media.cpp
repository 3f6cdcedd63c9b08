// Media paths with image-sequence frame fields, and media descriptions that open
// a file's streams once and merge their information.
#include "vqbase/vq_media.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "vq_file_identity.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo_loader.h"
#include "vqbase/vq_time.h"

namespace {

constexpr size_t kMaxDigits = 16;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t count_digits(std::string_view s, size_t at) {
  size_t n = 0;
  while (at + n < s.size() && is_digit(s[at + n])) ++n;
  return n;
}

// Length of a frame number at: leading "-" signs, then at least one digit; 0 when there is none.
size_t frame_number_length(std::string_view s, size_t at) {
  size_t n = 0;
  while (at + n < s.size() && s[at + n] == '-') ++n;
  const size_t digits = count_digits(s, at + n);
  return digits ? n + digits : 0;
}

// A frame field is number[:number][@rate]. Whatever follows the "@" is the
// rate: one that does not read as a finite number of at least kMinRate leaves
// the default.
constexpr double kMinRate = 0.001;

bool is_frame_field(std::string_view field) {
  size_t at = frame_number_length(field, 0);
  if (!at) return false;
  if (at < field.size() && field[at] == ':') {
    const size_t n = frame_number_length(field, at + 1);
    if (!n) return false;
    at += 1 + n;
  }
  return at == field.size() || field[at] == '@';
}

// Leading "-" flip the sign, leading zeros are skipped, then the digits are read
// up to the first other character. Values beyond 32 bits are clamped.
int64_t parse_frame_number(std::string_view text) {
  size_t at = 0;
  bool negative = false;
  for (; at < text.size() && text[at] == '-'; ++at) negative = !negative;
  int64_t value = 0;
  for (; at < text.size() && is_digit(text[at]); ++at) value = std::min<int64_t>(value * 10 + (text[at] - '0'), INT64_C(1) << 32);
  value = negative ? -value : value;
  return std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

// Zero-padding width a frame number is written with: the run of digits that starts
// with a leading zero (after any "-"), at most 16; 0 without a leading zero.
size_t padding_of(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && text[at] == '-') ++at;
  if (at == text.size() || text[at] != '0') return 0;
  return std::min(count_digits(text, at), kMaxDigits);
}

struct parsed_path {
  int64_t first = 0, last = 0;
  double rate = 24.0;
  std::string_view prefix, suffix, extension, name;
  bool sequence = false;
  uint8_t digits = 0;
};

void parse_frame_field(std::string_view field, parsed_path& p) {
  const size_t colon = field.find(':');
  if (colon == std::string_view::npos) return;  // a field without ":" names frames 0 to 0
  const std::string_view first = field.substr(0, colon), rest = field.substr(colon + 1);
  size_t digits = padding_of(first);
  p.first = parse_frame_number(first);
  const size_t at = rest.find('@');
  if (at != std::string_view::npos) {
    double rate = 0;
    const std::string_view text = rest.substr(at + 1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), rate);
    // Slower than a frame in 1000 seconds, or infinite, would put every time out of reach.
    if (result.ec == std::errc() && std::isfinite(rate) && rate >= kMinRate) p.rate = vq_timescale_normalize(rate);
  }
  digits = std::max(digits, padding_of(rest));
  p.last = parse_frame_number(rest);
  if (p.last < p.first) std::swap(p.first, p.last);
  p.digits = uint8_t(digits);
}

// Only the last bracket group of the last component can be a frame field, and
// only that component has an extension: folders such as "Shots [2020]" or
// "take.2", and names such as "My Shot [v2] [0010:0020]", keep their brackets.
parsed_path parse_media_path(std::string_view path) {
  parsed_path p;
  const size_t slash = path.rfind('/');
  const size_t component = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t close = path.rfind(']');
  const size_t open =
      close == std::string_view::npos || close < component ? std::string_view::npos : path.rfind('[', close);
  if (open != std::string_view::npos && open >= component &&
      is_frame_field(path.substr(open + 1, close - open - 1))) {
    p.sequence = true;
    parse_frame_field(path.substr(open + 1, close - open - 1), p);
    p.prefix = path.substr(0, open);
    p.suffix = path.substr(close + 1);
  } else {
    const size_t dot = path.rfind('.');
    const bool has_dot = dot != std::string_view::npos && dot >= component;
    p.prefix = has_dot ? path.substr(0, dot) : path;
    p.suffix = has_dot ? path.substr(dot) : std::string_view();
  }
  if (const size_t dot = p.suffix.rfind('.'); dot != std::string_view::npos) p.extension = p.suffix.substr(dot + 1);
  std::string_view name = p.prefix;
  while (!name.empty() && (name.back() == '.' || name.back() == '/' || name.back() == '_')) name.remove_suffix(1);
  if (const size_t last_slash = name.rfind('/'); last_slash != std::string_view::npos) name.remove_prefix(last_slash + 1);
  p.name = name;
  if (p.digits == 1) p.digits = 0;
  return p;
}

vq_sptr<zi_string> string_of(std::string_view s) { return zi_string::create(s.data(), s.size()); }

class _zi_media_path final : public zi_media_path {
 public:
  explicit _zi_media_path(const vq_sptr<zi_dict>& d) : zi_media_path(d), path_(d->value_as<zi_string>(MediaPathKey())) {
    if (!path_) path_ = zi_string::create(nullptr);
    const parsed_path p = parse_media_path(std::string_view(path_->_characters(), path_->_length()));
    first_ = p.first, last_ = p.last, rate_ = p.rate;
    start_ = vq_time_from_frames(first_, rate_);
    end_ = vq_time_from_frames(last_ + 1, rate_);
    extension_ = string_of(p.extension), prefix_ = string_of(p.prefix), name_ = string_of(p.name);
    suffix_ = string_of(p.suffix);
    sequence_ = p.sequence, digits_ = p.digits;
  }

  vq_sptr<zi_string> _path_for_frame(int64_t frame) override {
    if (!sequence_) return path_;
    const auto number = int32_t(std::clamp(frame, first_, last_));
    char text[32];
    const int n = digits_ >= 2 ? std::snprintf(text, sizeof text, "%0*d", int(digits_), number)
                               : std::snprintf(text, sizeof text, "%d", number);
    return zi_string::append(zi_string::append(prefix_.get(), zi_string::create(text, size_t(n)).get()).get(),
                             suffix_.get());
  }
  // Times beyond the frame range (or beyond 64 bits of frames) give its nearest end.
  vq_sptr<zi_string> _path_at_time(double time) override {
    const double frame = std::nearbyint(time * rate_);
    if (!(frame > double(first_))) return _path_for_frame(first_);
    if (frame >= double(last_)) return _path_for_frame(last_);
    return _path_for_frame(vq_time_to_frames(time, rate_));
  }
  int64_t _first_frame() override { return first_; }
  int64_t _last_frame() override { return last_; }
  double _start_time() override { return start_; }
  double _end_time() override { return end_; }
  const vq_sptr<zi_string>& _extension() override { return extension_; }
  const vq_sptr<zi_string>& _prefix() override { return prefix_; }
  const vq_sptr<zi_string>& _name() override { return name_; }
  uint8_t _digits() override { return digits_; }
  const vq_sptr<zi_string>& _path() override { return path_; }
  uint32_t _is_sequence() override { return sequence_ ? 1 : 0; }
  const vq_sptr<zi_string>& _suffix() override { return suffix_; }
  double _rate() override { return rate_; }

 private:
  vq_sptr<zi_string> path_;
  int64_t first_, last_;
  double start_, end_, rate_;
  vq_sptr<zi_string> extension_, prefix_, name_, suffix_;
  bool sequence_;
  uint8_t digits_;
};

class _zi_media final : public zi_media {
 public:
  explicit _zi_media(const vq_sptr<zi_dict>& d)
      : zi_media(d), path_(vq_media_path_create(d->value_as<zi_string>(MediaPathKey()))), event_(vq_event_create()) {
    streams_ = zi_dict::create();
    if (!path_) return;
    // The event completes when every opened stream has its information: each
    // stream's pending open keeps our condition alive.
    const vq_sptr<zi_cond> condition = event_ ? event_->_condition() : vq_sptr<zi_cond>();
    const vq_sptr<zi_array> types = vq_media_types_default();
    for (uint64_t i = 0; types && i < types->_count(); ++i) {
      const vq_sptr<zi_string> type = vq_query<zi_string>(types->_element(i));
      const vq_sptr<zi_pbo> stream = vq_media_open(vq_dict_of({{MediaPathKey(), path_->_path()},
                                                               {MediaTimeKey(), vq_value_of<double>({path_->_start_time()})},
                                                               {MediaTypesKey(), type}}));
      if (!stream) continue;
      streams_ = streams_->_merge(vq_dict_of({{type, stream}}));
      const vq_sptr<zi_event> opening = stream->_info_event();
      const vq_sptr<zi_cond> pending = opening ? opening->_condition() : vq_sptr<zi_cond>();
      if (pending && condition) pending->_hold(condition.get());
    }
  }

  vq_sptr<zi_dict> _info() override {
    vq_event_wait(event_.get());
    vq_sptr<zi_dict> info;
    const vq_sptr<zi_array> buffers = streams_->_values();  // in key order: audio, then video
    for (uint64_t i = 0; buffers && i < buffers->_count(); ++i) {
      const vq_sptr<zi_pbo> stream = vq_query<zi_pbo>(buffers->_element(i));
      const vq_sptr<zi_dict> stream_info = stream ? stream->_info() : vq_sptr<zi_dict>();
      if (stream_info) info = info ? info->_merge(stream_info) : stream_info;
    }
    return info;
  }

  const vq_sptr<zi_string>& _name() override {
    static const vq_sptr<zi_string> none;
    return path_ ? path_->_name() : none;
  }
  vq_sptr<zi_event> _event() override { return event_; }

 private:
  vq_sptr<zi_media_path> path_;
  vq_sptr<zi_dict> streams_;
  vq_sptr<zi_event> event_;
};

[[maybe_unused]] zi_factory* const kMediaPathFactory = vq_uniq_declare<_zi_media_path>("_zi_media_path");
[[maybe_unused]] zi_factory* const kMediaFactory = vq_uniq_declare<_zi_media>("_zi_media");

template <class T>
vq_sptr<T> create_for_path(const char* class_name, const vq_sptr<zi_string>& path) {
  if (!path) return {};
  return vq_query<T>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_string::create(class_name)}, {MediaPathKey(), path}})));
}

const vq_sptr<zi_string>& kFileKey() { VQ_KEY_STRING("file"); }

}  // namespace

// A description still held is shared only while the path names the same file.
vq_sptr<zi_media> vq_media_info_create(const vq_sptr<zi_string>& path) {
  if (!path) return {};
  return vq_query<zi_media>(zi_class::create_instance(vq_dict_of({{zi_instance::kClassNameKey(), zi_string::create("_zi_media")},
                                                                   {MediaPathKey(), path},
                                                                   {kFileKey(), vq_file_identity(path->_characters())}})));
}

vq_sptr<zi_media_path> vq_media_path_create(const vq_sptr<zi_string>& path) {
  return create_for_path<zi_media_path>("_zi_media_path", path);
}
