// Text geometry, the text buffer objects and their rendering with real fonts.
// Pictures are never compared exactly: the checks are bounds, coverage, colours
// and where the shadow lies.
#include "vqbase/vq_text_render.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "state_waits.h"
#include "text_fixtures.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_thread.h"

using namespace text_fixtures;

namespace {

// The format expected of every text buffer here: 8-bit unsigned channels, four bytes to a pixel.
// The picture helpers below step through memory on that basis.
const uint64_t kRGBA8 = vq_pixel_format(vq_type_uint8, 1, 0);

// Project information in the shape the text parameters expect under kTextInfoKey. The sizes go in
// unchecked, so cases can pass zero, negative or NaN values.
vq_sptr<zi_dict> project(double width, double height) {
  return dict({{zi_text::kProjectSizeKey(), f64x2(width, height)}});
}

// A title in a box of 1 x 0.25 text units (540 x 135 pixels), text at the top left.
vq_sptr<zi_dict> title(const char* text, std::initializer_list<vq_dict_entry> extra = {}) {
  // The extras are merged last and so win over the defaults: a case that passes its own
  // kTextBoxKey or kFontSizeKey replaces the box or the size set here.
  return with(plain_text(text, 60), {{zi_text::kTextBoxKey(), f64x2(1, 0.25)}})->_merge(dict(extra));
}

struct rgba_px {
  uint8_t r, g, b, a;
};

// The picture as it is seen: y counts from the top row of the upright image.
struct picture {
  // A view, not a copy: pixels are read through b.data, so the buffer object it came from has to
  // stay alive while the picture is used.
  vq_pixbuf b;
  rgba_px at(uint32_t x, uint32_t y) const {
    // Memory holds the bottom row first, so the row index is turned round: in a picture 135 rows
    // high, y = 0 reads stored row 134 and y = 134 reads row 0. The offset is computed in 64 bits.
    // There is no range check; x and y must lie inside the picture.
    const uint8_t* p = b.data + uint64_t(b.height - 1 - y) * b.row_bytes + 4 * uint64_t(x);
    return {p[0], p[1], p[2], p[3]};
  }
  // Visits the pixels row by row from the upright top. A picture of zero width or height gives no
  // calls, so the sums and maxima built on it stay at their start values.
  template <class F>
  void each(F&& f) const {
    for (uint32_t y = 0; y < b.height; ++y)
      for (uint32_t x = 0; x < b.width; ++x) f(x, y, at(x, y));
  }
  // The predicate is a plain function pointer, so a lambda passed here must capture nothing. Its
  // bool result adds 0 or 1 to the count.
  uint64_t count(bool (*pred)(rgba_px)) const {
    uint64_t n = 0;
    each([&](uint32_t, uint32_t, rgba_px p) { n += pred(p); });
    return n;
  }
  // The alpha of the most opaque pixel, which for large glyphs is one fully inside a stroke, free
  // of edge smoothing. An empty picture gives 0.
  uint8_t max_alpha() const {
    uint8_t m = 0;
    each([&](uint32_t, uint32_t, rgba_px p) { m = std::max(m, p.a); });
    return m;
  }
};

// Draws the title and hands the buffer object out through keep, because the returned picture
// points into its memory. The caller's keep must outlive the picture, and reusing one keep for a
// second render lets go of the first buffer.
picture render(const vq_sptr<zi_dict>& params, vq_sptr<zi_pbo>* keep) {
  *keep = pboFromParams(params);
  // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns a
  // value. On failure the caller gets the empty buffer, and its own check of data stops the test.
  EXPECT_TRUE(*keep);
  return picture{(*keep) ? (*keep)->_buffer() : vq_pixbuf_empty};
}

bool opaque_enough(rgba_px p) { return p.a > 128; }

// The scale is the number of pixels in one text unit, half the project height: 1080 gives 540,
// 2160 gives 1080, 720 gives 360. The project width plays no part. A height of zero, a NaN height
// or absent information falls back to 540.
TEST(TextGeometry, PixelScaleFromProjectHeight) {
  const struct {
    vq_sptr<zi_dict> info;
    double scale;
  } cases[] = {
      {project(1920, 1080), 540},
      {nullptr, 540},
      {project(3840, 2160), 1080},
      {project(1920, 0), 540},
      {project(1280, 720), 360},
      {project(0, std::numeric_limits<double>::quiet_NaN()), 540},
  };
  for (const auto& c : cases) {
    // A null info leaves the key out altogether, which is a different case from a project with an
    // unusable height.
    const vq_sptr<zi_dict> params = c.info ? dict({{zi_text::kTextInfoKey(), c.info}}) : dict({});
    EXPECT_EQ(pixelScaleFromParams(params), c.scale);
  }
  // A null dictionary is accepted too and gives the fallback scale.
  EXPECT_EQ(pixelScaleFromParams({}), 540);
}

// A side in pixels is box * scale + 2 * padding, rounded: 1 * 540 + 20 = 560 and 0.5 * 540 + 20 =
// 290. The clamp to zero comes after the padding: a width of -1 gives -540 + 20 = -520, hence 0
// and not 20, and a padding of -300 turns 540 into -60, hence 0. The two sides are clamped
// independently.
TEST(TextGeometry, PixelSizeAndBoundsWithPadding) {
  const struct {
    double w, h, pad;
    vq_sptr<zi_dict> info;
    int32_t width, height;
  } cases[] = {
      {1, 0.5, 10, project(1920, 1080), 560, 290},
      {0.3333, 0.1, 0, nullptr, 180, 54},  // 179.982 rounds up
      {1, 0.5, 0, project(3840, 2160), 1080, 540},
      {0, 0, 0, nullptr, 0, 0},
      {-1, 0.5, 10, nullptr, 0, 290},
      {1, 1, -300, nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    const vq_sptr<zi_dict> params = dict({{zi_text::kTextBoxKey(), f64x2(c.w, c.h)},
                                          {zi_text::kBgPaddingKey(), f64(c.pad)},
                                          {zi_text::kTextInfoKey(), c.info ? c.info : dict({})}});
    const vq_recti r = pixelRectFromParams(params);
    // Padding enlarges the size but does not move the pixel origin, which stays at zero.
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, c.width) << c.w << " " << c.pad;
    EXPECT_EQ(r.height, c.height) << c.h << " " << c.pad;
  }
  const vq_rectd b = rectFromParams(dict({{zi_text::kTextBoxKey(), f64x2(1, 0.5)},
                                          {zi_text::kBgPaddingKey(), f64(10)},
                                          {zi_text::kTextInfoKey(), project(1920, 1080)}}));
  // These bounds are in text units and centred on the origin, so a box of width 1 starts at -0.5.
  // The padding is in pixels and is divided by the scale of 540 first; it moves the start by one
  // padding and widens the size by two.
  EXPECT_DOUBLE_EQ(b.x, -0.5 - 10.0 / 540);
  EXPECT_DOUBLE_EQ(b.y, -0.25 - 10.0 / 540);
  EXPECT_DOUBLE_EQ(b.width, 1 + 20.0 / 540);
  EXPECT_DOUBLE_EQ(b.height, 0.5 + 20.0 / 540);
  // With neither padding nor project information: the negative width becomes 0 while the height
  // keeps its value.
  const vq_rectd negative = rectFromParams(dict({{zi_text::kTextBoxKey(), f64x2(-2, 1)}}));
  EXPECT_EQ(negative.width, 0);
  EXPECT_EQ(negative.height, 1);
}

TEST(TextBuffer, InformationWithoutRendering) {
  // The counter covers the whole process, so tests compare it with a value taken beforehand
  // instead of with a fixed number.
  const uint64_t renders = vq_text_renders_run();
  const vq_sptr<zi_pbo> pbo = pboFromParams(with(title("Info"), {{zi_text::kBgPaddingKey(), f64(10)}}));
  ASSERT_TRUE(pbo);
  EXPECT_TRUE(vq_query<zi_object>(pbo->_query(kVqTextBufferId)));
  EXPECT_TRUE(dynamic_cast<_zi_pbo*>(pbo.get()));
  const vq_sptr<zi_dict> info = pbo->_info();
  ASSERT_TRUE(info);
  // The expected size follows from the box of 1 x 0.25 at 540 pixels per unit with a padding of
  // 10: 540 + 20 = 560 by 135 + 20 = 155.
  const vq_pbo_geometry g = vq_pbo_geometry_of(info.get());
  EXPECT_EQ(g.format, kRGBA8);
  EXPECT_EQ(vq_pixel_format_bytes_per_pixel(g.format), 4u);
  EXPECT_EQ(g.origin.x, 0);
  EXPECT_EQ(g.origin.y, 0);
  EXPECT_EQ(g.size.width, 560u);
  EXPECT_EQ(g.size.height, 155u);
  auto u32 = [&](const vq_sptr<zi_string>& key) { return info->value_as<zi_value>(key)->element_as<uint32_t>(0); };
  EXPECT_EQ(u32(MediaVideoBitsPerComponentKey()), 8u);
  EXPECT_EQ(u32(MediaVideoComponentsKey()), 4u);
  EXPECT_EQ(u32(MediaVideoOrientationKey()), 4u);
  // The four values are x, y, width and height in text units, so index 3 is the height: 0.25 plus
  // two paddings of 10 / 540.
  double bounds[4];
  info->value_as<zi_value>(MediaVideoBoundsKey())->_copy_values(vq_type_float64, 0, bounds, 4);
  EXPECT_DOUBLE_EQ(bounds[0], -0.5 - 10.0 / 540);
  EXPECT_DOUBLE_EQ(bounds[3], 0.25 + 20.0 / 540);
  const vq_sptr<zi_icc_profile> profile = info->value_as<zi_icc_profile>(MediaVideoProfileKey());
  // Compared by address: the built-in profile and the one looked up by name have to be the same
  // object, not just equal ones.
  EXPECT_EQ(profile.get(), vq_icc_profile_builtin(1));
  EXPECT_EQ(profile.get(), vq_icc_profile_named(zi_string::create("ITU-R BT.709")));
  // Size, format and profile come from the parameters alone. Should reading them start a render,
  // callers that only want to lay out a title would pay for its drawing.
  EXPECT_EQ(vq_text_renders_run(), renders);  // nothing drawn yet
}

// Readers may copy the raw elements, so the stored type and the element count matter as much as
// the numbers. With a box of 1 x 0.25 and a padding of 10, the y bound is -0.25 / 2 - 10 / 540.
TEST(TextBuffer, InformationValuesHaveTheirElementTypes) {
  const vq_sptr<zi_pbo> pbo = pboFromParams(with(title("Types"), {{zi_text::kBgPaddingKey(), f64(10)}}));
  ASSERT_TRUE(pbo);
  const vq_sptr<zi_dict> info = pbo->_info();
  ASSERT_TRUE(info);
  const struct {
    const vq_sptr<zi_string>& key;
    vq_type type;
    std::vector<double> values;
  } cases[] = {
      {MediaVideoOriginKey(), vq_type_int32, {0, 0}},
      {MediaVideoDimensionsKey(), vq_type_uint32, {560, 155}},
      {MediaVideoBoundsKey(), vq_type_float64, {-0.5 - 10.0 / 540, -0.125 - 10.0 / 540, 1 + 20.0 / 540, 0.25 + 20.0 / 540}},
      {MediaVideoBitsPerComponentKey(), vq_type_uint32, {8}},
      {MediaVideoBufferFormatKey(), vq_type_uint64, {double(kRGBA8)}},
      {MediaVideoComponentsKey(), vq_type_uint32, {4}},
      {MediaVideoOrientationKey(), vq_type_uint32, {4}},
  };
  for (const auto& c : cases) {
    const vq_sptr<zi_value> v = info->value_as<zi_value>(c.key);
    // Fatal, because the lines below dereference the value; the fatal count check likewise keeps
    // the element loop within range.
    ASSERT_TRUE(v) << c.key->_characters();
    EXPECT_EQ(v->_type(), c.type) << c.key->_characters();
    ASSERT_EQ(v->_count(), c.values.size()) << c.key->_characters();
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_DOUBLE_EQ(v->element_as<double>(i), c.values[i]) << c.key->_characters();
  }
  // The table compares the format as doubles, where 53 bits of precision could hide a difference
  // in the low bits. This reads the 64-bit integer itself.
  uint64_t format = 0;
  info->value_as<zi_value>(MediaVideoBufferFormatKey())->_copy_values(vq_type_uint64, 0, &format, 1);
  EXPECT_EQ(format, kRGBA8);  // exactly, beyond what a double holds
}

// Two dictionaries built separately but with equal contents lead to one buffer object. The first
// _buffer call draws and the second finds the pixels ready, so the counter rises by one for both.
TEST(TextBuffer, EqualDictionariesShareOneBufferAndOneRender) {
  const uint64_t renders = vq_text_renders_run();
  const vq_sptr<zi_pbo> a = pboFromParams(title("Shared"));
  const vq_sptr<zi_pbo> b = pboFromParams(title("Shared"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->_buffer().data, b->_buffer().data);
  EXPECT_EQ(vq_text_renders_run(), renders + 1);
  // Made while a is still held, so a different address really means a different object.
  const vq_sptr<zi_pbo> other = pboFromParams(title("Other"));
  EXPECT_NE(other.get(), a.get());
  // The class is registered: creation by class name finds the same live buffer.
  const vq_sptr<zi_object> by_name = zi_class::create_instance(
      dict({{zi_instance::kClassNameKey(), zi_string::create("zi_pbo_text")},
            {zi_string::create("params"), title("Shared")}}));
  // The cast brings both pointers to the same base type before their addresses are compared.
  EXPECT_EQ(by_name.get(), static_cast<zi_object*>(a.get()));
}

// The race is on _buffer alone: the object exists before the threads start. One of them has to
// cause the render while the others wait for it and get the same pixel address.
TEST(TextBuffer, ThreadsAskingAtOnceShareOneRender) {
  for (int round = 0; round < 5; ++round) {
    // The round number goes in as the kerning, which makes the dictionary differ from round to
    // round. Otherwise a later round could find a finished picture and count no render.
    const vq_sptr<zi_pbo> pbo = pboFromParams(title("Race", {{zi_text::kKerningKey(), f64(round)}}));
    const uint64_t renders = vq_text_renders_run();
    std::atomic<int> ready{0};
    // Sized before the threads start, so that each writes to its own slot without a lock and
    // nothing moves; the joins make the values visible to the checks.
    std::vector<uint8_t*> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        // A spinning barrier: the threads go on together once the last has arrived, which makes
        // their calls overlap far more than thread start-up would.
        while (ready.load() < 4) {
        }
        seen[size_t(t)] = pbo->_buffer().data;
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(vq_text_renders_run(), renders + 1);
    for (uint8_t* data : seen) EXPECT_EQ(data, seen[0]);
    EXPECT_NE(seen[0], nullptr);
  }
}

TEST(TextBuffer, ThreadsMakingEqualDictionariesAtOnceShareOneBufferAndOneRender) {
  for (int round = 0; round < 5; ++round) {
    const uint64_t renders = vq_text_renders_run();
    std::atomic<int> ready{0};
    // Holds the buffers until after the comparison. If one were released early, another could be
    // made at the same address and look shared.
    std::vector<vq_sptr<zi_pbo>> made(4);
    std::vector<uint8_t*> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        // Each thread builds its own dictionary: equal, not the same object.
        const vq_sptr<zi_dict> params = title("Made at once", {{zi_text::kKerningKey(), f64(round)}});
        // Counted in after the dictionary is built, so that the calls to pboFromParams are what
        // collide, not the preparation.
        ++ready;
        while (ready.load() < 4) {
        }
        made[size_t(t)] = pboFromParams(params);
        seen[size_t(t)] = made[size_t(t)] ? made[size_t(t)]->_buffer().data : nullptr;
      });
    }
    for (auto& t : threads) t.join();
    for (size_t t = 0; t < made.size(); ++t) {
      EXPECT_EQ(made[t].get(), made[0].get()) << round;
      EXPECT_EQ(seen[t], seen[0]) << round;
    }
    EXPECT_NE(seen[0], nullptr);
    // One render for four dictionaries: the counter was read before the buffers were made, so a
    // second buffer made and drawn in the race would show here.
    EXPECT_EQ(vq_text_renders_run(), renders + 1) << round;
  }
}

