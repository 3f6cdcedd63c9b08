// Data blocks: ranges that share their source, mutable buffers, and file
// contents shared by every holder, read whole however large.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "object_fixtures.h"
#include "vqbase/vq_data.h"

using namespace fixtures;

namespace {

vq_sptr<zi_data> bytes_of(const char* text) {
  return vq_data_create(reinterpret_cast<const uint8_t*>(text), strlen(text), nullptr);
}

std::string contents(const vq_sptr<zi_data>& data) {
  return data->_length() ? std::string(reinterpret_cast<const char*>(data->_bytes()), data->_length()) : "";
}

class TempFile {
 public:
  explicit TempFile(const std::string& contents = "") {
    char pattern[] = "/tmp/vq_data_XXXXXX";
    const int fd = mkstemp(pattern);
    path_ = pattern;
    if (!contents.empty()) {
      EXPECT_EQ(write(fd, contents.data(), contents.size()), (ssize_t)contents.size());
    }
    close(fd);
  }
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }
  vq_sptr<zi_string> name() const { return zi_string::create(path_.c_str()); }

 private:
  std::string path_;
};

TEST(Data, CreateCopiesOrReferencesAndSharesOneEmptyBlock) {
  const char text[] = "hello";
  vq_sptr<zi_data> copy = vq_data_create(reinterpret_cast<const uint8_t*>(text), 5, nullptr);
  EXPECT_NE(copy->_bytes(), reinterpret_cast<const uint8_t*>(text));
  EXPECT_EQ(contents(copy), "hello");

  vq_sptr<zi_object> owner = str("owner");
  const uint32_t before = vq_header_of(owner.get())->count;
  vq_sptr<zi_data> view = vq_data_create(reinterpret_cast<const uint8_t*>(text), 5, owner.get());
  EXPECT_EQ(view->_bytes(), reinterpret_cast<const uint8_t*>(text));
  EXPECT_EQ(vq_header_of(owner.get())->count, before + 1);  // the owner is kept alive
  view.reset();
  EXPECT_EQ(vq_header_of(owner.get())->count, before);

  vq_sptr<zi_data> empty = vq_data_create(nullptr, 5, nullptr);
  EXPECT_EQ(empty, vq_data_create(reinterpret_cast<const uint8_t*>(text), 0, nullptr));
  EXPECT_EQ(empty->_length(), 0u);
  EXPECT_EQ(empty->_bytes(), nullptr);
  EXPECT_TRUE(vq_query<zi_data>(empty));
}

