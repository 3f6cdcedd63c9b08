// Device command ports: one thread per (device, kind) with its own context of
// the device current and a framebuffer of its own bound.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "vq_spin.h"
#include "vqbase/vq_device.h"
#include "vqbase/vq_gl.h"

namespace {

constexpr const char* kKindNames[5] = {"READ", "WRITE", "SCHED", "DRAW", "DELETE"};
constexpr size_t kRows = 32;

// Set once the program closes the ports for good (see vq_device_ports_close).
std::atomic<bool> g_closed{false};
std::atomic<int> g_running{0};
constexpr auto kLongestCloseWait = std::chrono::seconds(5);

// One command with its arguments held, run unless the ports are closed.
class device_command final : public zi_object {
 public:
  device_command(vq_job_fn fn, zi_object* first, zi_object* second)
      : first_(vq_sptr<zi_object>::borrow(first)), second_(vq_sptr<zi_object>::borrow(second)), fn_(fn) {}

  static void run(zi_object* self, zi_object*) {
    auto* command = static_cast<device_command*>(self);
    g_running.fetch_add(1, std::memory_order_seq_cst);
    if (!g_closed.load(std::memory_order_seq_cst)) command->fn_(command->first_.get(), command->second_.get());
    g_running.fetch_sub(1, std::memory_order_seq_cst);
  }

 private:
  vq_sptr<zi_object> first_;
  vq_sptr<zi_object> second_;
  vq_job_fn fn_;
};

class _zi_device_port final : public zi_device_port {
 public:
  _zi_device_port(vq_sptr<zi_port> port, vq_sptr<zi_glcontext> context)
      : port_(std::move(port)), context_(std::move(context)) {}

  vq_sptr<zi_event> _post(vq_job_fn fn, zi_object* first, zi_object* second) override {
    if (!fn) return port_->_post(fn, first, second);
    vq_sptr<device_command> command = vq_new<device_command>(fn, first, second);
    if (!command) return {};
    return port_->_post(&device_command::run, command.get(), nullptr);
  }
  zi_port* _port() const override { return port_.get(); }
  const vq_sptr<zi_glcontext>& _glcontext() const override { return context_; }

  // First command of the thread: the context becomes current for good.
  static void start(zi_object* self, zi_object*) {
    _zi_device_port* port = static_cast<_zi_device_port*>(self);
    if (port->context_) {
      eglBindAPI(EGL_OPENGL_API);
      eglMakeCurrent(port->context_->_display(), EGL_NO_SURFACE, EGL_NO_SURFACE, port->context_->_context());
      // Rows are given in pixels and need no padding.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      zgl_fbo_create(&port->framebuffer_);
    }
  }

 private:
  vq_sptr<zi_port> port_;
  vq_sptr<zi_glcontext> context_;
  uint32_t framebuffer_ = 0;
};

struct port_row {
  std::atomic<zi_device*> device{nullptr};
  std::atomic<int32_t> state[5] = {};
  std::atomic<zi_device_port*> port[5] = {};
};
port_row g_rows[kRows];

size_t row_of(zi_device* device) {
  for (size_t i = 0; i < kRows; ++i) {
    zi_device* seen = g_rows[i].device.load(std::memory_order_acquire);
    if (seen == nullptr && g_rows[i].device.compare_exchange_strong(seen, device, std::memory_order_acq_rel))
      return i;
    if (seen == device) return i;
  }
  vq_fatal("vq_device_port: services/vq_device: assertion failed: a free row for the device\n");
}

zi_device_port* make_port(zi_device* device, size_t row, int32_t kind) {
  // A program may leave main with a port still drawing. The GL loader's
  // clean-up, a library destructor, runs after every atexit handler and drops
  // the driver, so a port resolving a call then aborts: the ports close first,
  // as the program would.
  static std::once_flag close_at_exit;
  std::call_once(close_at_exit, [] { atexit(&vq_device_ports_close); });
  char name[32];
  snprintf(name, sizeof name, "Device %zu - %s", row, kKindNames[kind % 5]);
  vq_sptr<zi_port> port = vq_port_create(1, 1, zi_string::create(name));
  if (!port) vq_fatal("vq_device_port: no port thread for %s\n", name);
  vq_sptr<_zi_device_port> device_port = vq_new<_zi_device_port>(std::move(port), device->_create_context());
  if (!device_port) vq_fatal("vq_device_port: no memory for %s\n", name);
  device_port->_post(&_zi_device_port::start, device_port.get(), nullptr);
  return device_port.detach();  // the table owns it for the process
}

}  // namespace

zi_device_port* vq_device_port(zi_device* device, int32_t kind) {
  if (!device || kind < 0 || kind > 4) return nullptr;
  port_row& row = g_rows[row_of(device)];
  vq::backoff wait;
  for (;;) {
    int32_t state = row.state[kind].load(std::memory_order_acquire);
    if (state == 1) return row.port[kind].load(std::memory_order_acquire);
    if (state == 0 && row.state[kind].compare_exchange_strong(state, -1, std::memory_order_acq_rel)) {
      row.port[kind].store(make_port(device, size_t(&row - g_rows), kind), std::memory_order_release);
      row.state[kind].exchange(1, std::memory_order_acq_rel);
      continue;
    }
    wait();
  }
}

void vq_device_ports_close() {
  g_closed.store(true, std::memory_order_seq_cst);
  const auto give_up = std::chrono::steady_clock::now() + kLongestCloseWait;
  while (g_running.load(std::memory_order_seq_cst) > 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
