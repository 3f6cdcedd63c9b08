#include "mlt_composition.h"

#include "export_composition.h"

#include <Mlt.h>
#include <framework/mlt_log.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {
constexpr int kRateNum = 30000, kRateDen = 1001;

int frameAt(double seconds) { return int(std::lround(seconds * kRateNum / kRateDen)); }

void makeHd2997(Mlt::Profile &profile) {
  profile.set_width(1920);
  profile.set_height(1080);
  profile.set_frame_rate(kRateNum, kRateDen);
  profile.set_progressive(1);
  profile.set_sample_aspect(1, 1);
  profile.set_display_aspect(16, 9);
  profile.set_colorspace(709);
  profile.set_explicit(1);
}
} // namespace

// MLT loads every module of its folder at start; those built on Qt 5 crash
// a process that already runs Qt 6. They render nothing the composition
// uses, so MLT gets a folder of links to the others.
std::string moduleFolderWithoutQt5() {
  if (const char *chosen = std::getenv("MLT_REPOSITORY"))
    return chosen;
  namespace fs = std::filesystem;
  std::string folder = (fs::temp_directory_path() / "vq-mlt-modules-XXXXXX").string();
  if (!mkdtemp(folder.data()))
    return VQ_MLT_MODULEDIR;
  std::error_code error;
  for (const fs::directory_entry &module : fs::directory_iterator(VQ_MLT_MODULEDIR, error)) {
    const std::string name = module.path().filename().string();
    if (name == "libmltqt.so" || name == "libmltglaxnimate.so")
      continue;
    fs::create_symlink(module.path(), fs::path(folder) / name, error);
  }
  return folder;
}

bool loadMlt() {
  static const bool ready = [] {
    mlt_log_set_level(MLT_LOG_ERROR);
    const std::string modules = moduleFolderWithoutQt5();
    const bool loaded = Mlt::Factory::init(modules.c_str()) != nullptr;
    // The modules are open now: the links have done their job.
    if (modules != VQ_MLT_MODULEDIR && !std::getenv("MLT_REPOSITORY")) {
      std::error_code error;
      std::filesystem::remove_all(modules, error);
    }
    return loaded;
  }();
  return ready;
}

std::string renderWithMlt(const ExportComposition &c, const MltMovieSettings &settings, const std::string &output) {
  const ExportComposition::Layout &l = c.layout;
  if (!loadMlt()) return "MLT's modules did not load";
  Mlt::Profile profile;
  makeHd2997(profile);
  // Files through the loader, which adds the filters that bring their
  // pictures and sound to the profile's formats.
  Mlt::Producer first(profile, c.firstPath.c_str()), second(profile, c.secondPath.c_str());
  Mlt::Producer tone(profile, c.tonePath.c_str()), title(profile, "pango:");
  Mlt::Transition dissolve(profile, "luma"), over(profile, "composite"), mix(profile, "mix");
  const bool made = first.is_valid() && second.is_valid() && tone.is_valid() && title.is_valid() &&
                    dissolve.is_valid() && over.is_valid() && mix.is_valid();
  if (!made) return "an MLT producer or transition is missing";
  title.set("text", "Enter Text Here");
  title.set("size", 120);
  title.set("fgcolour", "#ffffffff");

  // Pictures: the first clip runs on through the dissolve and the second
  // starts that much earlier in its movie; the mix overlaps them.
  const int dissolveFrames = frameAt(l.dissolveEnd) - frameAt(l.dissolveBegin);
  const int secondIn = frameAt(l.secondSourceIn) - dissolveFrames;
  Mlt::Playlist pictures(profile), titles(profile), music(profile);
  pictures.append(first, 0, frameAt(l.dissolveEnd) - 1);
  pictures.append(second, secondIn, secondIn + frameAt(l.end) - frameAt(l.dissolveBegin) - 1);
  pictures.mix(0, dissolveFrames, &dissolve);
  titles.blank(frameAt(l.titleBegin) - 1);
  titles.append(title, 0, frameAt(l.titleEnd) - frameAt(l.titleBegin) - 1);
  music.append(tone, 0, frameAt(l.end) - 1);
  music.set("hide", 1); // sound only

  Mlt::Tractor tractor(profile);
  tractor.set_track(pictures, 0);
  tractor.set_track(titles, 1);
  tractor.set_track(music, 2);
  // The title centred in the upper half, the tone summed with the pictures' silence.
  over.set("geometry", "0 0 1920 540");
  over.set("halign", "centre");
  over.set("valign", "middle");
  over.set("always_active", 1);
  tractor.plant_transition(over, 0, 1);
  mix.set("always_active", 1);
  mix.set("sum", 1);
  tractor.plant_transition(mix, 0, 2);

  Mlt::Consumer consumer(profile, "avformat", output.c_str());
  if (!consumer.is_valid()) return "MLT's avformat consumer is missing";
  // Frames rendered in parallel without dropping any; the encoder's threads as the export sets them.
  consumer.set("real_time", -std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 8));
  consumer.set("threads", settings.threads);
  if (settings.lookahead > 0) consumer.set("rc-lookahead", settings.lookahead);
  consumer.set("terminate_on_pause", 1);
  consumer.set("f", "mov");
  consumer.set("vcodec", settings.videoCodec.c_str());
  consumer.set("pix_fmt", settings.pixelFormat.c_str());
  consumer.set("vprofile", settings.videoProfile.c_str());
  if (settings.videoBitRate > 0) consumer.set("vb", std::to_string(settings.videoBitRate).c_str());
  if (settings.gop > 0) consumer.set("g", settings.gop);
  consumer.set("acodec", settings.audioCodec.c_str());
  if (settings.audioBitRate > 0) consumer.set("ab", std::to_string(settings.audioBitRate).c_str());
  consumer.set("ar", 48000);
  consumer.set("ac", 2);
  consumer.connect(tractor);
  if (consumer.start() != 0) return "MLT's consumer did not start";
  while (!consumer.is_stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  consumer.stop();
  return "";
}
