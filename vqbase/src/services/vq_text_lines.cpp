/*
 * Lays text out through the title module and forwards position queries to it; without the module
 * lines_ stays empty, so the range checks return 0 before the null table could be used.
 */
#include "vqbase/vq_text_lines.h"

#include "vq_text_module.h"

vq_text_lines::vq_text_lines(const vq_attributed_string& text, double width, double height) {
  if (const vq_text_module* module = vq_text_module_load())
    layout_ = module->lay_out_lines(text, width, height, lines_);
}

vq_text_lines::~vq_text_lines() = default;

uint64_t vq_text_lines::index_at(size_t line, double x) const {
  if (line >= lines_.size()) return 0;
  return vq_text_module_load()->index_at(*layout_, lines_, line, x);
}

double vq_text_lines::x_of_index(size_t line, uint64_t index) const {
  if (line >= lines_.size()) return 0;
  return vq_text_module_load()->x_of_index(*layout_, lines_, line, index);
}
