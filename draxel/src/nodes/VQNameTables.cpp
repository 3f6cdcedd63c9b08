/*
 * Supplies the fixed title lists and two ways of picking a title from them: by a stored index, or
 * by matching a numeric ratio. The ratio match depends on its numbers standing in the same order
 * as the titles.
 */
#include "nodes/VQNameTables.h"

#include <algorithm>
#include <cmath>

// Each table is made once and never destroyed: queues may read it at exit.
const QStringList &VQAspectRatioNames() {
  static const QStringList *names =
      new QStringList{"16:9", "4:3", "3:2", "2:1", "2.39:1", "2.35:1", "1.85:1", "1.43:1", "1:1", "Custom"};
  return *names;
}

const QStringList &VQFitNames() {
  static const QStringList *names = new QStringList{"No Fit", "Fit To Edges"};
  return *names;
}

const QStringList &VQTransitionTypeNames() {
  static const QStringList *names = new QStringList{"Cross Dissolve", "Dip To Color", "Fade In", "Fade Out"};
  return *names;
}

const QStringList &VQEaseTypeNames() {
  static const QStringList *names = new QStringList{"Constant", "Ease In", "Ease Out", "Ease In, Ease Out"};
  return *names;
}

QString VQNameAt(const QStringList &names, long long index) {
  return index >= 0 && index < names.size() ? names[qsizetype(index)] : QStringLiteral("Unknown");
}

QString aspectRatioTitle(double ratio) {
  // Runs parallel to the first nine titles, so 2.39 at index 4 gives "2.39:1"; "Custom" has no
  // number and must stay last.
  static const double ratios[] = {16.0 / 9.0, 4.0 / 3.0, 1.5, 2.0, 2.39, 2.35, 1.85, 1.43, 1.0};
  const QStringList &titles = VQAspectRatioNames();
  // 1.7778 misses 16:9 by about 0.000022, more than the 0.0000018 allowed, and ends as "Custom".
  for (size_t i = 0; i < std::size(ratios); ++i)
    if (std::fabs(ratio - ratios[i]) <= std::max(ratios[i], std::fabs(ratio)) * 1e-6)
      return titles[qsizetype(i)];
  return titles.last();
}
