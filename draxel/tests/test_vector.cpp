/*
 * Checks a typed numeric vector that travels inside a QVariant and describes itself with a text
 * encoding such as {?=dd}. Vectors are built from doubles, reduced to encoding plus raw bytes and
 * parsed back, and equality shows that nothing was lost. Input that cannot be parsed must give an
 * invalid vector, and numbers outside the element type's range are clamped.
 */
#include "kit/VQVector.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(VQVectorTest, KeepsTypeCountAndEncodingInsideQVariant) {
  const VQVector colour{0.25, 0.5, 0.75, 1.0};
  QVariantMap params{{"value", colour.toVariant()}};
  const QVariant stored = params.value("value");
  ASSERT_TRUE(VQVector::isVector(stored));
  const VQVector back = stored.value<VQVector>();
  EXPECT_EQ(back.elementType(), 'd');
  EXPECT_EQ(back.count(), 4);
  EXPECT_EQ(back.encoding(), "{?=dddd}");
  EXPECT_EQ(back.toDoubles(), std::vector<double>({0.25, 0.5, 0.75, 1.0}));
  EXPECT_EQ(stored, colour.toVariant()); // QVariant compares by value
  EXPECT_FALSE(VQVector::isVector(QVariant(4.0)));
}

TEST(VQVectorTest, EncodingRoundTripsForEachElementType) {
  struct Row {
    char type;
    std::vector<double> values;
    const char *encoding;
  };
  // Each value fits its element type exactly, so the doubles can be compared without a tolerance:
  // 1e15 needs more than 32 bits but is below 2^53.
  const Row rows[] = {
      {'d', {1.5, -2.25}, "{?=dd}"},
      {'f', {0.5, 3.0, -1.0}, "{?=fff}"},
      {'i', {-7, 8}, "{?=ii}"},
      {'q', {1e15, -3}, "{?=qq}"},
      {'C', {0, 255}, "{?=CC}"},
      {'B', {1, 0, 1}, "{?=BBB}"},
  };
  for (const Row &row : rows) {
    const VQVector v(row.type, row.values);
    EXPECT_EQ(v.encoding(), row.encoding);
    const VQVector parsed = VQVector::fromEncoding(v.encoding(), v.bytes());
    EXPECT_EQ(parsed, v) << row.encoding;
    EXPECT_EQ(parsed.toDoubles(), row.values) << row.encoding;
  }
}

TEST(VQVectorTest, MalformedInputGivesAnInvalidVector) {
  // Two doubles need 16 bytes, so 15 is one short.
  EXPECT_FALSE(VQVector::fromEncoding("{?=dd}", QByteArray(15, 0)).isValid()); // short data
  EXPECT_FALSE(VQVector::fromEncoding("{?=di}", QByteArray(12, 0)).isValid()); // mixed members
  EXPECT_FALSE(VQVector::fromEncoding("{?=}", {}).isValid());
  EXPECT_FALSE(VQVector::fromEncoding("{?=xx}", QByteArray(2, 0)).isValid());
  EXPECT_FALSE(VQVector('z', {1.0}).isValid());
  EXPECT_EQ(VQVector().encoding(), QString());
}

TEST(VQVectorTest, OutOfRangeValuesSaturate) {
  const VQVector v('c', {300, -300, std::nan("")});
  EXPECT_EQ(v.toDoubles(), std::vector<double>({127, -128, 0}));
  const VQVector big('Q', {1e30, -1});
  // at() returns a double, so the expected maximum is converted too and both sides round alike.
  EXPECT_EQ(big.at(0), double(std::numeric_limits<quint64>::max()));
  EXPECT_EQ(big.at(1), 0);
  EXPECT_EQ(big.at(5), 0); // past the end
}

} // namespace
