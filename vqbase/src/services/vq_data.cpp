// Data blocks, mutable buffers and shared file contents.
#include "vqbase/vq_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vqbase/vq_uniq.h"

vq_sptr<zi_object> zi_data::_query(vq_v2lu id) { return vq_query_as<zi_data, zi_object>(this, id); }
vq_sptr<zi_object> zi_mutable_data::_query(vq_v2lu id) {
  return vq_query_as<zi_mutable_data, zi_object>(this, id);
}

namespace {

// Bytes that belong to an owner object, or a private copy when there is none.
class _zi_data final : public zi_data {
 public:
  _zi_data(const uint8_t* bytes, uint64_t length, zi_object* owner)
      : bytes_(bytes), length_(length), owner_(vq_sptr<zi_object>::borrow(owner)) {}
  ~_zi_data() override {
    if (!owner_ && bytes_ != nullptr) __vq_dealloc(const_cast<uint8_t*>(bytes_), length_ ? length_ : 1);
  }
  const uint8_t* _bytes() const override { return bytes_; }
  uint64_t _length() const override { return length_; }

 private:
  const uint8_t* bytes_;
  uint64_t length_;
  vq_sptr<zi_object> owner_;
};

zi_data* shared_empty_data() {
  static zi_data* const empty = vq_new<_zi_data>(nullptr, 0, nullptr).detach();  // never destroyed
  return empty;
}

vq_sptr<zi_data> empty_data() { return vq_sptr<zi_data>::borrow(shared_empty_data()); }

class _zi_mutable_data final : public zi_mutable_data {
 public:
  ~_zi_mutable_data() override { __vq_dealloc(bytes_, capacity_); }

  uint8_t* _bytes() override { return bytes_; }
  vq_sptr<zi_data> _snapshot() const override { return vq_data_create(bytes_, length_, nullptr); }
  uint8_t* _reserve(uint64_t n) override {
    if (capacity_ >= n) return bytes_;
    uint64_t capacity = capacity_ ? capacity_ : 4096;
    while (capacity < n) {
      if (capacity > UINT64_MAX / 2) return nullptr;
      capacity *= 2;
    }
    auto* block = static_cast<uint8_t*>(__vq_alloc(capacity));
    if (block == nullptr) return nullptr;
    if (length_ != 0) memcpy(block, bytes_, length_);
    __vq_dealloc(bytes_, capacity_);
    bytes_ = block;
    capacity_ = capacity;
    return bytes_;
  }
  uint64_t _length() const override { return length_; }
  // Beyond the capacity the block grows and, once it has, the length follows, so
  // a caller never sees a length that the block cannot hold nor a request ignored.
  uint8_t* _set_length(uint64_t n) override {
    uint8_t* block = _reserve(n);
    if (block != nullptr || n == 0) length_ = n;
    return block;
  }
  uint64_t _append(const void* bytes, uint64_t n) override { return _write(bytes, n, length_); }
  uint64_t _write(const void* bytes, uint64_t n, uint64_t offset) override {
    if (bytes == nullptr || n == 0 || offset + n < offset) return 0;
    if (_reserve(offset + n) == nullptr) return 0;
    memcpy(bytes_ + offset, bytes, n);
    if (length_ < offset + n) length_ = offset + n;
    return n;
  }

 private:
  uint8_t* bytes_ = nullptr;
  uint64_t length_ = 0;
  uint64_t capacity_ = 0;
};

long read_syscall(int fd, void* buffer, unsigned long size) { return read(fd, buffer, size); }

// The contents of one file, shared by every holder of its descriptor.
class zi_file_data final : public zu_uniq<zi_file_data> {
 public:
  static constexpr vq_v2lu kId{0x2c228966ae756b41ull, 0x708d14021821647bull};
  static const vq_sptr<zi_string>& kPathKey() { VQ_KEY_STRING("path"); }

  explicit zi_file_data(const vq_sptr<zi_dict>& descriptor) : zu_uniq(descriptor) {
    if (descriptor) load(descriptor->value_as<zi_string>(kPathKey()));
  }
  ~zi_file_data() override { free(reinterpret_cast<void*>(bytes_word_)); }

