#pragma once
// A fixed-size vector of one scalar type, carried in QVariant between the
// program's layers. It keeps its element type (a type-encoding character
// such as 'd' for double), its count and its encoding text ("{?=dddd}").

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <vector>

class VQVector {
public:
  VQVector() = default;
  // Element types: c C s S i I l L q Q f d B. An unknown type gives an invalid vector.
  VQVector(char elementType, const std::vector<double> &values);
  VQVector(std::initializer_list<double> doubles); // 'd'

  // Parses "{?=dddd}" (or a bare "dddd") with the raw element bytes.
  static VQVector fromEncoding(const QString &encoding, const QByteArray &bytes);
  static int elementSize(char elementType); // 0 when unknown

  bool isValid() const { return elementType_ != 0; }
  char elementType() const { return elementType_; }
  int count() const { return count_; }
  QString encoding() const;
  const QByteArray &bytes() const { return bytes_; }

  double at(int index) const; // converted to double; 0 out of range
  void set(int index, double value);
  std::vector<double> toDoubles() const;

  bool operator==(const VQVector &other) const;
  bool operator!=(const VQVector &other) const { return !(*this == other); }

  QVariant toVariant() const;
  static bool isVector(const QVariant &value);

private:
  char elementType_ = 0;
  int count_ = 0;
  QByteArray bytes_;
};

Q_DECLARE_METATYPE(VQVector)

inline QVariant VQVector::toVariant() const { return QVariant::fromValue(*this); }
inline bool VQVector::isVector(const QVariant &value) { return value.metaType() == QMetaType::fromType<VQVector>(); }
