#pragma once
// Making a picture smaller by averaging: each output pixel is the rounded mean
// of the source pixels its area covers.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

// Rows of 8-bit alpha-first pixels, top row first, averaged down to size (no
// larger than the source); premultiplied ARGB out.
QImage VQBoxAverageArgb(const uint8_t *data, size_t rowBytes, uint32_t width, uint32_t height, QSize size);
