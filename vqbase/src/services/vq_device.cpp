// GPU devices over EGL: enumeration of the renderers, the device objects and
// their information dictionaries, GL context wrappers and OpenCL contexts (made
// when a device's full information is first asked for).
#include "vqbase/vq_device.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vq_dict_fields.h"
#include "vq_opencl_library.h"
#include "vqbase/vq_dict_builder.h"

const vq_sptr<zi_string>& vq_device_gpu_key() { VQ_KEY_STRING("gpu"); }
const vq_sptr<zi_string>& vq_device_mask_key() { VQ_KEY_STRING("mask"); }
const vq_sptr<zi_string>& vq_device_number_key() { VQ_KEY_STRING("number"); }
const vq_sptr<zi_string>& vq_device_opencl_id_key() { VQ_KEY_STRING("opencl.id"); }
const vq_sptr<zi_string>& vq_device_opencl_name_key() { VQ_KEY_STRING("opencl.name"); }
const vq_sptr<zi_string>& vq_device_opencl_vendor_key() { VQ_KEY_STRING("opencl.vendor"); }
const vq_sptr<zi_string>& vq_device_opengl_id_key() { VQ_KEY_STRING("opengl.id"); }
const vq_sptr<zi_string>& vq_device_opengl_name_key() { VQ_KEY_STRING("opengl.name"); }
const vq_sptr<zi_string>& vq_device_opengl_vendor_key() { VQ_KEY_STRING("opengl.vendor"); }

