// Registration of the media loaders by extension, with stand-ins for their
// classes until the media module declares them.
#include "vq_media_module.h"

#include <atomic>
#include <string>

#include "vq_audio_reader.h"
#include "vq_module_class.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_module.h"
#include "vqbase/vq_movie.h"
#include "vqbase/vq_pbo_loader.h"

namespace {

std::atomic<bool> g_fail_stream_starts{false};
std::atomic<void (*)()> g_release_idle{nullptr};
std::atomic<void (*)(const zi_object*)> g_end_schedule{nullptr};

vq_sptr<zi_object> text(const char* s) { return zi_string::create(s); }

// Loads the module file beside the engine; false (reported) when it cannot be loaded.
bool load_module(const char* file, const char* kind) {
  std::string why;
  // Kept for the whole process: its classes' objects live anywhere.
  if (vq_module_open(file, &why)) return true;
  vq_error("%s cannot be read: %s\n", kind, why.c_str());
  return false;
}

}  // namespace

bool vq_media_module_load() {
  static const bool loaded = load_module("libvqmedia.so", "media files");
  return loaded;
}

bool vq_still_module_load() {
  static const bool loaded = load_module("libvqstill.so", "still images");
  return loaded;
}

void vq_media_set_release_idle(void (*release)()) { g_release_idle.store(release); }

// Nothing is kept before the module is loaded. What the idle decoders and
// pictures gave back is not kept by the allocator either.
void vq_media_release_idle() {
  if (void (*release)() = g_release_idle.load()) release();
  vq_alloc_release_free();
}

void vq_media_set_end_schedule(void (*end)(const zi_object*)) { g_end_schedule.store(end); }

void vq_media_end_schedule(const zi_object* scheduler) {
  if (void (*end)(const zi_object*) = g_end_schedule.load()) end(scheduler);
}

bool vq_movie_stream_starts_fail() { return g_fail_stream_starts.load(); }

void vq_movie_fail_stream_starts(bool fail) { g_fail_stream_starts.store(fail); }

const std::vector<std::string>& vq_audio::extensions() {
  static const std::vector<std::string> list = {"aac", "ac3", "adts", "aif", "aifc", "aiff", "au",  "caf",
                                                "flac", "m4a", "m4b", "m4r", "mov", "mp2", "mp3", "mp4",
                                                "snd", "wav", "m4v"};
  return list;
}

namespace {

[[maybe_unused]] const bool kMediaLoadersRegistered = [] {
  for (const char* loader : {"zi_avf_loader", "zi_audio_loader"}) vq_module_class_declare(loader, &vq_media_module_load);
  vq_module_class_declare("zi_aio_loader", &vq_still_module_load);
  zi_pbo_loader::register_class(nullptr, MediaTypeVideo(), zi_string::create("zi_avf_loader"),
                                vq_array_of({text("mov"), text("mp4"), text("m4v")}));
  zi_pbo_loader::register_class(nullptr, MediaTypeVideo(), zi_string::create("zi_aio_loader"),
                                vq_array_of({text("dng"), text("exr"), text("jpeg"), text("jpg"), text("jp2"),
                                             text("png"), text("psd"), text("sgi"), text("tga"), text("tif"),
                                             text("tiff")}));
  std::vector<vq_sptr<zi_object>> audio;
  for (const std::string& e : vq_audio::extensions()) audio.push_back(zi_string::create(e.c_str()));
  zi_pbo_loader::register_class(nullptr, MediaTypeAudio(), zi_string::create("zi_audio_loader"), vq_array_from(audio));
  return true;
}();

}  // namespace
