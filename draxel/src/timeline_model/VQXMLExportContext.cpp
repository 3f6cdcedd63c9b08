#include "timeline_model/VQXMLExportContext.h"

#include <cmath>

#include <QtDebug>

void VQXMLExportContext::setExportClips(const VQXMLResourceList &list) {
  exportClips.clear();
  byUid_.clear();
  for (const auto &entry : list) {
    auto clip = std::dynamic_pointer_cast<VQXMLClip>(entry);
    if (!clip) continue;
    exportClips.append(clip);
    if (!byUid_.contains(clip->uid)) byUid_.insert(clip->uid, clip);
  }
}

std::shared_ptr<VQXMLClip> VQXMLExportContext::clipWithUid(const QString &uid) const {
  return byUid_.value(uid);
}

bool VQXMLExportContext::hasUsableTiming(const VQXMLClip &record) {
  if (std::isfinite(record.clipOffset) && std::isfinite(record.clipDuration)) return true;
  warn(QStringLiteral("interchange export: \"%1\" has no valid position in time and is left out").arg(record.name));
  return false;
}

void VQXMLExportContext::warn(const QString &line) {
  qWarning().noquote() << line;
  warnings.append(line);
}
