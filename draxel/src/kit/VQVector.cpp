/*
 * Stores a short run of numbers of one type as packed bytes plus a one-letter type code, and
 * converts to and from double at the edges. elementSize is the base of the layout: the
 * constructors and fromEncoding use it to size or check the bytes, and at and set use it to find
 * an element.
 */
#include "kit/VQVector.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <cstring>

namespace {
// Copying the bytes avoids a misaligned read, since a byte array from elsewhere need not be
// aligned for T.
template <typename T> T load(const char *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T> void store(char *p, T v) { std::memcpy(p, &v, sizeof v); }

// Out-of-range values saturate instead of being undefined.
template <typename T> T narrow(double v) {
  if constexpr (std::is_floating_point_v<T>) {
    return T(v);
  } else {
    // NaN fails both comparisons below and would reach the undefined conversion.
    if (std::isnan(v))
      return 0;
    // The test is >= because the largest 64-bit integers round up as doubles, to a value that no
    // longer fits. For int8_t, 300 gives 127, while 3.7 is cut to 3.
    if (v >= double(std::numeric_limits<T>::max()))
      return std::numeric_limits<T>::max();
    if (v <= double(std::numeric_limits<T>::lowest()))
      return std::numeric_limits<T>::lowest();
    return T(v);
  }
}

const int kRegistered = [] {
  qRegisterMetaType<VQVector>("VQVector");
  return 0;
}();
} // namespace

// Size 0 doubles as the mark of an unknown type, which the constructor and fromEncoding test for.
// A new type needs a case here and in both at and set.
int VQVector::elementSize(char t) {
  switch (t) {
  case 'c': case 'C': case 'B': return 1;
  case 's': case 'S': return 2;
  case 'i': case 'I': case 'l': case 'L': case 'f': return 4; // 'l' is 32-bit in the encoding
  case 'q': case 'Q': case 'd': return 8;
  default: return 0;
  }
}

VQVector::VQVector(char elementType, const std::vector<double> &values) {
  // An unknown type leaves the vector as a default one and drops the values.
  if (!elementSize(elementType))
    return;
  elementType_ = elementType;
  count_ = int(values.size());
  bytes_ = QByteArray(count_ * elementSize(elementType), '\0');
  for (int i = 0; i < count_; ++i)
    set(i, values[size_t(i)]);
}

VQVector::VQVector(std::initializer_list<double> doubles) : VQVector('d', std::vector<double>(doubles)) {}

VQVector VQVector::fromEncoding(const QString &encoding, const QByteArray &bytes) {
  QString body = encoding;
  // "{?=fff}" has 7 characters, so mid(3, 3) leaves "fff". A bare "fff" is accepted as well.
  if (body.startsWith(QLatin1String("{?=")) && body.endsWith(QLatin1Char('}')))
    body = body.mid(3, body.size() - 4);
  if (body.isEmpty())
    return {};
  const char type = char(body.at(0).toLatin1());
  for (QChar c : body)
    if (c != QLatin1Char(type))
      return {}; // mixed members are a structure, not a vector
  const int size = elementSize(type);
  // The byte count must match exactly, since at and set check only the index against count_ and
  // rely on bytes_ being long enough: "fff" needs 12 bytes.
  if (!size || bytes.size() != qsizetype(size) * body.size())
    return {};
  VQVector v;
  v.elementType_ = type;
  v.count_ = int(body.size());
  v.bytes_ = bytes;
  return v;
}

QString VQVector::encoding() const {
  if (!isValid())
    return {};
  // Always writes the braces, so a vector read from a bare "fff" gives back "{?=fff}".
  return QStringLiteral("{?=%1}").arg(QString(count_, QLatin1Char(elementType_)));
}

double VQVector::at(int index) const {
  if (index < 0 || index >= count_)
    return 0;
  const char *p = bytes_.constData() + qsizetype(index) * elementSize(elementType_);
  switch (elementType_) {
  case 'c': return load<int8_t>(p);
  case 'C': return load<uint8_t>(p);
  case 'B': return load<uint8_t>(p) ? 1 : 0;
  case 's': return load<int16_t>(p);
  case 'S': return load<uint16_t>(p);
  case 'i': case 'l': return load<int32_t>(p);
  case 'I': case 'L': return load<uint32_t>(p);
  // A double holds whole numbers exactly only up to 2^53, so larger 64-bit values may come back
  // rounded, and a read followed by a set can change them.
  case 'q': return double(load<int64_t>(p));
  case 'Q': return double(load<uint64_t>(p));
  case 'f': return load<float>(p);
  case 'd': return load<double>(p);
  }
  return 0;
}

void VQVector::set(int index, double value) {
  if (index < 0 || index >= count_)
    return;
  // data() detaches a shared byte array first, so copies of this vector keep their old values.
  char *p = bytes_.data() + qsizetype(index) * elementSize(elementType_);
  switch (elementType_) {
  case 'c': store(p, narrow<int8_t>(value)); break;
  case 'C': store(p, narrow<uint8_t>(value)); break;
  // Any value other than zero is stored as 1, even 0.5, which a plain conversion would cut to 0.
  case 'B': store(p, uint8_t(value != 0)); break;
  case 's': store(p, narrow<int16_t>(value)); break;
  case 'S': store(p, narrow<uint16_t>(value)); break;
  case 'i': case 'l': store(p, narrow<int32_t>(value)); break;
  case 'I': case 'L': store(p, narrow<uint32_t>(value)); break;
  case 'q': store(p, narrow<int64_t>(value)); break;
  case 'Q': store(p, narrow<uint64_t>(value)); break;
  case 'f': store(p, float(value)); break;
  case 'd': store(p, value); break;
  }
}

std::vector<double> VQVector::toDoubles() const {
  std::vector<double> out(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i)
    out[size_t(i)] = at(i);
  return out;
}

bool VQVector::operator==(const VQVector &other) const {
  // Compares stored bytes, not numbers: 1.0 as 'f' and as 'd' are unequal, and so are 0.0 and
  // -0.0, while NaNs with the same bits are equal.
  return elementType_ == other.elementType_ && count_ == other.count_ && bytes_ == other.bytes_;
}
