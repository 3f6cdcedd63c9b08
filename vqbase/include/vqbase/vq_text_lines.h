// Where the lines of a title lie, as the title renderer lays them out: for
// placing a caret on the rendered glyphs and finding the character under a
// point. Positions are in pixels of a frame width x height, y up from the
// frame's bottom edge; indexes are UTF-16 units of the whole text. Lines the
// frame cannot hold are not listed, as they are not drawn.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "vqbase/vq_attributed_string.h"
#include "vqbase/vq_host.h"

struct vq_text_line {
  double x = 0, y = 0;                // origin: left end of the baseline
  double ascent = 0, descent = 0;     // both positive
  uint64_t location = 0, length = 0;  // the line's characters, its breaking spaces included
};

// The layout the lines were read from (the title module's).
struct vq_text_line_layout;

class VQ_EXPORT vq_text_lines {
 public:
  vq_text_lines(const vq_attributed_string& text, double width, double height);
  ~vq_text_lines();
  vq_text_lines(const vq_text_lines&) = delete;
  vq_text_lines& operator=(const vq_text_lines&) = delete;

  const std::vector<vq_text_line>& lines() const { return lines_; }
  // The caret index nearest x (pixels from the line's origin) on a line: the
  // index after a character when x is past its middle, within the line.
  uint64_t index_at(size_t line, double x) const;
  // The caret's x for an index of a line, from the line's origin.
  double x_of_index(size_t line, uint64_t index) const;

 private:
  std::shared_ptr<const vq_text_line_layout> layout_;
  std::vector<vq_text_line> lines_;
};
