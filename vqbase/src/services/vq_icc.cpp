// ICC profile objects: the bytes of a profile with its tags as engine values,
// the tag, type and lut elements, and the encoder from tags to a profile.
#include "vqbase/vq_icc.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

#include "services/vq_icc_codec.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_md5.h"

namespace {

using vq_icc::element;

// The profile ID: MD5 of the profile with flags, intent and ID taken as zero.
void vq_icc_profile_id(const uint8_t* bytes, size_t size, uint8_t out[16]) {
  vq_md5_context context;
  vq_md5_init(&context);
  // The profile is hashed in pieces, so its bytes stay untouched and need no blanked copy.
  vq_icc::for_each_id_piece(bytes, size, [&](const uint8_t* p, size_t n) { vq_md5_update(&context, p, n); });
  vq_md5_digest digest = vq_md5_final(&context);
  std::memcpy(out, digest.bytes, 16);
}
using vq_icc::element_ref;

// ---- elements

class _zi_icc_type final : public zi_icc_type {
 public:
  _zi_icc_type(uint32_t signature, const vq_sptr<zi_object>& value) : value_(value), signature_(signature) {}
  uint32_t _signature() const override { return signature_; }
  // A bare pointer that stays valid as long as the element does; it can be null.
  zi_object* _type_value() const override { return value_.get(); }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_icc_type, zi_object>(this, id); }

 private:
  vq_sptr<zi_object> value_;
  uint32_t signature_;
};

// Where a tag read from a profile came from: the profile's bytes and the
// tag's place in them. Encoding such tags again keeps what the reader does
// not turn into values (tags of unknown types, the profile's kind).
struct tag_origin {
  // Owning the data keeps offset and size meaningful after the profile object itself is gone.
  vq_sptr<zi_data> profile;
  uint32_t offset = 0;
  uint32_t size = 0;
};

class _zi_icc_tag final : public zi_icc_tag {
 public:
  // Without an origin the tag counts as made by a caller, and encoding has no original bytes to
  // fall back on.
  _zi_icc_tag(uint32_t signature, const vq_sptr<zi_icc_type>& element, tag_origin origin = {})
      : element_(element), signature_(signature), origin_(std::move(origin)) {}
  uint32_t _signature() const override { return signature_; }
  zi_icc_type* _element() const override { return element_.get(); }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_icc_tag, zi_object>(this, id); }
  const tag_origin& origin() const { return origin_; }

 private:
  vq_sptr<zi_icc_type> element_;
  uint32_t signature_;
  tag_origin origin_;
};

struct lut_parts {
  uint8_t a_count = 0;
  uint8_t b_count = 0;
  vq_sptr<zi_array> b_curves;
  // Nine entries of a 3 by 3 identity followed by three zeros, so a lut without its own matrix
  // changes nothing there.
  vq_icc_matrix matrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  vq_sptr<zi_array> m_curves;
  vq_sptr<zi_value> clut;
  vq_sptr<zi_array> a_curves;
};

// What both lut directions share; Interface is zi_icc_lutAB or zi_icc_lutBA.
template <class Interface>
class lut_base : public Interface {
 public:
  explicit lut_base(lut_parts&& parts) : parts_(std::move(parts)) {}
  uint8_t _a_count() const override { return parts_.a_count; }
  uint8_t _b_count() const override { return parts_.b_count; }
  vq_sptr<zi_array> _b_curves() const override { return parts_.b_curves; }
  vq_icc_matrix _matrix() const override { return parts_.matrix; }
  vq_sptr<zi_array> _m_curves() const override { return parts_.m_curves; }
  vq_sptr<zi_array> _a_curves() const override { return parts_.a_curves; }
  vq_sptr<zi_object> _query(vq_v2lu id) override {
    // Answers to its own direction and to the common lut interface; the exporter asks for the
    // latter to read both directions with the same code.
    if (id == Interface::kId || id == zi_icc_lut::kId) return vq_sptr<zi_object>::borrow(this);
    return zi_object::_query(id);
  }

