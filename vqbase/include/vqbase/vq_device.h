// GPU devices and their command ports.
//
// Every OpenGL renderer that offers a 3.3 core context becomes a device with an
// information dictionary and, where one exists, an OpenCL device and context,
// found the first time the dictionary is asked for.
// Each device has up to five command ports (READ, WRITE, SCHED, DRAW, DELETE),
// each served by one thread on which its own GL context of that device is
// current; all contexts of a device share GL objects. All GL work of the
// engine runs on these threads. Devices and ports live until the process ends.
#pragma once
#include <cstdint>

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict.h"
#include "vqbase/vq_port.h"
#include "vqbase/vq_uniq.h"

// A GL context and its display (EGLContext, EGLDisplay as plain pointers).
class VQ_EXPORT zi_glcontext : public zi_object {
 public:
  static constexpr vq_v2lu kId{0xf91791dce57d6a93ull, 0xb52f5d1056bd5915ull};
  virtual void* _context() const = 0;
  virtual void* _display() const = 0;
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_glcontext, zi_object>(this, id); }
};

class VQ_EXPORT zi_device : public zi_uniq {
 public:
  static constexpr vq_v2lu kId{0x9fef17ebbcae90cdull, 0x7f522d3807c09bc9ull};

  using zi_uniq::zi_uniq;

  // The first device whose "mask" holds every bit of mask; null (with a message) when none does.
  static vq_sptr<zi_device> device_from_mask(uint32_t mask);
  // Kind 2: the first accelerated device, else the first listed. Other kinds: null.
  static vq_sptr<zi_device> device_default(uint32_t kind);

  // The information dictionary (retained); the first call loads the OpenCL runtime.
  virtual vq_sptr<zi_dict> _info() const = 0;
  // A new context on this device sharing objects with all its others; null on failure.
  virtual vq_sptr<zi_glcontext> _create_context() const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<zi_device, zi_uniq>(this, id); }
};

// Command kinds of vq_device_port.
enum : int32_t {
  kVqDeviceRead = 0,
  kVqDeviceWrite = 1,
  kVqDeviceSched = 2,
  kVqDeviceDraw = 3,
  kVqDeviceDelete = 4,
};

class VQ_EXPORT zi_device_port : public zi_object {
 public:
  // fn(first, second) on the port thread, with the port's context current and
  // its framebuffer bound. A null fn only holds the arguments until the
  // thread lets them go (their destructors then run there).
  virtual vq_sptr<zi_event> _post(vq_job_fn fn, zi_object* first, zi_object* second) = 0;
  // The underlying port (borrowed), for chaining events onto it.
  virtual zi_port* _port() const = 0;
  virtual const vq_sptr<zi_glcontext>& _glcontext() const = 0;
};

// The devices in order (retained); enumerates on the first call.
VQ_EXPORT vq_sptr<zi_array> vq_device_list();
// Keys of the information dictionary.
VQ_EXPORT const vq_sptr<zi_string>& vq_device_gpu_key();            // "gpu": int32, 1 for hardware
VQ_EXPORT const vq_sptr<zi_string>& vq_device_mask_key();           // "mask": int32
VQ_EXPORT const vq_sptr<zi_string>& vq_device_number_key();         // "number": uint64
VQ_EXPORT const vq_sptr<zi_string>& vq_device_opencl_id_key();      // "opencl.id": uint64, 0 for none
VQ_EXPORT const vq_sptr<zi_string>& vq_device_opencl_name_key();    // "opencl.name"
VQ_EXPORT const vq_sptr<zi_string>& vq_device_opencl_vendor_key();  // "opencl.vendor"
VQ_EXPORT const vq_sptr<zi_string>& vq_device_opengl_id_key();      // "opengl.id": uint64
VQ_EXPORT const vq_sptr<zi_string>& vq_device_opengl_name_key();    // "opengl.name"
VQ_EXPORT const vq_sptr<zi_string>& vq_device_opengl_vendor_key();  // "opengl.vendor"
// The device's port of a kind (0..4), made on first use (borrowed: it lives for the process).
VQ_EXPORT zi_device_port* vq_device_port(zi_device* device, int32_t kind);
// Ends GPU work for the rest of the process, before the program lets the
// display or the driver go (its exit handlers stop the driver's threads under
// a port that is still drawing): commands not yet started are dropped, their
// events complete, and the call waits (at most a few seconds) for the running
// ones to end. Leaving the process calls it too, if the program has not.
VQ_EXPORT void vq_device_ports_close();
// Wraps a caller's context of display (not destroyed with the wrapper); null for a null context.
VQ_EXPORT vq_sptr<zi_glcontext> vq_glcontext_create(void* context, void* display);

// The program hands over its EGLDisplay so the viewer shares the engine's
// objects: that display becomes the only device. 0, or 22 for a null display
// or once devices have been enumerated.
VQ_EXPORT int vq_device_use_display(void* egl_display);
// A display alone shares no objects: the handed display's contexts also share
// with this context of the program's (an EGLContext on that display). 0, or 22
// for a null context or once devices have been enumerated.
VQ_EXPORT int vq_device_share_with(void* egl_context);
// Test hook: enumerate without the device platform, as on drivers that lack
// it (one device on the surfaceless platform). 0, or 22 once enumerated.
VQ_EXPORT int vq_device_skip_device_platform();