// Threads of this process whose name begins with prefix.
int threads_named(const std::string& prefix) {
  // Linux lists a process's threads under /proc/self/task, with the name of each in its comm file.
  // If the directory can't be opened the count is 0. A thread that ends before its file is read
  // leaves the name empty, which doesn't match a non-empty prefix.
  int n = 0;
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    n += name.rfind(prefix, 0) == 0;
  }
  return n;
}

TEST(TextBuffer, TheFirstRendersOfAProcessStartedAtOnceMakeOneTextPort) {
  // A fresh process, so that the two renders are the first to ask for the port.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Passes only if the child exits with 0 and its stderr matches the pattern. The child leaves
  // through _Exit, which runs no destructors or exit handlers, so the port's thread needs no
  // shutdown.
  EXPECT_EXIT(
      {
        std::atomic<int> ready{0};
        std::vector<vq_sptr<zi_pbo>> made(2);
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
          threads.emplace_back([&, t] {
            // The two texts differ, so they give two buffers and two renders. With equal texts
            // both threads would share one render and the port would be asked for once.
            made[size_t(t)] = pboFromParams(title(t ? "First port B" : "First port A"));
            ++ready;
            while (ready.load() < 2) {
            }
            // This call, made after the barrier, is the one that races to create the port.
            made[size_t(t)]->_buffer();
          });
        }
        for (auto& t : threads) t.join();
        // A thread started from the port's thread carries its name until it
        // names itself, later on a busy machine; a second port keeps it for good.
        const char* const port_name = "vqbase - vq_tex";  // thread names hold 15 bytes
        state_waits::wait_until([&] { return threads_named(port_name) <= 1; });
        const int ports = threads_named(port_name);
        std::fprintf(stderr, "text port threads: %d\n", ports);
        std::_Exit(ports == 1 && made[0]->_buffer().data && made[1]->_buffer().data ? 0 : 1);
      },
      testing::ExitedWithCode(0), "text port threads: 1");
}