 protected:
  lut_parts parts_;
};

class _zi_icc_lutAB final : public lut_base<zi_icc_lutAB> {
 public:
  using lut_base::lut_base;
  // The A-to-B direction alone offers a clut; lut_BA below has no accessor for one.
  vq_sptr<zi_value> _clut() const override { return parts_.clut; }
};

class _zi_icc_lutBA final : public lut_base<zi_icc_lutBA> {
 public:
  using lut_base::lut_base;
};

// ---- plain values to engine values (reading)

template <class T>
vq_sptr<zi_value> uints_as(const std::vector<uint64_t>& in) {
  // Each number is cut to the width of T, so T has to match the width the type signature stands
  // for.
  std::vector<T> narrow(in.begin(), in.end());
  return zi_value::create(vq_type_of<T>::value, narrow.data(), narrow.size());
}

// Wraps an object as a value with one element, the shape unwrap opens again when writing; null
// stays null.
vq_sptr<zi_value> object_value(const vq_sptr<zi_object>& object) {
  return object ? zi_value::create(vq_type_objects, &object, 1) : nullptr;
}

vq_sptr<zi_array> array_of(const std::vector<vq_sptr<zi_icc_type>>& items) { return vq_array_from(items); }

class element_importer {
 public:
  // One engine element per distinct plain element, so shared tags stay shared.
  vq_sptr<zi_icc_type> type_of(const element_ref& e) {
    // A null element stands for a tag whose type the reader does not turn into a value; it stays
    // null so that encoding can take the original bytes.
    if (!e) return nullptr;
    // Keyed by address, which is why the plain elements must outlive the importer; read() keeps
    // them in a vector declared before it.
    auto found = made_.find(e.get());
    if (found != made_.end()) return found->second;
    // value_of can come back here for the curves of a lut, so those curves are shared through the
    // same map.
    vq_sptr<zi_icc_type> t = vq_new<_zi_icc_type>(e->type, value_of(*e));
    made_.emplace(e.get(), t);
    return t;
  }

 private:
  vq_sptr<zi_array> curves_of(const vq_icc::curve_set& set) {
    // An empty set becomes a null array, not an array of length zero.
    if (set.empty()) return nullptr;
    std::vector<vq_sptr<zi_icc_type>> curves;
    for (const auto& c : set) curves.push_back(type_of(c));
    return array_of(curves);
  }

  vq_sptr<zi_object> lut_of(const vq_icc::lut& l) {
    lut_parts parts;
    parts.a_count = l.a_count;
    parts.b_count = l.b_count;
    parts.b_curves = curves_of(l.b_curves);
    std::copy(std::begin(l.matrix), std::end(l.matrix), parts.matrix.m);
    parts.m_curves = curves_of(l.m_curves);
    parts.a_curves = curves_of(l.a_curves);
    // Returns before the clut is looked at, since a B-to-A lut has no place to show one.
    if (!l.a_to_b) return vq_new<_zi_icc_lutBA>(std::move(parts));
    if (l.has_clut) parts.clut = zi_value::create(vq_type_float32, l.clut.data(), l.clut.size());
    return vq_new<_zi_icc_lutAB>(std::move(parts));
  }

