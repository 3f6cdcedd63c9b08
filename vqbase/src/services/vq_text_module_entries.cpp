// The entry point of the title module.
#include <pango/pangofc-fontmap.h>

#include "vq_text_canvas.h"
#include "vq_text_frame.h"
#include "vq_text_module.h"

namespace {
std::string describe(FcPattern* match) {
  PangoFontDescription* description = pango_fc_font_description_from_pattern(match, FALSE);
  char* text = pango_font_description_to_string(description);
  // Copied, because Pango's string must be released with g_free before returning.
  std::string found(text);
  g_free(text);
  pango_font_description_free(description);
  return found;
}

uint64_t index_at(const vq_text_line_layout& layout, const std::vector<vq_text_line>& lines, size_t line, double x) {
  return layout.index_at(lines, line, x);
}

double x_of_index(const vq_text_line_layout& layout, const std::vector<vq_text_line>& lines, size_t line,
                  uint64_t index) {
  return layout.x_of_index(lines, line, index);
}

// Filled by position, so the order here must follow the fields of vq_text_module.
const vq_text_module kEntries{&vq_text_paint, &describe, &vq_text_line_layout::lay_out, &index_at, &x_of_index};
}  // namespace

// C linkage keeps the name unmangled: it must equal VQ_TEXT_MODULE_ENTRY, which the loader looks
// up, and default visibility keeps it exported.
extern "C" __attribute__((visibility("default"))) const vq_text_module* vq_text_module_entries() { return &kEntries; }