TEST(Data, RangeReturnsTheSourceAViewOrTheEmptyData) {
  vq_sptr<zi_data> source = bytes_of("0123456789");
  vq_sptr<zi_data> empty = vq_data_create(nullptr, 0, nullptr);
  struct Case {
    uint64_t start, count;
    const char* expected;  // null: the empty data; "=": the source itself
  } cases[] = {
      {0, 10, "="}, {0, 100, "="}, {2, 3, "234"}, {7, 100, "789"}, {0, 9, "012345678"},
      {10, 1, nullptr}, {11, 1, nullptr}, {3, 0, nullptr}, {~0ull, ~0ull, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
    vq_sptr<zi_data> range = vq_data_range(source, c.start, c.count);
    if (c.expected == nullptr) {
      EXPECT_EQ(range, empty);
    } else if (std::string(c.expected) == "=") {
      EXPECT_EQ(range, source);
    } else {
      EXPECT_EQ(contents(range), c.expected);
      EXPECT_EQ(range->_bytes(), source->_bytes() + c.start);  // a view, not a copy
    }
  }
  EXPECT_EQ(vq_data_range(nullptr, 0, 1), empty);
  EXPECT_EQ(vq_data_range(empty, 0, 1), empty);
}

TEST(MutableData, GrowsByDoublingFrom4096AndWritesAnywhere) {
  vq_sptr<zi_mutable_data> data = vq_mutable_data_create();
  EXPECT_EQ(data->_bytes(), nullptr);
  EXPECT_EQ(data->_length(), 0u);
  EXPECT_EQ(data->_append("abc", 3), 3u);
  EXPECT_EQ(data->_append(nullptr, 3), 0u);
  EXPECT_EQ(data->_append("abc", 0), 0u);
  EXPECT_EQ(data->_write("x", 1, ~0ull), 0u);  // offset + n overflows

  uint8_t* block = data->_reserve(4096);  // the first block already holds 4096 bytes
  EXPECT_EQ(data->_reserve(100), block);
  EXPECT_EQ(data->_write("Z", 1, 9000), 1u);  // past the end: a gap, length follows
  EXPECT_EQ(data->_length(), 9001u);
  EXPECT_EQ(data->_bytes()[9000], 'Z');
  EXPECT_EQ(memcmp(data->_bytes(), "abc", 3), 0);  // kept across growth

  vq_sptr<zi_data> snapshot = data->_snapshot();
  data->_write("Q", 1, 0);
  EXPECT_EQ(snapshot->_length(), 9001u);
  EXPECT_EQ(snapshot->_bytes()[0], 'a');  // a copy, not a view

  EXPECT_NE(data->_set_length(2), nullptr);
  EXPECT_EQ(data->_length(), 2u);
  EXPECT_NE(data->_set_length(20000), nullptr);  // beyond the capacity: grows, then takes the length
  EXPECT_EQ(data->_length(), 20000u);
  EXPECT_EQ(memcmp(data->_bytes(), "Qb", 2), 0);
}

TEST(FileData, OneWrapperPerFileWhileHeldAndTheSameBytesAfterwards) {
  TempFile file("file contents");
  vq_sptr<zi_data> first = vq_file_data(file.name());
  vq_sptr<zi_data> second = vq_file_data(file.name());
  EXPECT_EQ(first, second);
  EXPECT_EQ(contents(first), "file contents");

  // Hold the file's own object; a new wrapper comes over the same bytes.
  vq_sptr<zi_object> file_object =
      zi_class::create_instance(dict({{"$class", str("zi_file_data")}, {"path", file.name()}}));
  ASSERT_TRUE(file_object);
  const uint8_t* bytes = first->_bytes();
  first.reset();
  second.reset();
  vq_sptr<zi_data> third = vq_file_data(file.name());
  EXPECT_EQ(third->_bytes(), bytes);
}

TEST(FileData, MissingOrEmptyFilesGiveTheEmptyData) {
  vq_sptr<zi_data> empty = vq_data_create(nullptr, 0, nullptr);
  TempFile file;
  EXPECT_EQ(vq_file_data(file.name()), empty);
  EXPECT_EQ(vq_file_data(name("/nonexistent/vq/file")), empty);
  EXPECT_EQ(vq_file_data(nullptr), empty);
}

// A reader that hands out at most 1000 bytes per call and is interrupted once.
bool interrupted = false;
long short_reads(int fd, void* buffer, unsigned long size) {
  if (!interrupted) {
    interrupted = true;
    errno = EINTR;
    return -1;
  }
  return read(fd, buffer, size < 1000 ? size : 1000);
}

TEST(FileData, ReadsInALoopUntilTheSizeAndStopsAtAnEarlyEnd) {
  std::string text(5555, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  TempFile file(text);
  interrupted = false;
  std::string buffer(text.size() + 10, '\0');
  int fd = open(file.path().c_str(), O_RDONLY);
  EXPECT_EQ(vq_read_fully(fd, reinterpret_cast<uint8_t*>(buffer.data()), text.size(), short_reads), text.size());
  EXPECT_EQ(buffer.substr(0, text.size()), text);
  close(fd);

  fd = open(file.path().c_str(), O_RDONLY);  // asks for more than the file holds: it ends early
  EXPECT_EQ(vq_read_fully(fd, reinterpret_cast<uint8_t*>(buffer.data()), text.size() + 10, short_reads),
            text.size());
  close(fd);
}

// Kernel attribute files claim a whole page but hold a few bytes: the file ends
// before its size, which must give the empty data and say so, not a short block.
TEST(FileData, AFileThatEndsBeforeItsSizeGivesTheEmptyDataWithAnError) {
  const char* path = "/sys/devices/system/cpu/online";
  struct stat info;
  if (stat(path, &info) != 0 || info.st_size <= 16) GTEST_SKIP() << "no kernel attribute file here";
  testing::internal::CaptureStderr();
  vq_sptr<zi_data> data = vq_file_data(name(path));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(data, vq_data_create(nullptr, 0, nullptr));
  EXPECT_EQ(err.rfind(std::string("error: could not read ") + path + ": ", 0), 0u) << err;
}

uint64_t available_memory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  while (meminfo >> key >> kib) {
    if (key == "MemAvailable:") return kib * 1024;
    meminfo.ignore(256, '\n');
  }
  return 0;
}

// Takes half a minute of page faults on a small machine: run it on demand with
// --gtest_also_run_disabled_tests. The short-read test above covers the loop.
TEST(FileData, DISABLED_AFileLargerThanOneReadIsReadWhole) {
  const uint64_t size = (uint64_t{1} << 31) + 4096 + 3;  // one read(2) stops near 2 GiB
  if (available_memory() < 3 * size) GTEST_SKIP() << "not enough memory for a file over 2 GiB";
  TempFile file;
  const int fd = open(file.path().c_str(), O_WRONLY);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);  // sparse: no disk blocks
  ASSERT_EQ(pwrite(fd, "end", 3, static_cast<off_t>(size - 3)), 3);
  close(fd);

  vq_sptr<zi_data> data = vq_file_data(file.name());
  ASSERT_EQ(data->_length(), size);
  EXPECT_EQ(memcmp(data->_bytes() + size - 3, "end", 3), 0);
  EXPECT_EQ(data->_bytes()[size / 2], 0);
}

}  // namespace