  vq_sptr<zi_object> value_of(const element& e) {
    switch (e.k) {
      case element::kind::floats: return zi_value::create(vq_type_float32, e.floats.data(), e.floats.size());
      case element::kind::uints:
        // The plain form holds every integer in 64 bits; the signature decides the width the
        // engine value gets, with 32 bits for types not listed.
        switch (e.type) {
          case vq_icc_sig("ui08"): return uints_as<uint8_t>(e.uints);
          case vq_icc_sig("ui16"):
          case vq_icc_sig("dtim"): return uints_as<uint16_t>(e.uints);
          case vq_icc_sig("ui64"): return uints_as<unsigned long long>(e.uints);
          default: return uints_as<uint32_t>(e.uints);
        }
      case element::kind::text:
        // A "data" element holding text is wrapped like one holding bytes, so both have the same
        // outer shape; other text types are plain strings.
        if (e.type == vq_icc_sig("data")) return object_value(zi_string::create(e.text.c_str(), e.text.size()));
        return zi_string::create(e.text.c_str(), e.text.size());
      case element::kind::mluc: {
        // Localised texts become a dictionary from key to text. These vectors own the strings
        // while the bare pointers in k and v are handed over.
        std::vector<vq_sptr<zi_string>> keys, values;
        for (const auto& [key, text] : e.mluc) {
          keys.push_back(zi_string::create(key.c_str()));
          values.push_back(zi_string::create(text.c_str(), text.size()));
        }
        std::vector<zi_string*> k;
        std::vector<zi_object*> v;
        for (size_t i = 0; i < keys.size(); ++i) {
          k.push_back(keys[i].get());
          v.push_back(values[i].get());
        }
        return zi_dict::create(k.data(), v.data(), k.size());
      }
      case element::kind::data: return object_value(vq_data_create(e.bytes.data(), e.bytes.size(), nullptr));
      case element::kind::lut: return e.lut ? object_value(lut_of(*e.lut)) : nullptr;
    }
    return nullptr;
  }

  std::map<const element*, vq_sptr<zi_icc_type>> made_;
};

// ---- engine values to plain values (writing)

// The object inside a one-element object value, or the object itself.
vq_sptr<zi_object> unwrap(zi_object* value) {
  // A value of numbers is not opened: it comes back as it is, like an object that is no value at
  // all.
  if (auto v = vq_query<zi_value>(value); v && v->_type() == vq_type_objects)
    return v->element_as<vq_sptr<zi_object>>(0);
  return vq_sptr<zi_object>::borrow(value);
}

std::string text_of(zi_object* value) {
  auto s = vq_query<zi_string>(value);
  // Null and anything that is not a string give an empty text.
  return s ? std::string(s->_characters(), s->_length()) : std::string();
}

class element_exporter {
 public:
  // The mirror of type_of: one plain element per engine element, so two tags holding the same
  // element still share it after conversion.
  element_ref plain(zi_icc_type* t) {
    if (!t) return nullptr;
    auto found = made_.find(t);
    if (found != made_.end()) return found->second;
    element_ref e = convert(*t);
    made_.emplace(t, e);
    return e;
  }

 private:
  vq_icc::curve_set curves_of(const vq_sptr<zi_array>& array) {
    vq_icc::curve_set set;
    // A null array gives an empty set. An item that is not an element adds a null entry, so the
    // curves after it keep their positions.
    for (uint64_t i = 0; array && i < array->_count(); ++i)
      set.push_back(plain(vq_query<zi_icc_type>(array->_items()[i]).get()));
    return set;
  }

  std::shared_ptr<vq_icc::lut> lut_of(zi_object* value, bool a_to_b) {
    vq_sptr<zi_object> inner = unwrap(value);
    auto l = vq_query<zi_icc_lut>(inner);
    if (!l) return nullptr;
    auto out = std::make_shared<vq_icc::lut>();
    // The direction comes from the element's signature, not from the class of the lut object.
    out->a_to_b = a_to_b;
    out->a_count = l->_a_count();
    out->b_count = l->_b_count();
    out->b_curves = curves_of(l->_b_curves());
    vq_icc_matrix m = l->_matrix();
    // The matrix is copied entry by entry into the plain lut, the reverse of what the importer
    // does.
    std::copy(std::begin(m.m), std::end(m.m), out->matrix);
    out->m_curves = curves_of(l->_m_curves());
    return out;
  }

