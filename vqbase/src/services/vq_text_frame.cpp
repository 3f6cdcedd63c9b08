// Layout and drawing of attributed text with Pango and Cairo. Pango shapes and
// breaks the lines; the glyph runs are drawn here, because fill, outline and
// their colours follow the text's own attributes, which Pango does not know.
#include "vq_text_frame.h"

#include "vqbase/vq_text_lines.h"

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <cmath>
#include <string>
#include <vector>

#include "vq_text_font.h"
#include "vq_text_rgba.h"

namespace {

constexpr double kDefaultFontSize = 12;
constexpr double kMaxFontSize = 16384;
constexpr double kMaxSpacing = 100000;  // points; keeps Pango units in range

// A finite number within [low, high]; NaN gives fallback.
double bounded(double v, double low, double high, double fallback = 0) {
  // Infinities clamp to the nearer end, but std::clamp hands a NaN straight back, and rounding
  // that to an int later has no defined result, hence the separate branch.
  if (std::isnan(v)) return fallback;
  return std::clamp(v, low, high);
}

double font_size(const vq_text_font& font) {
  // A zero, negative or NaN size fails the comparison and becomes 12; a size of 20000 becomes
  // 16384.
  return font.size > 0 ? std::min(font.size, kMaxFontSize) : kDefaultFontSize;
}

vq_text_font font_of(const vq_text_attributes& a) { return a.font ? *a.font : vq_text_system_font(kDefaultFontSize); }

// PANGO_SCALE is 1024, so 1.5 points give 1536 units. Callers bound the value first: the widest
// frame, 1e6 points, gives 1,024,000,000 units, which still fits an int.
int pango_units(double points) { return int(std::lround(points * PANGO_SCALE)); }

PangoContext* pango_context() {
  // One context serves all layouts, so its settings must be complete before the first layout is
  // made from it.
  static PangoContext* const context = [] {  // never destroyed
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // The map searches the same configuration that vq_text_font_description matched against; with
    // another one, a description could resolve to a different font here.
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), vq_text_fontconfig());
    PangoContext* c = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(c, options);
    cairo_font_options_destroy(options);
    // Together with the metrics hinting turned off above, this keeps advances fractional, so line
    // widths and breaks do not depend on rounding to whole pixels.
    pango_context_set_round_glyph_positions(c, FALSE);
    return c;
  }();
  return context;
}

// The caller frees the result. The size is set as absolute so that the font map's resolution does
// not scale it: at 96 dpi an ordinary size of 12 would come out 16 units high.
PangoFontDescription* description_of(const vq_text_font& font) {
  PangoFontDescription* d = pango_font_description_from_string(vq_text_font_description(font).c_str());
  pango_font_description_set_absolute_size(d, font_size(font) * PANGO_SCALE);
  return d;
}

bool is_paragraph_end(char16_t c) { return c == u'\n' || c == u'\r' || c == u'\u2029'; }

void set_color(cairo_t* cr, const vq_text_color& c) {
  // With fewer than three components, the first one serves as red, green and blue alike.
  const bool grey = c.components < 3;
  vq_text_set_source_rgba(cr, bounded(c.c[0], 0, 1), bounded(grey ? c.c[0] : c.c[1], 0, 1),
                        bounded(grey ? c.c[0] : c.c[2], 0, 1), bounded(c.alpha, 0, 1));
}

}  // namespace

// Owns one reference to each layout and drops it in the destructor. The struct must therefore not
// be copied, as two lists would release the same layouts; it is shared through shared_ptr instead.
struct vq_text_frame::paragraphs {
  struct one {
    PangoLayout* layout = nullptr;
    uint64_t start = 0;              // UTF-16 index of its first unit
    // For "aéb" this is 0, 1, 3, 4. The offsets never decrease, which the binary searches from
    // bytes back to units rely on, and the end entry means the list is not empty even for an empty
    // paragraph.
    std::vector<uint32_t> offsets;   // byte offset of each of its UTF-16 units, and of its end
    double top = 0;
  };
  std::vector<one> list;