namespace {

const vq_sptr<zi_string>& kDeviceClass() { VQ_KEY_STRING("_zi_device"); }
const vq_sptr<zi_string>& kIndexKey() { VQ_KEY_STRING("index"); }

constexpr uint32_t kRGBAFloat128Bit = 0x08000000;

// One renderer: a display with the shared context every device context shares with.
struct renderer {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = EGL_NO_CONFIG_KHR;
  EGLContext shared = EGL_NO_CONTEXT;
  uint32_t id = 0;
  uint32_t accelerated = 0;
  uint32_t color_modes = 0;
  int32_t major = 0;
};

pthread_mutex_t g_enumeration = PTHREAD_MUTEX_INITIALIZER;
std::atomic<zi_array*> g_devices{nullptr};  // published complete; replaced only while enumerating
std::vector<renderer>* g_renderers = nullptr;
bool g_enumerated = false;
EGLDisplay g_handed_display = EGL_NO_DISPLAY;
EGLContext g_handed_share_context = EGL_NO_CONTEXT;
bool g_skip_device_platform = false;

uint32_t fnv1a(const std::string& text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

bool has_word(const char* list, const char* word) {
  if (!list) return false;
  const size_t n = strlen(word);
  for (const char* p = strstr(list, word); p; p = strstr(p + 1, word))
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

EGLContext create_context(EGLDisplay display, EGLConfig config, EGLContext share) {
  static const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  eglBindAPI(EGL_OPENGL_API);
  return eglCreateContext(display, config, share, attributes);
}

EGLConfig choose_config(EGLDisplay display) {
  if (has_word(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) return EGL_NO_CONFIG_KHR;
  static const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = EGL_NO_CONFIG_KHR;
  EGLint n = 0;
  eglChooseConfig(display, attributes, &config, 1, &n);
  return n > 0 ? config : EGL_NO_CONFIG_KHR;
}

// The calling thread's current context, put back on destruction.
class current_context_saver {
 public:
  current_context_saver()
      : display_(eglGetCurrentDisplay()),
        draw_(eglGetCurrentSurface(EGL_DRAW)),
        read_(eglGetCurrentSurface(EGL_READ)),
        context_(eglGetCurrentContext()),
        api_(eglQueryAPI()) {}
  ~current_context_saver() {
    if (display_ != EGL_NO_DISPLAY) {
      eglBindAPI(api_);
      eglMakeCurrent(display_, draw_, read_, context_);
    }
  }
  // Releases a context this thread made current when nothing was current before.
  void release(EGLDisplay display) {
    if (display_ == EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }

 private:
  EGLDisplay display_;
  EGLSurface draw_, read_;
  EGLContext context_;
  EGLenum api_;
};

// Adds the renderer of an initialised display; identity names it stably across runs.
void add_renderer(std::vector<renderer>& out, EGLDisplay display, std::string identity, int software,
                  EGLContext share = EGL_NO_CONTEXT) {
  renderer r;
  r.display = display;
  r.config = choose_config(display);
  r.shared = create_context(display, r.config, share);
  if (r.shared == EGL_NO_CONTEXT) {
    if (out.empty()) vq_message("failed to create shared rendering context\n");
    out.push_back(r);  // listed, then refused by the device for want of a context
    return;
  }
  current_context_saver saved;
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, r.shared)) {
    glGetIntegerv(GL_MAJOR_VERSION, &r.major);
    // Floating-point colour buffers are core from GL 3.0 on.
    if (r.major >= 3) r.color_modes |= kRGBAFloat128Bit;
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    identity += name ? name : "";
    if (software < 0) {
      const std::string n = name ? name : "";
      software = n.find("llvmpipe") != n.npos || n.find("softpipe") != n.npos || n.find("swrast") != n.npos;
    }
    saved.release(display);
  }
  r.accelerated = software ? 0 : 1;
  r.id = fnv1a(identity);
  out.push_back(r);
}

EGLDisplay initialised(EGLDisplay display) {
  if (display == EGL_NO_DISPLAY) return display;
  EGLint major = 0, minor = 0;
  return eglInitialize(display, &major, &minor) ? display : EGL_NO_DISPLAY;
}

std::vector<renderer> query_renderers() {
  std::vector<renderer> out;
  if (g_handed_display != EGL_NO_DISPLAY) {
    if (initialised(g_handed_display) != EGL_NO_DISPLAY) add_renderer(out, g_handed_display, "handed:", -1, g_handed_share_context);
    return out;
  }
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!g_skip_device_platform && has_word(client, "EGL_EXT_device_enumeration") &&
      has_word(client, "EGL_EXT_platform_device")) {
    EGLint count = 0;
    if (eglQueryDevicesEXT(0, nullptr, &count) && count > 0) {
      std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
      eglQueryDevicesEXT(count, devices.data(), &count);
      for (EGLint i = 0; i < count; ++i) {
        const char* extensions = eglQueryDeviceStringEXT(devices[size_t(i)], EGL_EXTENSIONS);
        std::string identity = extensions ? extensions : "";
        if (has_word(extensions, "EGL_EXT_device_drm")) {
          const char* file = eglQueryDeviceStringEXT(devices[size_t(i)], EGL_DRM_DEVICE_FILE_EXT);
          identity += file ? file : "";
        }
        EGLDisplay display =
            initialised(eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[size_t(i)], nullptr));
        if (display != EGL_NO_DISPLAY)
          add_renderer(out, display, identity, has_word(extensions, "EGL_MESA_device_software") ? 1 : 0);
      }
    }
  }
  if (out.empty() && has_word(client, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay display = initialised(eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
    if (display != EGL_NO_DISPLAY) add_renderer(out, display, "surfaceless:", -1);
  }
  return out;
}

// The first CPU device of any OpenCL platform, or null (no ICD, no CPU device).
cl_device_id first_cpu_device(cl_platform_id* platform_out) {
  const vq_opencl_library* cl = vq_opencl();
  cl_uint count = 0;
  if (!cl || cl->get_platform_ids(0, nullptr, &count) != CL_SUCCESS || count == 0) return nullptr;
  std::vector<cl_platform_id> platforms(count);
  if (cl->get_platform_ids(count, platforms.data(), nullptr) != CL_SUCCESS) return nullptr;
  for (cl_platform_id platform : platforms) {
    cl_device_id device = nullptr;
    if (cl->get_device_ids(platform, CL_DEVICE_TYPE_CPU, 1, &device, nullptr) == CL_SUCCESS && device) {
      *platform_out = platform;
      return device;
    }
  }
  return nullptr;
}

vq_sptr<zi_string> cl_string(cl_device_id device, cl_device_info what) {
  char text[256] = {};
  vq_opencl()->get_device_info(device, what, 255, text, nullptr);
  return zi_string::create(text);
}

class _zi_glcontext final : public zi_glcontext {
 public:
  _zi_glcontext(EGLDisplay display, EGLContext context, bool owned)
      : display_(display), context_(context), owned_(owned) {}
  ~_zi_glcontext() override {
    if (owned_) eglDestroyContext(display_, context_);
  }
  void* _context() const override { return context_; }
  void* _display() const override { return display_; }

 private:
  EGLDisplay display_;
  EGLContext context_;
  bool owned_;  // EGL counts nothing: only contexts the engine made are destroyed
};

class _zi_device final : public zi_device {
 public:
  static constexpr vq_v2lu kId{0x16baef900130674aull, 0x1182921b913cbe96ull};

  explicit _zi_device(const vq_sptr<zi_dict>& d);
  ~_zi_device() override;

  vq_sptr<zi_dict> _info() const override;
  vq_sptr<zi_glcontext> _create_context() const override;
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_device, zi_device>(this, id); }

  // The information without its OpenCL part: choosing a device needs no more.
  const vq_sptr<zi_dict>& gl_info() const { return gl_info_; }

 private:
  vq_sptr<zi_dict> build_info() const;
  void find_compute() const;

  uint32_t index_ = 0;
  int32_t initialised_ = 0;
  uint64_t number_ = 0;
  vq_sptr<zi_dict> gl_info_;
  mutable vq_sptr<zi_dict> info_;
  vq_sptr<zi_glcontext> probe_context_;
  renderer renderer_{};
  uint32_t display_mask_ = 0;
  vq_sptr<zi_string> gl_renderer_, gl_vendor_;
  // The OpenCL runtime (tens of megabytes of libraries) loads the first time
  // the full information is asked for, not with the device.
  mutable std::once_flag compute_once_;
  mutable cl_device_id cl_device_ = nullptr;
  mutable cl_context cl_context_ = nullptr;
  mutable vq_sptr<zi_string> cl_name_, cl_vendor_;
};

uint64_t listed_count() {
  zi_array* list = g_devices.load(std::memory_order_acquire);
  return list ? list->_count() : 0;
}

_zi_device::_zi_device(const vq_sptr<zi_dict>& d) : zi_device(d) {
  index_ = uint32_t(vq::field_as<int32_t>(d.get(), kIndexKey()));
  number_ = listed_count();
  if (g_renderers && index_ < g_renderers->size()) renderer_ = (*g_renderers)[index_];
  if (!(renderer_.color_modes & kRGBAFloat128Bit) || renderer_.major < 3) {
    vq_error("device %lu: minimum requirements not met\n", (unsigned long)number_);
    return;
  }
  // The first device drives the main display.
  display_mask_ = number_ == 0 ? 1 : 0;
  probe_context_ = _create_context();
  if (!probe_context_ || !probe_context_->_context()) {
    vq_error("device %lu: OpenGL initialization failed\n", (unsigned long)number_);
    return;
  }
  {
    current_context_saver saved;
    eglMakeCurrent(renderer_.display, EGL_NO_SURFACE, EGL_NO_SURFACE, probe_context_->_context());
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    gl_renderer_ = zi_string::create(name);
    gl_vendor_ = zi_string::create(vendor);
    saved.release(renderer_.display);
  }
  initialised_ = 1;

  zi_array* old = g_devices.load(std::memory_order_acquire);
  vq_sptr<zi_array> grown = zi_array::insert(old, this, old ? old->_count() : 0);
  if (!grown) {
    initialised_ = 0;
    vq_error("device %lu: initialization failed\n", (unsigned long)number_);
    return;
  }
  gl_info_ = build_info();
  zi_array* previous = g_devices.exchange(grown.detach(), std::memory_order_acq_rel);
  vq_release(previous);
}

_zi_device::~_zi_device() {
  if (cl_context_) vq_opencl()->release_context(cl_context_);
  if (initialised_) vq_fatal("device deleted\n");
}

void _zi_device::find_compute() const {
  // Software renderers take the CPU's OpenCL device; nothing pairs a hardware
  // GL renderer with an OpenCL device here, so those have none.
  cl_platform_id platform = nullptr;
  if (!renderer_.accelerated) cl_device_ = first_cpu_device(&platform);
  if (!cl_device_) return;
  // No GL sharing with the CPU device: a plain context.
  const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM, cl_context_properties(platform), 0};
  cl_int status = CL_SUCCESS;
  cl_context_ = vq_opencl()->create_context(properties, 1, &cl_device_, nullptr, nullptr, &status);
  if (!cl_context_ || status != CL_SUCCESS) {
    cl_device_ = nullptr;
    cl_context_ = nullptr;
    vq_error("device %lu: OpenCL initialization failed\n", (unsigned long)number_);
    return;
  }
  cl_name_ = cl_string(cl_device_, CL_DEVICE_NAME);
  cl_vendor_ = cl_string(cl_device_, CL_DEVICE_VENDOR);
}

vq_sptr<zi_dict> _zi_device::_info() const {
  if (!initialised_) return gl_info_;
  std::call_once(compute_once_, [this] {
    find_compute();
    info_ = build_info();
  });
  return info_;
}

vq_sptr<zi_dict> _zi_device::build_info() const {
  return vq_dict_of({
      {vq_device_gpu_key(), vq_value_of<int32_t>({int32_t(renderer_.accelerated)})},
      {vq_device_mask_key(), vq_value_of<int32_t>({int32_t(display_mask_)})},
      {vq_device_number_key(), vq_value_of<unsigned long long>({number_})},
      {vq_device_opencl_id_key(), vq_value_of<unsigned long long>({uint64_t(uintptr_t(cl_device_))})},
      {vq_device_opencl_name_key(), cl_name_},
      {vq_device_opencl_vendor_key(), cl_vendor_},
      {vq_device_opengl_id_key(), vq_value_of<unsigned long long>({uint64_t(int64_t(int32_t(renderer_.id)))})},
      {vq_device_opengl_name_key(), gl_renderer_},
      {vq_device_opengl_vendor_key(), gl_vendor_},
  });
}

vq_sptr<zi_glcontext> _zi_device::_create_context() const {
  if (renderer_.display == EGL_NO_DISPLAY) return {};
  EGLContext context = create_context(renderer_.display, renderer_.config, renderer_.shared);
  if (context == EGL_NO_CONTEXT) return {};
  vq_sptr<zi_glcontext> wrapper = vq_new<_zi_glcontext>(renderer_.display, context, true);
  if (!wrapper) eglDestroyContext(renderer_.display, context);
  return wrapper;
}

[[maybe_unused]] zi_factory* const device_factory = vq_uniq_declare<_zi_device>("_zi_device");

}  // namespace