  element_ref convert(zi_icc_type& t) {
    element e;
    e.type = t._signature();
    // For an unknown signature the result carries the type and no value, yet it is not null.
    if (!vq_icc::kind_of(e.type, e.k)) return std::make_shared<const element>(std::move(e));
    zi_object* value = t._type_value();
    auto numbers = vq_query<zi_value>(value);
    switch (e.k) {
      case element::kind::floats:
        // A value that is not numeric leaves the list empty.
        if (numbers) {
          e.floats.resize(numbers->_count());
          numbers->_copy_values(vq_type_float32, 0, e.floats.data(), e.floats.size());
        }
        break;
      case element::kind::uints:
        if (numbers) {
          e.uints.resize(numbers->_count());
          // Widens to 64 bits whatever integer width the value has, which is the form the plain
          // element uses.
          numbers->_copy_values(vq_type_uint64, 0, e.uints.data(), e.uints.size());
        }
        break;
      case element::kind::text: e.text = text_of(value); break;
      case element::kind::mluc:
        if (auto dict = vq_query<zi_dict>(value); dict && dict->_count() > 0) {
          // Keys and values are read by the same index, so the pairs depend on both arrays having
          // the same order.
          vq_sptr<zi_array> keys = dict->_keys(), values = dict->_values();
          for (uint64_t i = 0; i < keys->_count(); ++i)
            e.mluc.emplace_back(text_of(keys->_items()[i]), text_of(values->_items()[i]));
        }
        break;
      case element::kind::data: {
        // The content decides how it is written: a data object gives bytes, anything else is
        // treated as text.
        vq_sptr<zi_object> inner = unwrap(value);
        if (auto d = vq_query<zi_data>(inner)) e.bytes.assign(d->_bytes(), d->_bytes() + d->_length());
        else {
          e.k = element::kind::text;  // a string is written with the text flag
          e.text = text_of(inner.get());
        }
        break;
      }
      // "mAB " is the A-to-B direction; the other lut type counts as B-to-A.
      case element::kind::lut: e.lut = lut_of(value, e.type == vq_icc_sig("mAB ")); break;
    }
    return std::make_shared<const element>(std::move(e));
  }

  std::map<const zi_icc_type*, element_ref> made_;
};

// ---- profiles

class _zi_icc_profile final : public zi_icc_profile {
 public:
  explicit _zi_icc_profile(const vq_sptr<zi_dict>& descriptor);
  ~_zi_icc_profile() override = default;

  // Available even when the profile turned out not to be valid.
  zi_data* _data() const override { return data_.get(); }
  zi_object* _reserved() const override { return nullptr; }
  zi_icc_tag* _tag(uint32_t signature) const override;
  void* _colorspace() override { return nullptr; }
  // Null until reading has fully succeeded, so a partly read profile shows no tags.
  zi_array* _tags() const override { return valid_ ? tags_.get() : nullptr; }
  uint32_t _valid() const override { return valid_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_icc_profile, zi_uniq>(this, id); }

  // True once, for the caller that first sees a newly constructed profile.
  bool claim_new() { return fresh_.exchange(false); }

 private:
  void read();

  vq_sptr<zi_data> data_;
  vq_icc::header header_;
  uint32_t tag_count_ = 0;
  std::vector<vq_icc::tag_entry> table_;
  std::vector<vq_sptr<zi_icc_type>> elements_;  // table order
  std::vector<uint32_t> order_;                 // table indices by signature
  uint32_t valid_ = 0;
  vq_sptr<zi_array> tags_;
  std::vector<uint32_t> tag_signatures_;  // of tags_, for the bisection
  // Atomic, so that if several threads receive the same new profile, just one of them claims it.
  std::atomic<bool> fresh_{true};
};

// The constructor looks the bytes up under this key, so the descriptor built in
// vq_icc_profile_from_data must use the same name.
const vq_sptr<zi_string>& data_key() { VQ_KEY_STRING("data"); }
const vq_sptr<zi_string>& class_value() { VQ_KEY_STRING("_zi_icc_profile"); }

_zi_icc_profile::_zi_icc_profile(const vq_sptr<zi_dict>& descriptor) : zi_icc_profile(descriptor) {
  data_ = descriptor ? descriptor->value_as<zi_data>(data_key()) : nullptr;
  read();
}