  // The one live wrapper of the bytes, made anew once every holder has let go.
  vq_sptr<zi_data> data() {
    const uint64_t word = __vq_sync_lock_ptr(&bytes_word_);
    vq_sptr<zi_data> result;
    if (last_) result = vq_query<zi_data>(last_->_lock());
    if (!result) {
      result = vq_data_create(reinterpret_cast<const uint8_t*>(word), length_, this);
      last_ = result && result.get() != shared_empty_data() ? result->_weak() : vq_sptr<zi_weak>();
    }
    __vq_sync_unlock_ptr(&bytes_word_, word);
    return result;
  }

 private:
  void load(const vq_sptr<zi_string>& path) {
    if (!path) return;
    const int fd = open(path->_characters(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info;
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
      const auto size = static_cast<uint64_t>(info.st_size);
      // The system allocator: a file may be larger than the engine's biggest block.
      auto* bytes = static_cast<uint8_t*>(malloc(size));
      if (bytes == nullptr) {
        vq_error("no memory to read %s (%lu bytes)\n", path->_characters(), (unsigned long)size);
      } else {
        const uint64_t got = vq_read_fully(fd, bytes, size, read_syscall);
        if (got == size) {
          bytes_word_ = reinterpret_cast<uint64_t>(bytes);
          length_ = size;
        } else {
          vq_error("could not read %s: %lu of %lu bytes\n", path->_characters(), (unsigned long)got,
                   (unsigned long)size);
          free(bytes);
        }
      }
    }
    close(fd);
  }

  uint64_t bytes_word_ = 0;  // the bytes' address; doubles as the wrapper's pointer lock
  uint64_t length_ = 0;
  vq_sptr<zi_weak> last_;  // the wrapper handed out last
};

zi_factory* const file_data_factory = vq_uniq_declare<zi_file_data>("zi_file_data");

}  // namespace

vq_sptr<zi_data> vq_data_create(const uint8_t* bytes, uint64_t length, zi_object* owner) {
  if (bytes == nullptr || length == 0) return empty_data();
  if (owner != nullptr) return vq_new<_zi_data>(bytes, length, owner);
  auto* copy = static_cast<uint8_t*>(__vq_alloc(length));
  if (copy == nullptr) return {};
  memcpy(copy, bytes, length);
  vq_sptr<zi_data> data = vq_new<_zi_data>(copy, length, nullptr);
  if (!data) __vq_dealloc(copy, length);
  return data;
}

vq_sptr<zi_data> vq_data_range(const vq_sptr<zi_data>& source, uint64_t start, uint64_t count) {
  if (!source || source->_bytes() == nullptr || count == 0 || start >= source->_length()) return empty_data();
  const uint64_t length = source->_length();
  const uint64_t n = count < length - start ? count : length - start;
  if (start == 0 && n == length) return source;
  return vq_new<_zi_data>(source->_bytes() + start, n, source.get());
}

vq_sptr<zi_data> vq_file_data(const vq_sptr<zi_string>& path) {
  if (!path) return empty_data();
  static const vq_sptr<zi_object>& class_name =
      *::new vq_sptr<zi_object>(zi_string::create("zi_file_data"));  // never destroyed
  const vq_sptr<zi_object> path_object = path;
  const vq_sptr<zi_dict> descriptor = zi_dict::create(&zi_instance::kClassNameKey(), &class_name,
                                                      &zi_file_data::kPathKey(), &path_object, nullptr);
  const vq_sptr<zi_file_data> file = vq_query<zi_file_data>(zi_class::create_instance(descriptor));
  if (!file) return empty_data();
  return file->data();
}

vq_sptr<zi_mutable_data> vq_mutable_data_create() { return vq_new<_zi_mutable_data>(); }

uint64_t vq_read_fully(int fd, uint8_t* buffer, uint64_t size, vq_read_fn read_fn) {
  uint64_t done = 0;
  while (done < size) {
    const long got = read_fn(fd, buffer + done, size - done);
    if (got > 0) {
      done += static_cast<uint64_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}
