#pragma once
// Movies whose every frame says which frame it is, written with libavcodec:
// H.264 pictures carrying the frame index as a row of black and white blocks
// on grey, and AAC sound in which each frame's stretch is a 1 kHz tone whose
// level codes the same index (modulo kLevelCodes). Readers recover both codes
// from decoded pictures and from what a player shows and plays.

#include <cstdint>
#include <string>

namespace coded_movie {

inline constexpr int kCodeBits = 12;
inline constexpr int kLevelCodes = 50;
inline constexpr int kSampleRate = 48000;

struct Recipe {
  int width = 1920;
  int height = 1080;
  int fps = 25;
  int frames = 100;
  int gop = 25;
  bool sound = true;
  int bFrames = 2;
};

// Writes the movie (QuickTime); an error text, empty on success.
std::string write(const std::string &path, const Recipe &recipe);

// The frame index 8-bit luma rows show (the whole picture, any size), or -1
// when they show no code (black, empty or another picture).
int lumaCode(const uint8_t *luma, int width, int height, int stride);

// The level code of interleaved stereo float sound around a frame position
// (a window of whole tone periods centred there); -1 when it is silent or
// the level changes within the window.
int levelCode(const float *stereo, int64_t frames, int64_t centre);
// Half the window levelCode reads, in frames: a centre closer than this to
// either end of the sound is never measured.
int64_t levelWindowHalf();
// The tone's amplitude for frame k.
double levelOf(int64_t k);

} // namespace coded_movie