// Goes from header to table to elements to sorted tags. Each early return leaves valid_ at 0,
// which makes _tag and _tags answer null.
void _zi_icc_profile::read() {
  const uint8_t* bytes = data_ ? data_->_bytes() : nullptr;
  size_t size = data_ ? data_->_length() : 0;
  uint32_t count = 0;
  if (!bytes || !vq_icc::read_header(bytes, size, header_, count) || !vq_icc::header_is_usable(header_, count, size))
    return;
  tag_count_ = count;

  uint8_t computed[16];
  vq_icc_profile_id(bytes, size, computed);
  static const uint8_t zero[16] = {};
  // A stored ID of zeros is not compared. One that differs from the computed ID is reported, but
  // reading goes on.
  if (std::memcmp(header_.id, zero, 16) != 0 && std::memcmp(header_.id, computed, 16) != 0)
    vq_error("incorrect profile ID\n");
  // Replaces the ID in the parsed header; the bytes in data_ keep the one they came with.
  std::memcpy(header_.id, computed, 16);

  table_ = vq_icc::read_table(bytes, size, count);
  std::vector<element_ref> plain;
  // A table with fewer entries than the header announced, or elements that cannot be read, ends
  // the reading here.
  if (table_.size() != count || !vq_icc::read_elements(bytes, size, table_, plain)) return;

  element_importer importer;
  // Filled in table order, so one index serves table_ and elements_ alike.
  for (const element_ref& e : plain) elements_.push_back(importer.type_of(e));
  order_.resize(count);
  std::iota(order_.begin(), order_.end(), 0u);
  // Sorts indices and leaves the table alone, since elements_ runs parallel to it: signatures 30,
  // 10, 20 give the order 1, 2, 0. Being stable, the sort keeps equal signatures in table order.
  std::stable_sort(order_.begin(), order_.end(),
                   [&](uint32_t a, uint32_t b) { return table_[a].signature < table_[b].signature; });
  // Owns the tags while the bare pointers in raw are passed to the array.
  std::vector<vq_sptr<_zi_icc_tag>> tags;
  std::vector<zi_object*> raw;
  for (uint32_t index : order_) {
    // Remembers where the tag's bytes lie, for writing tags whose element is null.
    tags.push_back(vq_new<_zi_icc_tag>(table_[index].signature, elements_[index],
                                       tag_origin{data_, table_[index].offset, table_[index].size}));
    raw.push_back(tags.back().get());
    // Grows in step with raw, so a position found here is also the position in tags_.
    tag_signatures_.push_back(table_[index].signature);
  }
  tags_ = zi_array::create(raw.data(), raw.size());
  // One tag that could not be made is enough to leave the whole profile invalid.
  valid_ = tags_ && std::find(raw.begin(), raw.end(), nullptr) == raw.end();
}

zi_icc_tag* _zi_icc_profile::_tag(uint32_t signature) const {
  if (!valid_ || tag_signatures_.empty()) return nullptr;
  // Turns away signatures outside the sorted range before the bisection; front and back exist
  // because the empty case returned above.
  if (signature < tag_signatures_.front() || signature > tag_signatures_.back()) return nullptr;
  // Finds the first match, so of several tags with equal signatures the one earliest in the table
  // is returned.
  auto at = std::lower_bound(tag_signatures_.begin(), tag_signatures_.end(), signature);
  if (at == tag_signatures_.end() || *at != signature) return nullptr;
  // The cast holds because read() puts nothing but its own tags in the array. The pointer is bare
  // and lives as long as the profile.
  return static_cast<zi_icc_tag*>(tags_->_items()[at - tag_signatures_.begin()]);
}

zi_factory* profile_factory() {
  // A function-local static, so the class is declared once, whether load-time initialisation or an
  // earlier call gets here first.
  static zi_factory* const factory = vq_uniq_declare<_zi_icc_profile>("_zi_icc_profile");
  return factory;
}
[[maybe_unused]] zi_factory* const declared = profile_factory();

