// Registration of the media loaders by extension, with stand-ins for their
// classes until the media module declares them.
#include "vq_media_module.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "vq_audio_reader.h"
#include "vq_module_class.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_movie.h"
#include "vqbase/vq_pbo_loader.h"

namespace {

constexpr const char* kModuleFile = "libvqmedia.so";

std::atomic<bool> g_fail_stream_starts{false};

vq_sptr<zi_object> text(const char* s) { return zi_string::create(s); }

}  // namespace

bool vq_media_module_load() {
  static const bool loaded = [] {
    const char* folder = vq_host_getpath(0);
    const std::string path = folder ? std::string(folder) + "/" + kModuleFile : std::string(kModuleFile);
    // Kept for the whole process: its classes' objects live anywhere.
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return true;
    const char* why = dlerror();
    vq_error("media files cannot be read: %s\n", why ? why : path.c_str());
    return false;
  }();
  return loaded;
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
  for (const char* loader : {"zi_avf_loader", "zi_aio_loader", "zi_audio_loader"})
    vq_module_class_declare(loader, &vq_media_module_load);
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
