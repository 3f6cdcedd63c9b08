#include "browser/VQBoxAverage.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// 16-bit sums of a column hold this many rows of 255.
constexpr uint32_t kRowsPerPartial = 257;

// partial[i] += row[i] for n bytes.
void addRow(const uint8_t *row, uint16_t *partial, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
    auto *low = reinterpret_cast<__m128i *>(partial + i), *high = reinterpret_cast<__m128i *>(partial + i + 8);
    _mm_storeu_si128(low, _mm_add_epi16(_mm_loadu_si128(low), _mm_unpacklo_epi8(bytes, zero)));
    _mm_storeu_si128(high, _mm_add_epi16(_mm_loadu_si128(high), _mm_unpackhi_epi8(bytes, zero)));
  }
#endif
  for (; i < n; ++i) partial[i] = uint16_t(partial[i] + row[i]);
}

// Rows [top, bottom) (at most kRowsPerPartial) summed down each column.
void sumRows(const uint8_t *data, size_t rowBytes, uint32_t top, uint32_t bottom, std::vector<uint16_t> &partial) {
  std::fill(partial.begin(), partial.end(), uint16_t(0));
  for (uint32_t y = top; y < bottom; ++y) addRow(data + size_t(y) * rowBytes, partial.data(), partial.size());
}

// One output row from the column sums of its band of `rows` rows.
template <typename Sum>
void writeMeans(const Sum *columns, const std::vector<uint32_t> &x0, uint32_t rows, QRgb *line) {
  for (size_t x = 0; x + 1 < x0.size(); ++x) {
    uint64_t sum[4] = {0, 0, 0, 0};  // A, R, G, B
    for (uint32_t sx = x0[x]; sx < x0[x + 1]; ++sx)
      for (size_t c = 0; c < 4; ++c) sum[c] += columns[size_t(sx) * 4 + c];
    const uint64_t n = uint64_t(rows) * (x0[x + 1] - x0[x]);
    auto mean = [n](uint64_t total) { return int((total + n / 2) / n); };
    line[x] = qRgba(mean(sum[1]), mean(sum[2]), mean(sum[3]), mean(sum[0]));
  }
}
} // namespace

QImage VQBoxAverageArgb(const uint8_t *data, size_t rowBytes, uint32_t width, uint32_t height, QSize size) {
  if (!data || size.isEmpty() || width < uint32_t(size.width()) || height < uint32_t(size.height())) return {};
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  const int w = size.width(), h = size.height();
  const size_t rowLength = size_t(width) * 4;
  // Each band of rows is first summed down its columns (cheap, in 16 bits),
  // then across the columns of each output pixel.
  std::vector<uint16_t> partial(rowLength);
  std::vector<uint32_t> columns;
  std::vector<uint32_t> x0(size_t(w) + 1);
  for (int x = 0; x <= w; ++x) x0[size_t(x)] = uint32_t(uint64_t(x) * width / uint32_t(w));
  for (int y = 0; y < h; ++y) {
    const uint32_t top = uint32_t(uint64_t(y) * height / uint32_t(h));
    const uint32_t bottom = uint32_t(uint64_t(y + 1) * height / uint32_t(h));
    auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
    if (bottom - top <= kRowsPerPartial) {
      sumRows(data, rowBytes, top, bottom, partial);
      writeMeans(partial.data(), x0, bottom - top, line);
      continue;
    }
    columns.assign(rowLength, 0u);
    for (uint32_t first = top; first < bottom; first += kRowsPerPartial) {
      sumRows(data, rowBytes, first, std::min(bottom, first + kRowsPerPartial), partial);
      for (size_t i = 0; i < rowLength; ++i) columns[i] += partial[i];
    }
    writeMeans(columns.data(), x0, bottom - top, line);
  }
  return out;
}
