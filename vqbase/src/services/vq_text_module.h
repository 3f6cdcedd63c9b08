// Title layout and painting with Pango and Cairo live in a module the engine
// loads with the first title or font look-up, so that a program showing no
// title does not load them.
#pragma once
#include <fontconfig/fontconfig.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vqbase/vq_dict.h"
#include "vqbase/vq_pixbuf.h"
#include "vqbase/vq_text_lines.h"

struct vq_text_module {
  // As vq_text_paint (vq_text_canvas.h).
  void (*paint)(const vq_pixbuf& buffer, const zi_dict* params, bool cleared);
  // The Pango description (without size) of a font fontconfig matched.
  std::string (*describe)(FcPattern* match);
  // The layout behind vq_text_lines, filling lines.
  std::shared_ptr<const vq_text_line_layout> (*lay_out_lines)(const vq_attributed_string& text, double width,
                                                               double height, std::vector<vq_text_line>& lines);
  uint64_t (*index_at)(const vq_text_line_layout& layout, const std::vector<vq_text_line>& lines, size_t line,
                       double x);
  double (*x_of_index)(const vq_text_line_layout& layout, const std::vector<vq_text_line>& lines, size_t line,
                       uint64_t index);
};

// The module's exported entry point: returns its table.
#define VQ_TEXT_MODULE_ENTRY "vq_text_module_entries"

// The module's table, loaded once and kept; null (reported) when the module
// cannot be loaded.
const vq_text_module* vq_text_module_load();
