// Fonts of titles, found through the engine's own fontconfig configuration:
// the system's fonts plus the engine's alias file (fonts/velmora-fonts.conf in
// the resource folder, VQ_RESOURCE_DIR overriding the folder).
#pragma once
#include <fontconfig/fontconfig.h>

#include <optional>
#include <string>

#include "vqbase/vq_attributed_string.h"

// The configuration (made once, never destroyed).
FcConfig* vq_text_fontconfig();

// The font of family and face at size (raised to at least 1); nothing when
// either name is missing, size is exactly -1, or no installed font has that
// family (or a family the alias file maps it to) and face. A face written
// SemiBold is retried as Semi Bold. Logs what it could not find.
std::optional<vq_text_font> vq_text_get_font(const std::string* family, const std::string* face, double size);

// The font used when a text names none, or one that is not installed.
vq_text_font vq_text_system_font(double size);

// The Pango description (without size) of the installed face that font stands
// for; the system font's when it is not installed. Safe from any thread.
std::string vq_text_font_description(const vq_text_font& font);