vq_sptr<zi_array> vq_device_list() {
  if (zi_array* list = g_devices.load(std::memory_order_acquire)) return vq_sptr<zi_array>::borrow(list);
  pthread_mutex_lock(&g_enumeration);
  if (!g_enumerated) {
    g_enumerated = true;  // once per process, whatever the outcome
    g_renderers = new std::vector<renderer>(query_renderers());  // kept for the process
    for (size_t i = 0; i < g_renderers->size(); ++i)
      zi_class::create_instance(
          vq_dict_of({{zi_instance::kClassNameKey(), kDeviceClass()}, {kIndexKey(), vq_value_of<int32_t>({int32_t(i)})}}));
    if (listed_count() == 0) vq_fatal("no device found\n");
  }
  pthread_mutex_unlock(&g_enumeration);
  return vq_sptr<zi_array>::borrow(g_devices.load(std::memory_order_acquire));
}

namespace {
uint32_t info_u32(zi_object* device, const vq_sptr<zi_string>& key) {
  const vq_sptr<_zi_device> d = vq_query<_zi_device>(device);
  const vq_sptr<zi_dict> info = d ? d->gl_info() : nullptr;
  return vq::field_as<uint32_t>(info.get(), key);
}
}  // namespace

vq_sptr<zi_device> zi_device::device_from_mask(uint32_t mask) {
  const vq_sptr<zi_array> list = vq_device_list();
  for (uint64_t i = 0; list && i < list->_count(); ++i) {
    zi_object* device = list->_items()[i];
    if ((info_u32(device, vq_device_mask_key()) & mask) == mask) return vq_query<zi_device>(device);
  }
  vq_message("No device matching kMaskKey\n");
  return {};
}

