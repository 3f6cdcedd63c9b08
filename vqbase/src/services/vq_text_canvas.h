// Painting a text parameter dictionary into a pixel buffer: background, shadow,
// glyphs, then the rows turned into bottom-up, premultiplied RGBA.
#pragma once
#include "vqbase/vq_dict.h"
#include "vqbase/vq_pixbuf.h"

// buffer: 8-bit RGBA (layout 1), rows packed. Every byte is written unless the
// memory is already cleared (then only what is drawn). Runs on one thread at a time.
void vq_text_paint(const vq_pixbuf& buffer, const zi_dict* params, bool cleared);
