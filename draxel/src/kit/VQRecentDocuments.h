#pragma once
// The recently opened documents, most recent first, kept in the defaults.

#include "kit/VQDefaults.h"

#include <QStringList>

class VQRecentDocuments {
public:
  static constexpr int DefaultMaximum = 10;
  static inline const QString DefaultsKey = QStringLiteral("recentDocuments");

  explicit VQRecentDocuments(VQDefaults &defaults, int maximum = DefaultMaximum);

  QStringList paths() const;
  void noteDocument(const QString &path); // moves it to the front, drops the oldest beyond the maximum
  void removeDocument(const QString &path);
  void clear();

private:
  VQDefaults &defaults_;
  int maximum_;
};
