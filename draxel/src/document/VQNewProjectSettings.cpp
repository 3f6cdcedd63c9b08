/*
 * Keeps two replaceable callbacks, one giving a new project's settings and one showing the project
 * chooser, each in a static built on first use. Both are tested before the call, since calling an
 * empty std::function throws.
 */
#include "document/VQNewProjectSettings.h"

#include "document/VQProjectSettings.h"

namespace {
// Function-local: the welcome window sets these from a static initialiser.
std::function<QVariantMap()> &source() {
  static std::function<QVariantMap()> value;
  return value;
}
std::function<void()> &chooser() {
  static std::function<void()> value;
  return value;
}
} // namespace

// The rate text is 30000 / 1001 rounded to two decimals, "29.97"; the structure already begins
// with "Project/".
QVariantMap VQNewProjectSettings::builtIn() {
  return {{kVQProjectTitle, QStringLiteral("Untitled")},
          {kVQProjectVideoFormat, QStringLiteral("Larger (1080p - HD)")},
          {kVQProjectVideoFrameRate, QString::asprintf("%.2f", 30000.0 / 1001.0)},
          {kVQProjectAudioFormat, QStringLiteral("Stereo")},
          {kVQProjectStructure, QStringLiteral("Project/Show/Scene/Shot")},
          {kVQProjectScreenplayPath, QString()},
          {kVQProjectFormatNextClip, QStringLiteral("YES")}};
}

// The source is asked again at each call; nothing is cached.
QVariantMap VQNewProjectSettings::current() { return source() ? source()() : builtIn(); }

void VQNewProjectSettings::setSource(std::function<QVariantMap()> value) { source() = std::move(value); }

void VQNewProjectSettings::showChooser() {
  if (chooser()) chooser()();
}

void VQNewProjectSettings::setChooser(std::function<void()> value) { chooser() = std::move(value); }
