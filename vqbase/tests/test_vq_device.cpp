#include <dirent.h>
#include <link.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gpu_fixtures.h"
#include "vqbase/vq_dict_builder.h"

namespace {

std::string text(const vq_sptr<zi_dict>& info, const vq_sptr<zi_string>& key) {
  vq_sptr<zi_string> s = info->value_as<zi_string>(key);
  return s ? s->_characters() : "(null)";
}
template <class T>
T number(const vq_sptr<zi_dict>& info, const vq_sptr<zi_string>& key) {
  vq_sptr<zi_value> v = info->value_as<zi_value>(key);
  return v ? v->element_as<T>(0) : T(-1);
}

std::string cpu_vendor() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);)
    if (line.rfind("vendor_id", 0) == 0) return line.substr(line.find(':') + 2);
  return "";
}

// The shared objects the process has loaded.
int loaded_objects() {
  int count = 0;
  dl_iterate_phdr([](dl_phdr_info*, size_t, void* n) { return ++*static_cast<int*>(n), 0; }, &count);
  return count;
}

std::set<std::string> thread_names() {
  std::set<std::string> names;
  DIR* tasks = opendir("/proc/self/task");
  while (dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  closedir(tasks);
  return names;
}

TEST(Device, SoftwareRendererIsTheDefaultDeviceWithTheCpuOpenCL) {
  const vq_sptr<zi_array> list = vq_device_list();
  ASSERT_TRUE(list);
  ASSERT_GE(list->_count(), 1u);
  for (uint64_t i = 0; i < list->_count(); ++i) {
    const vq_sptr<zi_dict> info = vq_query<zi_device>(list->_element(i))->_info();
    EXPECT_EQ(number<uint64_t>(info, vq_device_number_key()), i);  // dense numbers
    EXPECT_EQ(number<int32_t>(info, vq_device_mask_key()), i == 0 ? 1 : 0);
  }
  const vq_sptr<zi_device> first = vq_query<zi_device>(list->_element(0));
  const vq_sptr<zi_dict> info = first->_info();
  EXPECT_NE(text(info, vq_device_opengl_name_key()).find("llvmpipe"), std::string::npos);
  EXPECT_NE(text(info, vq_device_opengl_vendor_key()), "(null)");
  EXPECT_EQ(number<int32_t>(info, vq_device_gpu_key()), 0);
  EXPECT_NE(number<uint64_t>(info, vq_device_opengl_id_key()), 0u);
  EXPECT_NE(number<uint64_t>(info, vq_device_opencl_id_key()), 0u);
  // PoCL's CPU device: named after its driver and the processor, vendor the processor's.
  const std::string cl_name = text(info, vq_device_opencl_name_key());
  EXPECT_TRUE(cl_name.rfind("pthread", 0) == 0 || cl_name.rfind("cpu", 0) == 0) << cl_name;
  EXPECT_EQ(text(info, vq_device_opencl_vendor_key()), cpu_vendor());

  // The same index names the same live device.
  EXPECT_EQ(vq_query<zi_device>(zi_class::create_instance(vq_dict_of(
                {{zi_instance::kClassNameKey(), zi_string::create("_zi_device")},
                 {zi_string::create("index"), vq_value_of<int32_t>({0})}}))),
            first);
}

TEST(Device, SelectionByMaskAndKind) {
  const vq_sptr<zi_device> first = vq_query<zi_device>(vq_device_list()->_element(0));
  EXPECT_EQ(zi_device::device_from_mask(0), first);
  EXPECT_EQ(zi_device::device_from_mask(1), first);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(zi_device::device_from_mask(3));  // no device drives both displays
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No device matching kMaskKey\n");
  // Only a software renderer here: it is still the default, so images render.
  EXPECT_EQ(zi_device::device_default(2), first);
  for (uint32_t kind : {0u, 1u, 3u, 4u}) EXPECT_FALSE(zi_device::device_default(kind));
}

// Enumeration happens once per process: each case below runs in a fresh child.
class DeviceChild : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DeviceChild, NoOpenCLWithoutAnIcd) {
  EXPECT_EXIT(
      {
        char folder[] = "/tmp/vq_no_icd_XXXXXX";
        setenv("OCL_ICD_VENDORS", mkdtemp(folder), 1);
        const vq_sptr<zi_dict> info = gpu_fixtures::device()->_info();
        const bool none = number<uint64_t>(info, vq_device_opencl_id_key()) == 0 &&
                          !info->_value_for_key(vq_device_opencl_name_key()) &&
                          !info->_value_for_key(vq_device_opencl_vendor_key());
        rmdir(folder);
        exit(none ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(DeviceChild, OpenCLLoadsOnlyWhenTheInformationIsAskedFor) {
  EXPECT_EXIT(
      {
        // Choosing devices reads their GL part only.
        const vq_sptr<zi_device> device = zi_device::device_default(2);
        if (!device || zi_device::device_from_mask(1) != device) exit(2);
        const int before = loaded_objects();
        const vq_sptr<zi_dict> info = device->_info();
        const bool loaded = loaded_objects() > before && number<uint64_t>(info, vq_device_opencl_id_key()) != 0;
        exit(loaded && device->_info() == info ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(DeviceChild, WithoutTheDevicePlatformOneSurfacelessDevice) {
  EXPECT_EXIT(
      {
        if (vq_device_skip_device_platform() != 0) exit(2);
        const vq_sptr<zi_array> list = vq_device_list();
        if (vq_device_skip_device_platform() != 22) exit(3);
        const vq_sptr<zi_dict> info = vq_query<zi_device>(list->_element(0))->_info();
        exit(list->_count() == 1 && text(info, vq_device_opengl_name_key()).find("llvmpipe") != std::string::npos &&
                     number<int32_t>(info, vq_device_gpu_key()) == 0
                 ? 0
                 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Leaving the process while a port thread is inside the driver: the driver's
// exit handlers stop its threads, so closing the ports waits for the drawing
// to end, and what is queued behind it never starts.
TEST_F(DeviceChild, ClosingThePortsWaitsForTheDrawingAndDropsTheRest) {
  EXPECT_EXIT(
      {
        std::atomic<bool> drawing = false;
        std::atomic<bool> drawn = false;
        gpu_fixtures::start_on_draw([&] {
          GLuint texture = 0, framebuffer = 0;
          glGenTextures(1, &texture);
          glBindTexture(GL_TEXTURE_2D, texture);
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
          glGenFramebuffers(1, &framebuffer);
          glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
          glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
          std::vector<uint8_t> pixels(1024 * 1024 * 4);
          drawing = true;
          const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
          for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            glClearColor(float(i % 7) / 7, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glReadPixels(0, 0, 1024, 1024, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
          }
          drawn = true;
        });
        gpu_fixtures::start_on_draw([] { _exit(3); });  // queued behind: never runs
        while (!drawing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        vq_device_ports_close();
        if (!drawn) _exit(4);
        gpu_fixtures::on_draw([] { _exit(5); });  // posted after: dropped, its event completes
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// A program that returns from main while a port is drawing, without closing
// the ports: leaving waits for the drawing to end, as the GL loader's clean-up
// (a library destructor) would otherwise take the driver away under a call it
// resolves late.
std::atomic<bool> g_drawing{false};
std::atomic<bool> g_leaving{false};

TEST_F(DeviceChild, LeavingMainWhileAPortDrawsWaitsForTheDrawing) {
  EXPECT_EXIT(
      {
        gpu_fixtures::on_draw([] {});
        atexit([] { g_leaving = true; });  // runs first: registered last
        gpu_fixtures::start_on_draw([] {
          g_drawing = true;
          while (!g_leaving) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          // Longer than the rest of the exit takes, leak check included; well
          // within the longest wait for a running command.
          std::this_thread::sleep_for(std::chrono::seconds(1));
          // Calls this process has not made yet: the loader resolves them now.
          GLuint query = 0;
          glGenQueries(1, &query);
          glDeleteQueries(1, &query);
          if (glGetError() != GL_NO_ERROR) _exit(6);
          fputs("the drawing ended\n", stderr);
        });
        // Commands not yet started when the ports close are dropped.
        while (!g_drawing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        exit(0);
      },
      testing::ExitedWithCode(0), "the drawing ended");
}

TEST(DevicePort, OnePortPerDeviceAndKindWithItsContextAndNamedThread) {
  const vq_sptr<zi_device> device = gpu_fixtures::device();
  zi_device_port* seen[2] = {};
  std::thread a([&] { seen[0] = vq_device_port(device.get(), kVqDeviceDraw); });
  std::thread b([&] { seen[1] = vq_device_port(device.get(), kVqDeviceDraw); });
  a.join();
  b.join();
  ASSERT_TRUE(seen[0]);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(std::string(seen[0]->_port()->_name()->_characters()), "Device 0 - DRAW");
  vq_device_port(device.get(), kVqDeviceDelete);

  GLint framebuffer = 0;
  std::string version;
  EGLContext current = EGL_NO_CONTEXT;
  gpu_fixtures::on_draw([&] {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    current = eglGetCurrentContext();
  });
  EXPECT_NE(framebuffer, 0);
  EXPECT_NE(version.find("Core Profile"), std::string::npos) << version;
  EXPECT_EQ(current, seen[0]->_glcontext()->_context());

  gpu_fixtures::on_port(device.get(), kVqDeviceDelete, [] {});
  const std::set<std::string> names = thread_names();
  EXPECT_TRUE(names.count("Device 0 - DRAW"));
  EXPECT_TRUE(names.count("Device 0 - DELE"));  // cut to 15 bytes
}

TEST(GlContext, WrapperOfACallersContextLeavesItAlive) {
  EXPECT_FALSE(vq_glcontext_create(nullptr, nullptr));
  const vq_sptr<zi_device> device = gpu_fixtures::device();
  vq_sptr<zi_glcontext> made = device->_create_context();
  ASSERT_TRUE(made);
  void* display = made->_display();
  vq_sptr<zi_glcontext> wrapper = vq_glcontext_create(made->_context(), display);
  EXPECT_EQ(wrapper->_context(), made->_context());
  wrapper.reset();  // not the maker: the context stays
  eglBindAPI(EGL_OPENGL_API);
  EXPECT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, made->_context()));
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace
