#include "shell/VQWelcomeCtrl.h"

#include "document/VQProjectSettings.h"

VQWelcomeCtrl &VQWelcomeCtrl::sharedWelcomeCtrl() {
  static VQWelcomeCtrl shared;
  return shared;
}

QVariantMap VQWelcomeCtrl::settingsDict() const {
  return {{kVQProjectTitle, QStringLiteral("Untitled")},
          {kVQProjectVideoFormat, QStringLiteral("Larger (1080p - HD)")},
          {kVQProjectVideoFrameRate, QString::asprintf("%.2f", 30000.0 / 1001.0)},
          {kVQProjectAudioFormat, QStringLiteral("Stereo")},
          {kVQProjectStructure, QStringLiteral("Project/Show/Scene/Shot")},
          {kVQProjectScreenplayPath, QString()},
          {kVQProjectFormatNextClip, QStringLiteral("YES")}};
}