// The 64 most recently made profiles stay alive.
void keep_recent(const vq_sptr<zi_icc_profile>& profile) {
  static std::mutex* const lock = new std::mutex;
  static vq_sptr<zi_icc_profile>* const ring = new vq_sptr<zi_icc_profile>[64];
  static unsigned next = 0;
  // Swapped with the oldest slot, this then holds the profile that drops out. It is released after
  // the guard has gone, so no profile is destroyed under the lock.
  vq_sptr<zi_icc_profile> displaced = profile;
  {
    std::lock_guard guard(*lock);
    ring[next].swap(displaced);
    // Wraps after the last slot: 63 is followed by 0.
    next = (next + 1) % 64;
  }
}

// Three references to one identity curve.
const vq_sptr<zi_array>& identity_curves() {
  static const vq_sptr<zi_array>& curves = *[] {
    float one = 1.0f;
    vq_sptr<zi_icc_type> curve = vq_icc_type_create(vq_icc_sig("curv"), zi_value::create(vq_type_float32, &one, 1));
    // The same curve goes in three times, so the exporter's map converts it to a single shared
    // element.
    zi_object* three[3] = {curve.get(), curve.get(), curve.get()};
    return new vq_sptr<zi_array>(zi_array::create(three, 3));  // never destroyed
  }();
  return curves;
}

vq_sptr<zi_array> three_curves(const vq_sptr<zi_array>& curves) {
  // Null and any count other than three are replaced as a whole by the identity curves; single
  // curves are not filled in.
  return curves && curves->_count() == 3 ? curves : identity_curves();
}

}  // namespace

vq_sptr<zi_icc_profile> vq_icc_profile_from_data(const vq_sptr<zi_data>& data) {
  if (!data) return nullptr;
  vq_sptr<zi_object> name = class_value(), value = data;
  vq_sptr<zi_dict> descriptor = zi_dict::create("$class", &name, "data", &value, nullptr);
  // Makes sure the class is declared before an instance is asked for, even during static
  // initialisation.
  profile_factory();
  auto profile = vq_query<zi_icc_profile>(zi_class::create_instance(descriptor));
  // The same data may give back a profile that already exists. Claiming lets a new one enter the
  // ring once, so repeated requests do not push others out.
  if (auto* made = static_cast<_zi_icc_profile*>(profile.get()); made && made->claim_new()) keep_recent(profile);
  return profile;
}

vq_sptr<zi_icc_profile> vq_icc_profile_from_file(const vq_sptr<zi_string>& path) {
  // If the file yields no data the result is null.
  return vq_icc_profile_from_data(vq_file_data(path));
}

