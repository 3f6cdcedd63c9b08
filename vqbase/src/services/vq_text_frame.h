// Attributed text laid out in a frame with Pango: paragraphs from the top, each
// with the paragraph style found at its start; lines that do not fit in the
// frame's height are left out, as are all lines after them. Frames are used one
// at a time (Pango's font map is not shared between threads, and the layouts
// of recent texts are kept and shared by the frames made for them).
#pragma once
#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <mutex>
#include <vector>

#include "vqbase/vq_attributed_string.h"
#include "vqbase/vq_text_lines.h"

class vq_text_frame {
 public:
  vq_text_frame(const vq_attributed_string& text, double width, double height);
  ~vq_text_frame();
  vq_text_frame(const vq_text_frame&) = delete;
  vq_text_frame& operator=(const vq_text_frame&) = delete;

  // Fills and strokes the runs that fit, in order, with the frame's top-left
  // corner at (x, y), cairo's y axis pointing down, for RGBA memory (vq_text_rgba.h).
  void draw(cairo_t* cr, double x, double y) const;

  // Held by every use of Pango: its font map serves one thread at a time.
  static std::mutex& pango_lock();

  // Pango's layouts of a text's paragraphs (defined with the frame).
  struct paragraphs;

 private:
  friend struct vq_text_line_layout;
  // One glyph run where it lies. Valid while its frame lives.
  struct placed_run {
    PangoFont* font;
    PangoGlyphString* glyphs;
    const vq_text_attributes* attributes;
    double x, baseline;
  };
  std::vector<placed_run> place(double x, double y) const;
  static std::shared_ptr<const paragraphs> lay_out(const vq_attributed_string& text, int layout_width);
  static std::shared_ptr<const paragraphs> cached_lay_out(const vq_attributed_string& text, int layout_width);

  const vq_attributed_string& text_;
  double height_;
  std::shared_ptr<const paragraphs> laid_out_;
};

// The lines of a frame's layout as vq_text_lines lists them. The layouts come
// from the frame's cache, so the lines are the drawn ones.
struct vq_text_line_layout {
  struct placed;  // a listed line and its paragraph
  std::shared_ptr<const vq_text_frame::paragraphs> laid_out;
  std::vector<placed> placed_lines;
  ~vq_text_line_layout();

  // Lays text out in a frame of width x height, appending its lines to lines.
  static std::shared_ptr<const vq_text_line_layout> lay_out(const vq_attributed_string& text, double width,
                                                            double height, std::vector<vq_text_line>& lines);
  // As vq_text_lines::index_at and x_of_index, for a line listed (lines: those lay_out gave).
  uint64_t index_at(const std::vector<vq_text_line>& lines, size_t line, double x) const;
  double x_of_index(const std::vector<vq_text_line>& lines, size_t line, uint64_t index) const;
};
