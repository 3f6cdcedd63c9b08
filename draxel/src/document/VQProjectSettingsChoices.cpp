// What a project's settings may hold and their defaults, apart from their
// engine form: the welcome window offers them before the engine is loaded.
#include "document/VQProjectSettings.h"

// Fixed tables of setting defaults, keys and choices, looking at no instance and no stored file.
// The default map and keys() name the same seven settings and must change together, since vqdict()
// writes by the key list while overDefaults() starts from the map.
QVariantMap VQProjectSettings::defaultDict() {
  return QVariantMap{
      {kVQProjectTitle, QStringLiteral("Untitled")},
      {kVQProjectVideoFormat, QStringLiteral("Larger (1080p - HD)")},
      {kVQProjectVideoFrameRate, QString::asprintf("%.2f", 30000.0 / 1001.0)},
      {kVQProjectAudioFormat, QStringLiteral("Stereo")},
      {kVQProjectStructure, QStringLiteral("Show/Scene/Shot")},
      {kVQProjectScreenplayPath, QString()},
      {kVQProjectFormatNextClip, QStringLiteral("YES")},
  };
}

const QStringList &VQProjectSettings::keys() {
  static const QStringList all{kVQProjectTitle,     kVQProjectVideoFormat,    kVQProjectVideoFrameRate,
                               kVQProjectAudioFormat, kVQProjectStructure,    kVQProjectScreenplayPath,
                               kVQProjectFormatNextClip};
  return all;
}

bool VQProjectSettings::containsKey(const QString &key) { return keys().contains(key); }

QStringList VQProjectSettings::audioFormatStrings() { return {QStringLiteral("Stereo"), QStringLiteral("Mono")}; }

// normalizedStructure() turns the first entry into "Project/Show" and the second into
// "Project/Show/Scene/Shot".
QStringList VQProjectSettings::storyStructureStrings() {
  return {QStringLiteral("Show"), QStringLiteral("Show \u2022 Scene \u2022 Shot")};
}
