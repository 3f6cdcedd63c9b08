// Font lookup for titles. Pango alone falls back silently to whatever font it
// finds, so whether a font is installed is decided here, by comparing the family
// and style of fontconfig's match with what was asked for.
#include "vq_text_font.h"

#include "vq_text_module.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "vqbase/vq_host.h"

namespace {

constexpr const char* kSystemFamily = "DejaVu Sans";
constexpr const char* kSystemFace = "Book";

std::string alias_file() {
  if (const char* dir = std::getenv("VQ_RESOURCE_DIR"); dir && *dir) return std::string(dir) + "/fonts/velmora-fonts.conf";
  const char* base = vq_host_getpath(0);
  return std::string(base ? base : "") + "/Resources/fonts/velmora-fonts.conf";
}

struct configs {
  FcConfig* fonts;    // the system's configuration and fonts, with the aliases
  FcConfig* aliases;  // the alias file alone: which families stand for which
};

const configs& the_configs() {
  static const configs made = [] {
    FcInit();
    const std::string path = alias_file();
    const auto* file = reinterpret_cast<const FcChar8*>(path.c_str());
    FcConfig* fonts = FcInitLoadConfig();
    FcConfig* aliases = FcConfigCreate();
    if (FcConfigParseAndLoad(fonts, file, FcFalse) != FcTrue || FcConfigParseAndLoad(aliases, file, FcFalse) != FcTrue) {
      vq_warning("text fonts: cannot read the font aliases %s\n", path.c_str());
    }
    FcConfigBuildFonts(fonts);
    return configs{fonts, aliases};
  }();
  return made;
}

std::vector<std::string> strings_of(FcPattern* pattern, const char* object) {
  std::vector<std::string> out;
  FcChar8* s = nullptr;
  for (int i = 0; FcPatternGetString(pattern, object, i, &s) == FcResultMatch; ++i) {
    out.emplace_back(reinterpret_cast<const char*>(s));
  }
  return out;
}

bool contains_ignoring_case(const std::vector<std::string>& list, const std::string& s) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return strcasecmp(e.c_str(), s.c_str()) == 0; });
}

// The families a request for family accepts: itself and what the alias file maps it to.
std::vector<std::string> accepted_families(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(the_configs().aliases, pattern, FcMatchPattern);
  std::vector<std::string> families = strings_of(pattern, FC_FAMILY);
  FcPatternDestroy(pattern);
  return families;
}

// The Pango description of the installed face of family (and face, when given),
// or nothing when fontconfig's best match is another family or style.
std::optional<std::string> find_face(const std::string& family, const std::string* face) {
  FcConfig* config = the_configs().fonts;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (face) FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(face->c_str()));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  std::optional<std::string> found;
  const std::vector<std::string> accepted = accepted_families(family);
  const std::vector<std::string> families = strings_of(match, FC_FAMILY);
  const bool family_ok = std::any_of(families.begin(), families.end(),
                                     [&](const std::string& f) { return contains_ignoring_case(accepted, f); });
  if (family_ok && (!face || contains_ignoring_case(strings_of(match, FC_STYLE), *face))) {
    if (const vq_text_module* module = vq_text_module_load()) found = module->describe(match);
  }
  FcPatternDestroy(match);
  return found;
}

// Faces that name the family's plain face.
bool is_plain_face(const std::string& face) {
  for (const char* plain : {"regular", "normal", "book", "chancery"}) {
    if (strcasecmp(face.c_str(), plain) == 0) return true;
  }
  return false;
}

// A space between every lower-case letter and the upper-case letter after it.
std::string split_face(const std::string& face) {
  std::string out;
  for (size_t i = 0; i < face.size(); ++i) {
    out += face[i];
    if (i + 1 < face.size() && face[i] >= 'a' && face[i] <= 'z' && face[i + 1] >= 'A' && face[i + 1] <= 'Z') {
      out += ' ';
      out += face[++i];
    }
  }
  return out;
}

struct lookup {
  std::optional<std::string> description;
  std::string face;   // the face that was found (the split one after a retry)
  std::string split;  // the retried face
};

// Lookups by family and face are cached: a title asks for the same few fonts at
// every render. Names come from project files, so the cache starts over when full.
constexpr size_t kCacheLimit = 256;

lookup find_font(const std::string& family, const std::string& face) {
  static std::mutex* const lock = new std::mutex;                       // never destroyed
  static auto* const cache = new std::map<std::pair<std::string, std::string>, lookup>;  // never destroyed
  {
    std::lock_guard<std::mutex> hold(*lock);
    auto it = cache->find({family, face});
    if (it != cache->end()) return it->second;
  }
  lookup result{std::nullopt, face, split_face(face)};
  result.description = find_face(family, is_plain_face(face) ? nullptr : &face);
  if (!result.description && !result.split.empty() && result.split != face) {
    result.description = find_face(family, &result.split);
    if (result.description) result.face = result.split;
  }
  std::lock_guard<std::mutex> hold(*lock);
  if (cache->size() >= kCacheLimit) cache->clear();
  cache->emplace(std::make_pair(family, face), result);
  return result;
}

}  // namespace

FcConfig* vq_text_fontconfig() { return the_configs().fonts; }

std::optional<vq_text_font> vq_text_get_font(const std::string* family, const std::string* face, double size) {
  if (!family || !face || size == -1) return std::nullopt;
  size = size > 1 ? size : 1;  // NaN too
  const lookup found = find_font(*family, *face);
  if (found.description) return vq_text_font{*family, found.face, size};
  vq_message("vq_text.getFont: font not found %s %s or %s %g\n", family->c_str(), face->c_str(), found.split.c_str(),
             size);
  return std::nullopt;
}

vq_text_font vq_text_system_font(double size) { return {kSystemFamily, kSystemFace, size}; }

std::string vq_text_font_description(const vq_text_font& font) {
  lookup found = find_font(font.family, font.face);
  if (!found.description) found = find_font(kSystemFamily, kSystemFace);
  return found.description.value_or(kSystemFamily);
}