// Stands in for pthread_create and fails with EAGAIN, the code it gives when the system lacks the
// resources for another thread. Nothing is started and the thread handle stays unwritten.
int refuse_every_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(TextBuffer, WithoutThreadsATitleHasNoCompletionAndTheNextOneTriesAgain) {
  // A fresh process: the text port is made by the first render.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The refusal has to be in place before the first title, since an existing port would need no
  // new thread. That title then has no event, and its _buffer call must not wait for a drawing
  // that can't happen. Once thread creation is restored, a new title has an event and adds one
  // render, so the failure is not remembered. The stderr pattern checks that the refusal was
  // reported.
  EXPECT_EXIT(
      {
        vq_thread_set_create_function(&refuse_every_thread);
        const vq_sptr<zi_pbo> first = pboFromParams(title("No thread"));
        const bool no_completion = first && !first->_event();
        first->_buffer();  // returns at once
        vq_thread_set_create_function(nullptr);
        const uint64_t renders = vq_text_renders_run();
        const vq_sptr<zi_pbo> next = pboFromParams(title("Thread again"));
        const bool completion = next && next->_event();
        next->_buffer();
        std::_Exit(no_completion && completion && vq_text_renders_run() == renders + 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "error: command port: no thread could be started");
}

TEST(TextRender, NothingToDrawLeavesEveryByteZero) {
  // The memory starts zeroed: where nothing is painted the picture is transparent.
  const struct {
    const char* name;
    vq_sptr<zi_dict> params;
  } cases[] = {
      {"empty text", title("")},
      {"only spaces and line breaks", title("   \n \n")},
      {"clear fill", title("Clear", {{zi_text::kFillColorKey(), rgba(1, 1, 1, 0)}})},
      {"clear background", title("", {{zi_text::kBgActiveKey(), i32(1)}, {zi_text::kBgColorKey(), rgba(1, 1, 1, 0)}})},
  };
  // In premultiplied colour a clear white is four zero bytes; stored unmultiplied it would leave
  // 255 in the colour channels and fail the count. The whole of each row is counted, including
  // bytes past the last pixel if there were any.
  for (const auto& c : cases) {
    vq_sptr<zi_pbo> keep;
    const picture p = render(c.params, &keep);
    ASSERT_NE(p.b.data, nullptr) << c.name;
    const uint64_t bytes = uint64_t(p.b.height) * p.b.row_bytes;
    EXPECT_EQ(std::count(p.b.data, p.b.data + bytes, 0), int64_t(bytes)) << c.name;
  }
}

TEST(TextRender, TransparentOutsideTheGlyphsInPremultipliedRgba) {
  vq_sptr<zi_pbo> keep;
  const picture p = render(title("Hamburgefonstiv", {{zi_text::kFillColorKey(), rgba(1, 0, 0, 1)}}), &keep);
  ASSERT_NE(p.b.data, nullptr);
  EXPECT_EQ(p.b.format, kRGBA8);
  // Rows follow each other without gaps: 540 pixels take 2160 bytes.
  EXPECT_EQ(p.b.row_bytes, 4u * p.b.width);
  uint64_t covered = 0, bad = 0;
  // Smoothed edges are checked as well: a red pixel half covered is stored as about (128, 0, 0,
  // 128), so red equals alpha at any coverage. Bad pixels are summed and checked once rather than
  // reported one by one.
  p.each([&](uint32_t, uint32_t, rgba_px px) {
    if (px.a == 0) {
      bad += px.r || px.g || px.b;  // fully transparent means all channels 0
    } else {
      ++covered;
      bad += px.r != px.a || px.g || px.b;  // premultiplied pure red
    }
  });
  EXPECT_EQ(bad, 0u);
  // Keeps a blank picture from passing, since it would have no bad pixels either.
  EXPECT_GT(covered, 500u);
}

TEST(TextRender, RowsAreStoredBottomUp) {
  // One line at the top of a tall box: in memory its pixels are in the last rows.
  vq_sptr<zi_pbo> keep;
  const picture p = render(title("Top", {{zi_text::kTextBoxKey(), f64x2(0.5, 1)}}), &keep);
  ASSERT_NE(p.b.data, nullptr);
  uint64_t top_half = 0, bottom_half = 0;
  // The box of 0.5 x 1 is 540 rows high, so the halves meet at row 270. The conditional picks the
  // counter that is added to.
  p.each([&](uint32_t, uint32_t y, rgba_px px) { (y < p.b.height / 2 ? top_half : bottom_half) += px.a != 0; });
  EXPECT_GT(top_half, 100u);
  EXPECT_EQ(bottom_half, 0u);
}

TEST(TextRender, BackgroundCoversTheWholeBufferWithPadding) {
  vq_sptr<zi_pbo> keep;
  const picture p = render(title("Bg", {{zi_text::kBgActiveKey(), i32(1)},
                                        {zi_text::kBgColorKey(), rgba(0, 0, 1, 0.5)},
                                        {zi_text::kBgPaddingKey(), f64(12)}}),
                           &keep);
  ASSERT_NE(p.b.data, nullptr);
  EXPECT_EQ(p.b.width, 540u + 24);
  // Two opposite corners and a point near the lower left edge. With 12 pixels of padding round the
  // box these lie in the margin, so they show the background reaching past the text box itself.
  for (auto [x, y] : {std::pair{0u, 0u}, {p.b.width - 1, p.b.height - 1}, {5u, p.b.height - 3}}) {
    const rgba_px px = p.at(x, y);
    EXPECT_EQ(px.r, 0);
    EXPECT_EQ(px.g, 0);
    // Blue at half opacity is stored premultiplied: 0.5 * 255 = 127.5 in both blue and alpha, with
    // a tolerance of one for rounding.
    EXPECT_NEAR(px.b, 128, 1);
    EXPECT_NEAR(px.a, 128, 1);
  }
}

TEST(TextRender, FillAndOutlineFollowTheOutlineWidthSign) {
  // Fill red, outline blue: outline only has no red, fill only no blue, both have both.
  const struct {
    int32_t fill_active, outline_active;
    bool red, blue;
  } cases[] = {{1, 0, true, false}, {0, 1, false, true}, {1, 1, true, true}, {0, 0, true, false}};
  // The last case has neither part active and still expects red: the glyphs are then filled as if
  // the fill were on.
  for (const auto& c : cases) {
    vq_sptr<zi_pbo> keep;
    const picture p = render(title("Outline", {{zi_text::kFillColorKey(), rgba(1, 0, 0, 1)},
                                               {zi_text::kStrokeColorKey(), rgba(0, 0, 1, 1)},
                                               {zi_text::kStrokeSizeKey(), f64(6)},
                                               {zi_text::kFillActiveKey(), i32(c.fill_active)},
                                               {zi_text::kStrokeActiveKey(), i32(c.outline_active)}}),
                             &keep);
    // A premultiplied channel above 200 needs both a strong colour and a high alpha, so smoothed
    // edges and mixed borders between fill and outline mostly drop out.
    const uint64_t red = p.count([](rgba_px px) { return px.r > 200; });
    const uint64_t blue = p.count([](rgba_px px) { return px.b > 200; });
    EXPECT_EQ(red > 100, c.red) << c.fill_active << c.outline_active << " red " << red;
    EXPECT_EQ(blue > 100, c.blue) << c.fill_active << c.outline_active << " blue " << blue;
  }
}

TEST(TextRender, ShadowFallsBelowAndRightOfTheGlyphs) {
  // The mean position of the matching pixels. Without a match it divides zero by zero, and the
  // resulting NaN fails the comparisons below.
  auto centroid = [](const picture& p, bool (*pred)(rgba_px)) {
    double sx = 0, sy = 0, n = 0;
    p.each([&](uint32_t x, uint32_t y, rgba_px px) {
      if (pred(px)) sx += x, sy += y, ++n;
    });
    return std::pair{sx / n, sy / n};
  };
  vq_sptr<zi_pbo> keep_plain, keep_shadow;
  const auto base = title("Shadow", {{zi_text::kFillColorKey(), rgba(1, 0, 0, 1)},
                                     {zi_text::kShadowColorKey(), rgba(0, 0, 1, 1)},
                                     {zi_text::kShadowOffsetKey(), f64x2(8, 6)},
                                     {zi_text::kShadowBlurKey(), f64(4)}});
  // The glyph position comes from a picture without the shadow. The shadow's colour, offset and
  // blur are already set there, which also shows that they draw nothing until the shadow is made
  // active.
  const picture glyphs = render(base, &keep_plain);
  const picture shadowed = render(with(base, {{zi_text::kShadowActiveKey(), i32(1)}}), &keep_shadow);
  auto is_red = [](rgba_px px) { return px.r > 128; };
  // The upper limit on red leaves out edge pixels where a glyph blends with the shadow beneath it.
  auto is_blue = [](rgba_px px) { return px.b > 64 && px.r < 32; };
  EXPECT_EQ(glyphs.count(is_blue), 0u);
  ASSERT_GT(shadowed.count(is_blue), 100u);
  const auto [gx, gy] = centroid(glyphs, is_red);
  const auto [sx, sy] = centroid(shadowed, is_blue);
  // A positive offset moves right and down in the upright picture. The glyphs hide part of the
  // shadow, which shifts the centre of the visible rest, hence the tolerance of 3 pixels.
  EXPECT_NEAR(sx - gx, 8, 3);
  EXPECT_NEAR(sy - gy, 6, 3);
}

TEST(TextRender, OnlyShadowActiveOneDrawsAShadow) {
  vq_sptr<zi_pbo> keep_none, keep_two;
  const auto base = title("NoShadow", {{zi_text::kShadowColorKey(), rgba(0, 0, 1, 1)},
                                       {zi_text::kShadowOffsetKey(), f64x2(5, 5)}});
  const picture none = render(base, &keep_none);
  const picture two = render(with(base, {{zi_text::kShadowActiveKey(), i32(2)}}), &keep_two);
  // Checked first and fatally, because the comparison below reads this many bytes from both
  // buffers.
  ASSERT_EQ(none.b.height * none.b.row_bytes, two.b.height * two.b.row_bytes);
  EXPECT_EQ(std::memcmp(none.b.data, two.b.data, none.b.height * none.b.row_bytes), 0);
}

// Drawing alpha 0.5 over itself gives 0.5 + 0.5 * (1 - 0.5) = 0.75, or about 191 of 255, against
// 128 for one draw. The shadow is clear and adds nothing of its own, so the largest alpha tells
// the number of draws. In the style case the title itself activates neither part, and the doubled
// glyphs under the style are enough to raise the maximum.
TEST(TextRender, FillWithOutlineAndShadowDrawsTheGlyphsTwice) {
  // Half-transparent glyphs over an invisible shadow: one draw gives alpha 0.5,
  // two give 0.75.
  const auto base = title("Twice", {{zi_text::kFillColorKey(), rgba(1, 1, 1, 0.5)},
                                    {zi_text::kShadowActiveKey(), i32(1)},
                                    {zi_text::kShadowColorKey(), rgba(0, 0, 0, 0)}});
  const vq_sptr<zi_dict> both_in_a_style =
      dict({{zi_text::kStyleRangeKey(), range(0, 1)}, {zi_text::kStrokeActiveKey(), i32(1)}, {zi_text::kFillActiveKey(), i32(1)}});
  const struct {
    const char* name;
    vq_sptr<zi_dict> params;
    int alpha;
  } cases[] = {
      {"fill only", with(base, {{zi_text::kFillActiveKey(), i32(1)}}), 128},
      {"fill and outline", with(base, {{zi_text::kFillActiveKey(), i32(1)}, {zi_text::kStrokeActiveKey(), i32(1)}}), 191},
      {"a style with both", with(base, {{zi_text::kStylesKey(), styles({both_in_a_style})}}), 191},
  };
  for (const auto& c : cases) {
    vq_sptr<zi_pbo> keep;
    EXPECT_NEAR(render(c.params, &keep).max_alpha(), c.alpha, 2) << c.name;
  }
}

TEST(TextRender, LinesThatDoNotFitTheBoxAreLeftOut) {
  vq_sptr<zi_pbo> keep_one, keep_two;
  // 0.2 text units = 108 pixels: room for one line of 60-point text, not two.
  const picture one = render(title("Fits", {{zi_text::kTextBoxKey(), f64x2(1, 0.2)}}), &keep_one);
  const picture two = render(title("Fits\nDropped", {{zi_text::kTextBoxKey(), f64x2(1, 0.2)}}), &keep_two);
  EXPECT_EQ(one.count(opaque_enough), two.count(opaque_enough));
}

// The rectangle the glyphs cover, in upright picture coordinates.
struct extent {
  // The start values are inverted so that the first covered pixel sets both ends. Ends are pixel
  // indexes: columns 10 to 19 give a width of 9. With nothing covered the width is hugely
  // negative.
  double left = 1e9, right = -1, top = 1e9, bottom = -1;
  double width() const { return right - left; }
  double centre() const { return (left + right) / 2; }
};

extent covered(const vq_sptr<zi_dict>& params) {
  vq_sptr<zi_pbo> keep;
  const picture p = render(params, &keep);
  extent e;
  p.each([&](uint32_t x, uint32_t y, rgba_px px) {
    // Faint edge pixels, below a quarter of full alpha, are ignored so that smoothing does not
    // widen the extent.
    if (px.a < 64) return;
    e.left = std::min(e.left, double(x)), e.right = std::max(e.right, double(x));
    e.top = std::min(e.top, double(y)), e.bottom = std::max(e.bottom, double(y));
  });
  return e;
}

TEST(TextLayout, AlignmentPlacesTheLineInTheBox) {
  // The box is 540 pixels wide.
  const struct {
    // Alignment 2 centres the line, 1 sets it right, and 0 and 4 set it left. The side cases allow
    // a wide range for the centre, 420 to 540 or 0 to 120, because it depends on the line's width;
    // the edge checks after the loop are the tight ones.
    int32_t alignment;
    double centre, tolerance;
  } cases[] = {{2, 270, 3}, {1, 540 - 60, 60}, {0, 60, 60}, {4, 60, 60}};
  const double line_width = covered(title("Aligned")).width();
  for (const auto& c : cases) {
    const extent e = covered(title("Aligned", {{zi_text::kAlignmentKey(), i32(c.alignment)}}));
    // Alignment may move the line but not stretch it.
    EXPECT_NEAR(e.width(), line_width, 1) << c.alignment;
    EXPECT_NEAR(e.centre(), c.centre, c.tolerance) << c.alignment;
  }
  EXPECT_LT(covered(title("Aligned", {{zi_text::kAlignmentKey(), i32(0)}})).left, 10);
  EXPECT_GT(covered(title("Aligned", {{zi_text::kAlignmentKey(), i32(1)}})).right, 530);
}

TEST(TextLayout, KerningAndSpacingMoveTheGlyphs) {
  // A box of 540 x 540 pixels leaves room for the extra lines and spacing; in the default box of
  // 135 rows the later lines would be left out.
  const auto tall = [](const char* text, std::initializer_list<vq_dict_entry> extra) {
    return covered(with(title(text, {{zi_text::kTextBoxKey(), f64x2(1, 1)}}), extra));
  };
  // Eight characters: seven gaps of extra space.
  EXPECT_NEAR(tall("abcdefgh", {{zi_text::kKerningKey(), f64(10)}}).width() - tall("abcdefgh", {}).width(), 70, 6);
  // Paragraph spacing goes after each paragraph.
  EXPECT_NEAR(tall("A\nB", {{zi_text::kParaSpacingKey(), f64(30)}}).bottom - tall("A\nB", {}).bottom, 30, 2);
  // Line spacing goes between the wrapped lines of a paragraph, not between paragraphs.
  const char* wrapped = "WWWWWW WWWWWW WWWWWW";  // three lines
  // Three wrapped lines have two gaps of 20, so the last one moves down by 40. The first line
  // stays where it is, which is why comparing the bottoms is enough.
  EXPECT_NEAR(tall(wrapped, {{zi_text::kLineSpacingKey(), f64(20)}}).bottom - tall(wrapped, {}).bottom, 40, 2);
  EXPECT_NEAR(tall("A\nB", {{zi_text::kLineSpacingKey(), f64(20)}}).bottom, tall("A\nB", {}).bottom, 1);
}

TEST(TextLayout, LongLinesWrapAtWordsInsideTheBox) {
  // A one-line title serves as the yardstick for the height of a row of glyphs.
  const extent one = covered(with(title("Short"), {{zi_text::kTextBoxKey(), f64x2(1, 1)}}));
  const extent wrapped = covered(with(title("Several words that cannot share one line"),
                                      {{zi_text::kTextBoxKey(), f64x2(1, 1)}}));
  EXPECT_LE(wrapped.right, 540);
  EXPECT_GT(wrapped.bottom - wrapped.top, 2.5 * (one.bottom - one.top));
}

// Layouts of recent texts are reused: only for the same text, attributes and width.
TEST(TextLayout, AnotherWidthOrFontSizeLaysTheSameTextOutAnew) {
  const char* text = "Several words on a line";
  // Widths are in text units: 3 makes a box of 1620 pixels and 1 a box of 540.
  const auto in_box = [&](double width, double size) {
    return with(title(text), {{zi_text::kTextBoxKey(), f64x2(width, 1)}, {zi_text::kFontSizeKey(), f64(size)}});
  };
  // Copies the pixels out, because the buffer is released when keep goes out of scope.
  const auto bytes = [](const vq_sptr<zi_dict>& params) {
    vq_sptr<zi_pbo> keep;
    const picture p = render(params, &keep);
    return std::vector<uint8_t>(p.b.data, p.b.data + p.b.row_bytes * p.b.height);
  };
  const extent wide = covered(in_box(3, 60));
  const extent narrow = covered(in_box(1, 60));
  EXPECT_GT(narrow.bottom - narrow.top, 2 * (wide.bottom - wide.top));
  // Half the font size halves the line's width. A layout reused from the 60-point title would keep
  // the full width.
  EXPECT_NEAR(covered(in_box(3, 30)).width(), wide.width() / 2, 4);
  // Painted again from a kept layout, a title has the same bytes.
  const std::vector<uint8_t> first = bytes(in_box(3, 60));
  // Lays out the same text at another size between the two paintings, so that picking the wrong
  // kept layout would change the bytes.
  covered(in_box(3, 30));
  EXPECT_TRUE(bytes(in_box(3, 60)) == first);
}

TEST(TextBuffer, DroppingTheBufferDuringItsRenderIsSafe) {
  std::vector<vq_sptr<zi_event>> pending;
  for (int i = 0; i < 8; ++i) {
    // The blur differs from pass to pass, so the eight titles don't share a buffer.
    vq_sptr<zi_pbo> pbo = pboFromParams(
        title("Dropped while drawing", {{zi_text::kShadowActiveKey(), i32(1)}, {zi_text::kShadowBlurKey(), f64(20 + i)}}));
    ASSERT_TRUE(pbo);
    // The event is held separately from the buffer and is the one thing left to wait on after the
    // reset.
    pending.push_back(pbo->_event());
    pbo.reset();  // the render still runs, into memory it holds itself
  }
  // Waits for the drawings to finish, so that none is still running when the next test reads the
  // render counter.
  for (const auto& e : pending) vq_event_wait(e.get());
}

TEST(TextBuffer, EmptyBoxesHaveNoInformationAndNoPixels) {
  const uint64_t renders = vq_text_renders_run();
  // An empty dictionary, a text without a box and a null dictionary all come to a size of zero. A
  // buffer object is still returned, so callers test its information or data rather than the
  // pointer.
  for (const vq_sptr<zi_dict>& params : {dict({}), plain_text("no box"), vq_sptr<zi_dict>()}) {
    const vq_sptr<zi_pbo> pbo = pboFromParams(params);
    ASSERT_TRUE(pbo);
    EXPECT_FALSE(pbo->_info());
    EXPECT_FALSE(pbo->_event());
    EXPECT_EQ(pbo->_buffer().data, nullptr);
  }
  EXPECT_EQ(vq_text_renders_run(), renders);
}

// Sizes far out of range, infinite or NaN must not turn into huge allocations. An empty buffer
// passes as well; what counts is the upper limit.
TEST(TextBuffer, HostileDictionariesGiveSmallOrEmptyBuffers) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    vq_sptr<zi_dict> params;
  } cases[] = {
      {"huge box", title("x", {{zi_text::kTextBoxKey(), f64x2(1e12, 1e12)}})},
      {"huge project", title("x", {{zi_text::kTextInfoKey(), project(1e9, 1e15)}})},
      {"infinite box", title("x", {{zi_text::kTextBoxKey(), f64x2(inf, 0.1)}})},
      {"one long side", title("x", {{zi_text::kTextBoxKey(), f64x2(1e6, 0.01)}})},
      {"negative sizes", title("x", {{zi_text::kTextBoxKey(), f64x2(-1, -1)}, {zi_text::kFontSizeKey(), f64(-20)}})},
      {"negative project", title("x", {{zi_text::kTextInfoKey(), project(-1920, -1080)}})},
      {"not a number", title("x", {{zi_text::kTextBoxKey(), f64x2(nan, nan)}, {zi_text::kBgPaddingKey(), f64(nan)}})},
      {"empty text", title("")},
      {"unknown font", title("Unknown", {{zi_text::kFontNameKey(), str("Nope")}, {zi_text::kFontWeightKey(), str("Bold")}})},
      {"huge font and spacing", title("x\ny", {{zi_text::kFontSizeKey(), f64(1e30)},
                                               {zi_text::kKerningKey(), f64(-1e30)},
                                               {zi_text::kLineSpacingKey(), f64(nan)},
                                               {zi_text::kParaSpacingKey(), f64(1e300)}})},
      {"wild shadow", title("x", {{zi_text::kShadowActiveKey(), i32(1)},
                                  {zi_text::kShadowBlurKey(), f64(1e12)},
                                  {zi_text::kShadowOffsetKey(), f64x2(-inf, nan)},
                                  {zi_text::kStrokeActiveKey(), i32(1)},
                                  {zi_text::kStrokeSizeKey(), f64(1e9)}})},
      {"negative padding", title("x", {{zi_text::kBgPaddingKey(), f64(-1e6)}})},
  };
  // Keeps messages about such input out of the test output until the capture is ended after the
  // loop.
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    const vq_sptr<zi_pbo> pbo = pboFromParams(c.params);
    ASSERT_TRUE(pbo) << c.name;
    const vq_pixbuf b = pbo->_buffer();
    // The limit per side is not enough alone: 16384 x 16384 pixels of four bytes would take 2^30
    // bytes. The total is held to 2^28, which is 8192 x 8192 pixels, while a long thin box such as
    // 1e6 x 0.01 units is a case for the side limit.
    EXPECT_LE(b.width, 16384u) << c.name;
    EXPECT_LE(b.height, 16384u) << c.name;
    EXPECT_LE(uint64_t(b.height) * b.row_bytes, uint64_t(1) << 28) << c.name;
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
