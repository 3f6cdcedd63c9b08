#pragma once
// The sound output library (SDL), loaded when the first player opens its
// device rather than with the program: it brings the sound servers' client
// libraries with it, which a program that has not played yet does not need.

#include <SDL2/SDL_audio.h>

struct VQSoundLibrary {
  int (*initSubSystem)(Uint32 flags);
  const char *(*getError)();
  SDL_AudioDeviceID (*openAudioDevice)(const char *device, int isCapture, const SDL_AudioSpec *desired,
                                       SDL_AudioSpec *obtained, int allowedChanges);
  void (*closeAudioDevice)(SDL_AudioDeviceID device);
  void (*pauseAudioDevice)(SDL_AudioDeviceID device, int pauseOn);
  void (*lockAudioDevice)(SDL_AudioDeviceID device);
  void (*unlockAudioDevice)(SDL_AudioDeviceID device);
};

// The loaded library, or null (said once on stderr) when it cannot be loaded.
const VQSoundLibrary *vqSoundLibrary();
