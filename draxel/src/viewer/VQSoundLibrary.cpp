/*
 * Opens SDL at run time and fills one table of function pointers, which callers share through a
 * cached pointer. The table is handed out only when every symbol was found, so its members need no
 * null checks.
 */
#include "viewer/VQSoundLibrary.h"

#include <dlfcn.h>

#include <cstdio>

namespace {
template <typename Function> bool resolve(void *library, const char *name, Function &function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}
} // namespace

const VQSoundLibrary *vqSoundLibrary() {
  // The lambda runs once, on the first call; a failure is kept too, and later calls return null
  // without another try.
  static const VQSoundLibrary *loaded = []() -> const VQSoundLibrary * {
    static VQSoundLibrary sdl;
    // Kept for the whole process: its audio thread outlives any one player.
    void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    const bool complete = library && resolve(library, "SDL_InitSubSystem", sdl.initSubSystem) &&
                          resolve(library, "SDL_GetError", sdl.getError) &&
                          resolve(library, "SDL_OpenAudioDevice", sdl.openAudioDevice) &&
                          resolve(library, "SDL_CloseAudioDevice", sdl.closeAudioDevice) &&
                          resolve(library, "SDL_PauseAudioDevice", sdl.pauseAudioDevice) &&
                          resolve(library, "SDL_LockAudioDevice", sdl.lockAudioDevice) &&
                          resolve(library, "SDL_UnlockAudioDevice", sdl.unlockAudioDevice);
    if (complete) return &sdl;
    // The && chain stops at the first failure, so dlerror() describes that one.
    std::fprintf(stderr, "audio output unavailable: %s\n", dlerror());
    return nullptr;
  }();
  return loaded;
}
