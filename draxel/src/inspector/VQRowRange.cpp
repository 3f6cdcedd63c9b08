/*
 * Holds numbers within a row's bounds and compares values by the numbers they contain. clamped
 * sends a single number or each vector component through clampComponent, which asks rowBound for
 * the limits that apply to that component. sameNumbers reduces both sides to lists of doubles
 * first, so their types need not agree.
 */
#include "inspector/VQRowRange.h"

#include "kit/VQVector.h"
#include "nodes/VQParamKeys.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The bound of component index: a list gives one per component, a number one for all.
std::optional<double> rowBound(const QVariant &bound, int index) {
  if (!bound.isValid())
    return std::nullopt;
  if (bound.typeId() == QMetaType::QVariantList) {
    const QVariantList list = bound.toList();
    // The index wraps around: with bounds {0, 10}, component 3 takes 3 % 2 = 1, the bound 10. A
    // one-entry list thus serves all components.
    return list.isEmpty() ? std::nullopt : rowBound(list.value(index % list.size()), 0);
  }
  if (VQVector::isVector(bound)) {
    const VQVector vector = bound.value<VQVector>();
    return vector.count() > 0 ? std::optional<double>(vector.at(index % vector.count())) : std::nullopt;
  }
  bool ok = false;
  const double number = bound.toDouble(&ok);
  // Text that is no number, or an infinite bound, counts as no bound.
  return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

double clampComponent(double value, const QVariantMap &row, int index) {
  const std::optional<double> low = rowBound(row.value(VQParamKey::minValue), index);
  const std::optional<double> high = rowBound(row.value(VQParamKey::maxValue), index);
  // Crossed bounds are ignored. With a minimum of 10 and a maximum of 5, the two steps below would
  // turn every finite value into 5.
  if (low && high && *low > *high)
    return value;
  // What is no finite number stays for the node to refuse.
  if (!std::isfinite(value))
    return value;
  if (low && value < *low)
    value = *low;
  if (high && value > *high)
    value = *high;
  return value;
}

std::vector<double> numbersOf(const QVariant &value) {
  if (VQVector::isVector(value))
    return value.value<VQVector>().toDoubles();
  bool ok = false;
  const double number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
  return ok ? std::vector<double>{number} : std::vector<double>{};
}

} // namespace

namespace VQRowRange {

bool boundsNumbers(const QString &type) {
  static const QStringList numeric{QStringLiteral("slider"),     QStringLiteral("vector4d"),
                                   QStringLiteral("vector4i"),   QStringLiteral("vector3d"),
                                   QStringLiteral("rect"),       QStringLiteral("colour-dial"),
                                   QStringLiteral("colour-dial-combo")};
  return numeric.contains(type);
}

QVariant clamped(const QVariant &value, const QVariantMap &row) {
  if (VQVector::isVector(value)) {
    VQVector vector = value.value<VQVector>();
    for (int i = 0; i < vector.count(); ++i)
      vector.set(i, clampComponent(vector.at(i), row, i));
    return vector.toVariant();
  }
  bool ok = false;
  const double number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
  if (!ok || std::isnan(number))
    return value;
  return clampComponent(number, row, 0);
}

bool sameNumbers(const QVariant &a, const QVariant &b) {
  const std::vector<double> first = numbersOf(a), second = numbersOf(b);
  // The comparison is exact and includes the count: 2 equals the text "2", but the vector (1, 1)
  // differs from 1.
  return !first.empty() && first == second;
}

} // namespace VQRowRange
