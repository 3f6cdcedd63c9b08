// The default audio format, made when the library loads, and the audio command
// ports, made with the first audio work: their seven threads would otherwise
// start with every process that links the engine, before it shows anything.
#include "vqbase/vq_audio.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pixbuf.h"

namespace {

vq_sptr<zi_port> make_port(int32_t threads, int32_t priority, const char* name) {
  return vq_port_create(threads, priority, zi_string::create(name));
}

struct audio_ports {
  // Made together, in this order; they live for the process.
  zi_port* decode = make_port(1, 1, "vqbase - Audio Decode").detach();
  zi_port* open = make_port(4, 1, "vqbase - Audio Open").detach();
  zi_port* processing = make_port(1, 0, "vqbase - Audio Processing").detach();
  zi_port* waveform = make_port(1, 0, "vqbase - Audio Waveform").detach();
};

audio_ports& ports() {
  static audio_ports* const instance = new audio_ports;
  return *instance;
}

[[maybe_unused]] const bool kFormatMade = (vq_audio_default_format(), true);

}  // namespace

const vq_sptr<zi_dict>& vq_audio_default_format() {
  static const vq_sptr<zi_dict>& format = *new vq_sptr<zi_dict>(
      vq_dict_of({{MediaAudioBitsPerComponentKey(), vq_value_of<uint32_t>({32})},
                  {MediaAudioCodecKey(), zi_string::create("lpcm")},
                  {MediaAudioComponentsKey(), vq_value_of<uint32_t>({2})},
                  {MediaAudioFloatingPointKey(), vq_value_of<uint32_t>({1})},
                  {MediaAudioTimeScaleKey(), vq_value_of<double>({48000.0})},
                  {MediaTypesKey(), MediaTypeAudio()}}));
  return format;
}

zi_port* vq_audio_port(vq_audio_port_kind kind) {
  audio_ports& p = ports();
  switch (kind) {
    case vq_audio_port_kind::decode: return p.decode;
    case vq_audio_port_kind::open: return p.open;
    case vq_audio_port_kind::processing: return p.processing;
    case vq_audio_port_kind::waveform: return p.waveform;
  }
  return nullptr;
}

vq_sptr<zi_event> vq_audio_post(vq_audio_port_kind kind, vq_job_fn fn, zi_object* target, zi_object* argument) {
  zi_port* port = vq_audio_port(kind);
  return port ? port->_post(fn, target, argument) : nullptr;
}

vq_sptr<zi_event> vq_audio_then(zi_event* after, vq_audio_port_kind kind, vq_job_fn fn, zi_object* target) {
  // Never chained without a port: the event would run the job on whatever
  // thread completes `after`.
  zi_port* port = vq_audio_port(kind);
  if (!port) return nullptr;
  return after ? after->_then(port, fn, target) : port->_post(fn, target, nullptr);
}

uint64_t vq_audio_buffer_format() {
  static const uint64_t format = vq_pixel_format(0x24, 8, 0);
  return format;
}