int32_t vq_icc_profile_write_file(zi_icc_profile* profile, const vq_sptr<zi_string>& path) {
  zi_data* data = profile ? profile->_data() : nullptr;
  // A missing profile, path or content is refused before the file is opened, so an existing file
  // is not emptied for nothing.
  if (!data || !path || data->_length() == 0) return 22;
  // An existing file is cut to length zero at once, so a later failure leaves it incomplete.
  int fd = ::open(path->_characters(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const uint8_t* bytes = data->_bytes();
  uint64_t left = data->_length();
  // write may take fewer bytes than offered; the loop moves on by what was taken and repeats a
  // call interrupted by a signal.
  while (left > 0) {
    ssize_t n = ::write(fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error is saved before close, which can change errno. A write of zero bytes counts as
      // EIO, since retrying might never end.
      int error = n < 0 ? errno : EIO;
      ::close(fd);
      return error;
    }
    bytes += n;
    left -= uint64_t(n);
  }
  // close can be the call that reports a delayed write error, so its result counts as well.
  return ::close(fd) == 0 ? 0 : errno;
}

// Converts the tags to plain form, encodes them and reads the result back as a profile. No tags,
// or a failed encoding, gives null.
vq_sptr<zi_icc_profile> vq_icc_profile_from_tags(const vq_sptr<zi_array>& tags) {
  if (!tags || tags->_count() == 0) return nullptr;
  element_exporter exporter;
  std::vector<vq_icc::tag_to_write> plain(tags->_count());
  vq_icc::profile_kind kind;
  bool kind_found = false;
  for (uint64_t i = 0; i < tags->_count(); ++i) {
    auto tag = vq_query<zi_icc_tag>(tags->_items()[i]);
    if (!tag) continue;
    plain[i].signature = tag->_signature();
    plain[i].value = exporter.plain(tag->_element());
    // Tags of this class alone carry an origin; others, and tags made by a caller, are written
    // from their element.
    const auto* read = dynamic_cast<const _zi_icc_tag*>(tag.get());
    if (!read || !read->origin().profile) continue;
    const uint8_t* source = read->origin().profile->_bytes();
    // No plain value means the tag had no element. Its original bytes are used in place; the tag
    // owns that data, and the caller's array keeps the tag alive through the encoding.
    if (!plain[i].value) {
      plain[i].raw = source + read->origin().offset;
      plain[i].raw_size = read->origin().size;
    }
    // The first tag read from a profile says what the profile describes.
    if (!kind_found) {
      kind_found = true;
      vq_icc::header h;
      uint32_t count = 0;
      vq_icc::read_header(source, read->origin().profile->_length(), h, count);
      // Later tags do not change this, even if they come from another profile; with no tag from a
      // profile, kind keeps its defaults.
      kind = {h.device_class, h.colour_space, h.connection_space};
    }
  }
  std::vector<uint8_t> bytes;
  if (!vq_icc::encode_profile(plain, kind, bytes)) return nullptr;
  // The ID field counts as zero in the hash, so the ID can be written into the buffer afterwards
  // and still match when the profile is read.
  vq_icc_profile_id(bytes.data(), bytes.size(), bytes.data() + vq_icc::kIdOffset);
  vq_sptr<zi_data> data = vq_data_create(bytes.data(), bytes.size(), nullptr);
  // Goes through the usual entry point, so the new profile is parsed, checked and kept like one
  // from a file.
  return data ? vq_icc_profile_from_data(data) : nullptr;
}

vq_sptr<zi_icc_tag> vq_icc_tag_create(uint32_t signature, const vq_sptr<zi_icc_type>& element) {
  return vq_new<_zi_icc_tag>(signature, element);
}

vq_sptr<zi_icc_type> vq_icc_type_create(uint32_t signature, const vq_sptr<zi_object>& value) {
  return vq_new<_zi_icc_type>(signature, value);
}

vq_sptr<zi_icc_type> vq_icc_lutAB_create(const vq_sptr<zi_array>& m_curves, const vq_sptr<zi_array>& b_curves,
                                         vq_icc_matrix matrix) {
  lut_parts parts;
  // After three_curves both arrays hold exactly three curves, so both counts below are 3 and fit a
  // uint8_t.
  parts.m_curves = three_curves(m_curves);
  parts.b_curves = three_curves(b_curves);
  parts.a_count = uint8_t(parts.m_curves->_count());
  parts.b_count = uint8_t(parts.b_curves->_count());
  parts.matrix = matrix;
  // Wrapped in an object value like the luts the importer makes, so the exporter opens both the
  // same way.
  return vq_icc_type_create(vq_icc_sig("mAB "), object_value(vq_new<_zi_icc_lutAB>(std::move(parts))));
}

// Takes the b curves first, the reverse of the A-to-B function; both parameters have the same
// type, so a mix-up would compile.
vq_sptr<zi_icc_type> vq_icc_lutBA_create(const vq_sptr<zi_array>& b_curves, const vq_sptr<zi_array>& m_curves,
                                         vq_icc_matrix matrix) {
  lut_parts parts;
  parts.b_curves = three_curves(b_curves);
  parts.m_curves = three_curves(m_curves);
  // The counts trade places as well: here a_count comes from the b curves and b_count from the m
  // curves, both 3.
  parts.a_count = uint8_t(parts.b_curves->_count());
  parts.b_count = uint8_t(parts.m_curves->_count());
  parts.matrix = matrix;
  return vq_icc_type_create(vq_icc_sig("mBA "), object_value(vq_new<_zi_icc_lutBA>(std::move(parts))));
}