  ~paragraphs() {
    for (one& p : list) g_object_unref(p.layout);
  }
};

// Pango's layouts of every paragraph of text, wrapped at layout_width.
std::shared_ptr<const vq_text_frame::paragraphs> vq_text_frame::lay_out(const vq_attributed_string& text, int layout_width) {
  // Each pass lays out one paragraph, and the exit test comes after the paragraph is added. An
  // empty text thus still yields one empty paragraph, and "ab\n" yields "ab" and an empty one
  // starting at unit 3, so attributes_at is also asked for the index just past the text.
  auto laid_out = std::make_shared<paragraphs>();
  const std::u16string& units = text.text();
  double top = 0;
  uint64_t start = 0;
  for (;;) {
    uint64_t end = start;
    while (end < units.size() && !is_paragraph_end(units[end])) ++end;

    paragraphs::one p;
    p.start = start;
    const vq_attributed_string part(units.substr(start, end - start));
    const std::string utf8 = part.utf8(&p.offsets);
    const vq_text_attributes& first = text.attributes_at(start);
    const vq_paragraph_style style = first.paragraph.value_or(vq_paragraph_style{});

    PangoAttrList* attrs = pango_attr_list_new();
    for (const vq_attributed_string::run& run : text.runs()) {
      // Cuts the run to this paragraph, then turns units into bytes, which Pango's attributes
      // count in. A run over units 2 to 8 in a paragraph over 5 to 10 becomes 5 to 8, read from
      // offsets[0] and offsets[3].
      const uint64_t from = std::max(run.range.location, start);
      const uint64_t to = std::min(run.range.location + run.range.length, end);
      if (from >= to) continue;
      const guint byte_from = p.offsets[from - start], byte_to = p.offsets[to - start];
      PangoFontDescription* d = description_of(font_of(run.attributes));
      PangoAttribute* font = pango_attr_font_desc_new(d);
      // The attribute holds its own copy of the description, so this one can go. The attribute
      // itself passes to the list on insertion and must not be freed here.
      pango_font_description_free(d);
      font->start_index = byte_from, font->end_index = byte_to;
      pango_attr_list_insert(attrs, font);
      const double kern = bounded(run.attributes.kern.value_or(0), -kMaxSpacing, kMaxSpacing);
      if (kern != 0) {
        PangoAttribute* spacing = pango_attr_letter_spacing_new(pango_units(kern));
        spacing->start_index = byte_from, spacing->end_index = byte_to;
        pango_attr_list_insert(attrs, spacing);
      }
    }

    p.layout = pango_layout_new(pango_context());
    // The font of an empty paragraph still sets its height.
    PangoFontDescription* d = description_of(font_of(first));
    pango_layout_set_font_description(p.layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(p.layout, utf8.data(), int(utf8.size()));
    pango_layout_set_attributes(p.layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_width(p.layout, layout_width);
    pango_layout_set_wrap(p.layout, PANGO_WRAP_WORD_CHAR);
    // Alignment 3 falls through to left here and turns on justification below, so a line that
    // Pango does not stretch, such as a paragraph's last, sits at the left.
    pango_layout_set_alignment(p.layout, style.alignment == 1   ? PANGO_ALIGN_RIGHT
                                         : style.alignment == 2 ? PANGO_ALIGN_CENTER
                                                                : PANGO_ALIGN_LEFT);
    pango_layout_set_justify(p.layout, style.alignment == 3);
    pango_layout_set_spacing(p.layout, pango_units(bounded(style.line_spacing, 0, kMaxSpacing)));

    p.top = top;
    PangoRectangle logical;
    pango_layout_get_extents(p.layout, nullptr, &logical);
    // Paragraph spacing is added after the whole layout, while line spacing is already inside its
    // height. A layout of 20480 units with a spacing of 6 puts the next paragraph 26 points
    // further down.
    top += double(logical.height) / PANGO_SCALE + bounded(style.paragraph_spacing, 0, kMaxSpacing);
    laid_out->list.push_back(std::move(p));

    if (end >= units.size()) break;
    // A CR LF pair counts as one separator: in "a\r\nb" the second paragraph starts at unit 3.
    // Stepping over the CR alone would add an empty paragraph between them.
    start = end + (units[end] == u'\r' && end + 1 < units.size() && units[end + 1] == u'\n' ? 2 : 1);
  }
  return laid_out;
}

namespace {

// Runs must also be divided at the same places. Equal formatting split differently counts as a
// mismatch, which costs a new layout but cannot give a wrong one.
bool same_runs(const vq_attributed_string& a, const vq_attributed_string& b) {
  return a.text() == b.text() &&
         std::equal(a.runs().begin(), a.runs().end(), b.runs().begin(), b.runs().end(),
                    [](const auto& x, const auto& y) { return x.range == y.range && x.attributes == y.attributes; });
}

}  // namespace

// Titles are often painted again with the same text (a buffer made anew, only a
// colour or the shadow changed), and laying out is much of a one-line title's
// cost, so the last few layouts are kept. An entry is taken only for the same
// text with equal attributes everywhere and the same width: every input of the
// layout is compared, nothing is trusted to a hash.
std::shared_ptr<const vq_text_frame::paragraphs> vq_text_frame::cached_lay_out(const vq_attributed_string& text,
                                                                              int layout_width) {
  struct entry {
    vq_attributed_string text;
    int layout_width;
    std::shared_ptr<const paragraphs> laid_out;
  };
  constexpr size_t kKept = 8;
  constexpr size_t kMaxKeptUnits = 16384;  // long texts are laid out each time rather than held
  // Never destroyed: the text port's thread may outlive static destructors.
  static std::mutex* const lock = new std::mutex;
  static auto* const recent = new std::vector<entry>;
  // Held during the layout as well. This function must not take pango_lock itself:
  // vq_text_line_layout::lay_out calls it with that lock held, and a std::mutex cannot be locked
  // twice by one thread.
  std::lock_guard<std::mutex> hold(*lock);
  for (auto it = recent->begin(); it != recent->end(); ++it) {
    if (it->layout_width == layout_width && same_runs(it->text, text)) {
      // Moves the hit to the front and keeps the order of the rest: with A, B, C, D and a hit on
      // C, the list becomes C, A, B, D.
      std::rotate(recent->begin(), it, it + 1);  // most recent first
      return recent->front().laid_out;
    }
  }
  std::shared_ptr<const paragraphs> made = lay_out(text, layout_width);
  if (text.length() > kMaxKeptUnits) return made;
  // The last entry is the one unused for longest. Dropping it does not free layouts that a frame
  // or line layout still shares.
  if (recent->size() == kKept) recent->pop_back();
  recent->insert(recent->begin(), entry{text, layout_width, made});
  return made;
}

// The frame keeps a reference to text, not a copy, so text must outlive it. The width is bounded
// below at 0 because Pango takes -1 to mean no wrapping. pango_lock is not taken here or in draw,
// so the caller has to hold it.
vq_text_frame::vq_text_frame(const vq_attributed_string& text, double width, double height)
    : text_(text), height_(height), laid_out_(cached_lay_out(text, pango_units(bounded(width, 0, 1e6)))) {}

vq_text_frame::~vq_text_frame() = default;

// Walks paragraphs, lines and runs in turn, converting Pango's units within a layout to positions
// from (x, y). The glyphs come from the shared layout but the attributes from this frame's own
// text.
std::vector<vq_text_frame::placed_run> vq_text_frame::place(double x, double y) const {
  std::vector<placed_run> placed;
  for (const paragraphs::one& p : laid_out_->list) {
    PangoLayoutIter* it = pango_layout_get_iter(p.layout);
    bool fits = true;
    do {
      PangoRectangle line_box;
      pango_layout_iter_get_line_extents(it, nullptr, &line_box);
      // Half a point of tolerance absorbs rounding: in a frame 40 high, a line ending at 40.4
      // stays and one ending at 40.6 ends the walk. vq_text_line_layout::lay_out makes the same
      // test, and the two must agree for the listed lines to be the drawn ones.
      if (p.top + double(line_box.y + line_box.height) / PANGO_SCALE > height_ + 0.5) {
        fits = false;
        break;
      }
      const double baseline = y + p.top + double(pango_layout_iter_get_baseline(it)) / PANGO_SCALE;
      // The line's box already includes the shift from alignment. Runs are listed in visual order,
      // so adding up their widths gives each one's left edge, for right-to-left text too.
      int run_x = line_box.x;
      for (GSList* node = pango_layout_iter_get_line_readonly(it)->runs; node; node = node->next) {
        auto* run = static_cast<PangoGlyphItem*>(node->data);
        const double origin = x + double(run_x) / PANGO_SCALE;
        run_x += pango_glyph_string_get_width(run->glyphs);
        // The run's attributes, found through the UTF-16 index of its first byte.
        const auto unit = std::lower_bound(p.offsets.begin(), p.offsets.end(), uint32_t(run->item->offset));
        // With offsets 0, 1, 3, 4, a run starting at byte 3 gives unit 2 of the paragraph. The
        // attributes found there apply to the whole run.
        const vq_text_attributes& a = text_.attributes_at(p.start + uint64_t(unit - p.offsets.begin()));
        placed.push_back({run->item->analysis.font, run->glyphs, &a, origin, baseline});
      }
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    if (!fits) break;
  }
  return placed;
}

void vq_text_frame::draw(cairo_t* cr, double x, double y) const {
  for (const placed_run& r : place(x, y)) {
    const vq_text_attributes& a = *r.attributes;
    const vq_text_color fill = a.foreground.value_or(vq_text_color::grey(0, 1));
    const double stroke = bounded(a.stroke_width.value_or(0), -1000, 1000);
    // The sign of the stroke width picks the mode: zero fills only, a positive width outlines
    // only, and a negative one fills and then outlines, so that the outline lies on top.
    if (stroke <= 0) {
      set_color(cr, fill);
      cairo_move_to(cr, r.x, r.baseline);
      pango_cairo_show_glyph_string(cr, r.font, r.glyphs);
    }
    if (stroke != 0) {
      // Drops any path or current point left on the context, which would otherwise be stroked
      // along with the glyphs.
      cairo_new_path(cr);
      cairo_move_to(cr, r.x, r.baseline);
      pango_cairo_glyph_string_path(cr, r.font, r.glyphs);
      cairo_set_line_width(cr, std::fabs(stroke) / 100 * font_size(font_of(a)));
      set_color(cr, a.stroke_color.value_or(fill));
      cairo_stroke(cr);
    }
  }
}

std::mutex& vq_text_frame::pango_lock() {
  static std::mutex* const lock = new std::mutex;  // never destroyed, like the layouts it guards
  return *lock;
}

// Both pointers lead into the layouts that laid_out shares, so they hold as long as the
// vq_text_line_layout does, even after the cache has dropped the entry.
struct vq_text_line_layout::placed {
  PangoLayoutLine* line;
  const vq_text_frame::paragraphs::one* paragraph;
};

// Defined here because destroying the vector needs the complete type of placed, which the header
// only declares.
vq_text_line_layout::~vq_text_line_layout() = default;

namespace {
// UTF-16 index (within the paragraph) of a byte offset of its text.
uint64_t unit_of(const vq_text_frame::paragraphs::one& p, int byte) {
  // Gives the first unit at or after the byte, so among units with equal offsets the first one
  // wins. Negative bytes count as 0.
  const auto it = std::lower_bound(p.offsets.begin(), p.offsets.end(), uint32_t(std::max(byte, 0)));
  return uint64_t(it - p.offsets.begin());
}
}  // namespace

std::shared_ptr<const vq_text_line_layout> vq_text_line_layout::lay_out(const vq_attributed_string& text,
                                                                        double width, double height,
                                                                        std::vector<vq_text_line>& lines) {
  // Each line goes into lines and placed_lines together, and index_at and x_of_index use one index
  // for both. The two match only if lines was empty on entry.
  auto layout = std::make_shared<vq_text_line_layout>();
  std::lock_guard<std::mutex> hold(vq_text_frame::pango_lock());
  layout->laid_out = vq_text_frame::cached_lay_out(text, pango_units(bounded(width, 0, 1e6)));
  const double frame_height = bounded(height, 0, 1e7);
  for (const vq_text_frame::paragraphs::one& p : layout->laid_out->list) {
    PangoLayoutIter* it = pango_layout_get_iter(p.layout);
    bool fits = true;
    do {
      PangoRectangle line_box;
      pango_layout_iter_get_line_extents(it, nullptr, &line_box);
      if (p.top + double(line_box.y + line_box.height) / PANGO_SCALE > frame_height + 0.5) {
        fits = false;
        break;
      }
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
      const double baseline = p.top + double(pango_layout_iter_get_baseline(it)) / PANGO_SCALE;
      PangoRectangle logical;
      pango_layout_line_get_extents(line, nullptr, &logical);
      vq_text_line l;
      l.x = double(line_box.x) / PANGO_SCALE;
      // Measured upwards from the frame's bottom edge: a baseline 30 below the top of a frame 100
      // high gives 70.
      l.y = frame_height - baseline;
      // The line's extents are relative to its baseline, with y negative above it: a y of -10240
      // and a height of 13312 give an ascent of 10 and a descent of 3.
      l.ascent = double(-logical.y) / PANGO_SCALE;
      l.descent = double(logical.y + logical.height) / PANGO_SCALE;
      const uint64_t first = unit_of(p, line->start_index);
      l.location = p.start + first;
      // Pango's byte length becomes a count of UTF-16 units. Paragraph separators were never part
      // of the layout, so they belong to no line: in "a\nb" the lines start at 0 and 2, each with
      // length 1.
      l.length = unit_of(p, line->start_index + line->length) - first;
      lines.push_back(l);
      layout->placed_lines.push_back({line, &p});
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    if (!fits) break;
  }
  return layout;
}

uint64_t vq_text_line_layout::index_at(const std::vector<vq_text_line>& lines, size_t line, double x) const {
  const placed& at = placed_lines[line];
  const vq_text_frame::paragraphs::one& p = *at.paragraph;
  int byte = 0, trailing = 0;
  {
    std::lock_guard<std::mutex> hold(vq_text_frame::pango_lock());
    // Here x counts from the line's own left edge, without the x listed for the line. Beyond
    // either end Pango still reports the nearest position, so its return value is not needed.
    pango_layout_line_x_to_index(at.line, pango_units(bounded(x, -1e6, 1e6)), &byte, &trailing);
  }
  uint64_t unit = unit_of(p, byte);
  // Past a cluster's middle: the caret goes after its characters (a surrogate pair is one).
  for (int k = 0; k < trailing && unit + 1 < p.offsets.size(); ++k) {
    // Each pass steps over one character, that is, over the units that share an offset. The bounds
    // stop at the end entry, so unit stays a valid index.
    const uint32_t from = p.offsets[unit];
    while (unit + 1 < p.offsets.size() && p.offsets[unit] == from) ++unit;
  }
  return std::clamp(p.start + unit, lines[line].location, lines[line].location + lines[line].length);
}

double vq_text_line_layout::x_of_index(const std::vector<vq_text_line>& lines, size_t line, uint64_t index) const {
  const placed& at = placed_lines[line];
  const vq_text_frame::paragraphs::one& p = *at.paragraph;
  const vq_text_line& l = lines[line];
  // Clamping comes before the subtraction, so the unsigned result cannot wrap: a line at 10 with
  // length 5 in a paragraph starting at 8 turns index 20 into 15, then 7.
  const uint64_t unit = std::clamp(index, l.location, l.location + l.length) - p.start;
  int x = 0;
  std::lock_guard<std::mutex> hold(vq_text_frame::pango_lock());
  // The 0 asks for the leading edge of the character at that byte; the end entry of offsets stands
  // for the position after the last character.
  pango_layout_line_index_to_x(at.line, int(p.offsets[std::min<uint64_t>(unit, p.offsets.size() - 1)]), 0, &x);
  return double(x) / PANGO_SCALE;
}