vq_sptr<zi_device> zi_device::device_default(uint32_t kind) {
  if (kind != 2) return {};
  const vq_sptr<zi_array> list = vq_device_list();
  if (!list || list->_count() == 0) return {};
  for (uint64_t i = 0; i < list->_count(); ++i)
    if (info_u32(list->_items()[i], vq_device_gpu_key()) == 1) return vq_query<zi_device>(list->_items()[i]);
  // Only software renderers: images must still render somewhere.
  return vq_query<zi_device>(list->_items()[0]);
}

vq_sptr<zi_glcontext> vq_glcontext_create(void* context, void* display) {
  if (!context) return {};
  return vq_new<_zi_glcontext>(display, context, false);
}

namespace {
int before_enumeration(void (*set)(void*), void* value) {
  pthread_mutex_lock(&g_enumeration);
  const bool open = !g_enumerated;
  if (open) set(value);
  pthread_mutex_unlock(&g_enumeration);
  return open ? 0 : 22;
}
}  // namespace

int vq_device_use_display(void* egl_display) {
  if (!egl_display) return 22;
  return before_enumeration([](void* d) { g_handed_display = d; }, egl_display);
}

int vq_device_share_with(void* egl_context) {
  if (!egl_context) return 22;
  return before_enumeration([](void* c) { g_handed_share_context = c; }, egl_context);
}

int vq_device_skip_device_platform() {
  return before_enumeration([](void*) { g_skip_device_platform = true; }, nullptr);
}
