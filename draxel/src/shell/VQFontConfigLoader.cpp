#include "shell/VQFontConfigLoader.h"

#include <future>
#include <mutex>

namespace {
// Debian's Courier Prime names all four of its faces "Courier Prime Regular"
// with one weight and slant, so the bold italic file would answer for the
// regular face: every face is left out of the font list, and the start-up
// adds the regular one itself. The rules go in before the fonts are read, so
// the list is built once (where there is no Courier Prime they leave nothing out).
FcConfig *buildProgramFontConfiguration() {
  static const char rules[] =
      "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><selectfont><rejectfont>"
      "<glob>*/courier-prime/Courier Prime Bold*</glob><glob>*/courier-prime/Courier Prime Italic*</glob>"
      "<glob>*/courier-prime/Courier Prime.otf</glob>"
      "</rejectfont></selectfont></fontconfig>";
  FcConfig *config = FcInitLoadConfig();
  if (!config) return nullptr;
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(rules), FcTrue);
  if (FcConfigBuildFonts(config)) return config;
  FcConfigDestroy(config);
  return nullptr;
}

struct FontConfigBuild {
  std::mutex guard;
  std::future<FcConfig *> building;
  bool taken = false;
};

FontConfigBuild &fontConfigBuild() {
  static FontConfigBuild build;
  return build;
}
} // namespace

namespace VQFontConfigLoader {

void start() {
  FontConfigBuild &build = fontConfigBuild();
  std::lock_guard<std::mutex> lock(build.guard);
  if (!build.building.valid() && !build.taken)
    build.building = std::async(std::launch::async, buildProgramFontConfiguration);
}

FcConfig *take() {
  FontConfigBuild &build = fontConfigBuild();
  std::lock_guard<std::mutex> lock(build.guard);
  if (build.taken) return nullptr;
  build.taken = true;
  return build.building.valid() ? build.building.get() : buildProgramFontConfiguration();
}

} // namespace VQFontConfigLoader
