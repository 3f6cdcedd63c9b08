#pragma once
// Three tracks at 1080p over 2 s: a title in the upper half over two clips of
// coded movies (see coded_movie.h) joined by a dissolve, over a 440 Hz tone.
// The second clip starts a second into its movie, which may be the first
// clip's movie too. The title may be animated: one of its inputs keyed from
// the title's first frame to its last. What the export's tests read back and its benchmark
// renders, here and in a peer editor. A longer layout of the same parts is
// what the player's benchmark plays.

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_timeline.h"

#include <QTemporaryDir>

#include <string>

struct ExportComposition {
  // Where things lie, in seconds of the timeline.
  static constexpr double kDissolveBegin = 1.0, kDissolveEnd = 1.4;
  static constexpr double kSecondSourceIn = 1.0; // where the second clip starts in its movie
  static constexpr double kTitleBegin = 0.3, kTitleEnd = 0.7;
  static constexpr double kEnd = 2.0;
  static constexpr int kSourceFps = 30, kSourceFrames = 60;

  enum class TitleMotion { None, Position, FillColor, FontSize };

  // Where the parts lie (seconds) and the sources' length (frames).
  struct Layout {
    double dissolveBegin = kDissolveBegin, dissolveEnd = kDissolveEnd, secondSourceIn = kSecondSourceIn;
    double titleBegin = kTitleBegin, titleEnd = kTitleEnd, end = kEnd;
    int sourceFrames = kSourceFrames;
  };

  explicit ExportComposition(bool oneMovie = false, TitleMotion motion = TitleMotion::None);
  ExportComposition(bool oneMovie, TitleMotion motion, const Layout &layout);

  Layout layout;

  QTemporaryDir dir;
  std::string error; // empty when the sources were written and read
  std::string firstPath, secondPath, tonePath;
  vq_sptr<zi_library> library = zi_library::create();
  vq_sptr<zi_timeline> timeline;

  // The source frame of the clip showing at t outside the dissolve (the export's layout).
  static int sourceFrameAt(double t);

private:
  vq_sptr<zi_clip> mediaClip(const std::string &path, bool audio);
  static vq_sptr<zi_graph> titleGraph(TitleMotion motion, double length);
};
