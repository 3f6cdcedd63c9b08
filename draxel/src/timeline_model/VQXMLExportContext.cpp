#include "timeline_model/VQXMLExportContext.h"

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

void VQXMLExportContext::warn(const QString &line) {
  qWarning().noquote() << line;
  warnings.append(line);
}
