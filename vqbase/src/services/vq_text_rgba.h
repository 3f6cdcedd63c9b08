// Titles are painted by cairo straight into RGBA memory. Cairo's ARGB32 words
// are B, G, R, A bytes on this little-endian machine, so every colour is given
// to cairo with red and blue exchanged: compositing treats the channels alike,
// and the bytes come out in RGBA order with no pass over the pixels afterwards.
#pragma once
#include <cairo.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ARGB32 words are B, G, R, A bytes here");

inline void vq_text_set_source_rgba(cairo_t* cr, double red, double green, double blue, double alpha) {
  cairo_set_source_rgba(cr, blue, green, red, alpha);
}
