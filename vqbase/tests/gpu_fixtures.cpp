/*
 * Runs a test's function on a device port, either waiting for it or leaving it to run later. The
 * function is copied into an object the port can carry and called back through run.
 */
#include "gpu_fixtures.h"

namespace gpu_fixtures {

namespace {
class closure final : public zi_object {
 public:
  explicit closure(const std::function<void()>& fn) : fn(fn) {}
  std::function<void()> fn;
};
void run(zi_object* c, zi_object*) { static_cast<closure*>(c)->fn(); }
}  // namespace

vq_sptr<zi_device> device() { return zi_device::device_default(2); }

namespace {
vq_sptr<zi_event> post(zi_device* device, int32_t kind, const std::function<void()>& fn) {
  vq_sptr<closure> c = vq_new<closure>(fn);
  return vq_device_port(device, kind)->_post(&run, c.get(), nullptr);
}
}  // namespace

void on_port(zi_device* device, int32_t kind, const std::function<void()>& fn) {
  vq_event_wait(post(device, kind, fn).get());
}

void on_draw(const std::function<void()>& fn) { on_port(device().get(), kVqDeviceDraw, fn); }

// The event is dropped, so anything fn captures by reference must outlive the call.
void start_on_draw(const std::function<void()>& fn) { post(device().get(), kVqDeviceDraw, fn); }

}  // namespace gpu_fixtures
