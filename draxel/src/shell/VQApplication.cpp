#include "shell/VQApplication.h"

#include "theme/VQThemeResources.h"

namespace {
QString &bundleFolder() {
  static QString folder;
  return folder;
}
} // namespace

VQApplication::VQApplication(int &argc, char **argv) : QApplication(argc, argv) {}

VQApplication *VQApplication::current() { return qobject_cast<VQApplication *>(QCoreApplication::instance()); }

QString VQApplication::bundle() {
  return bundleFolder().isEmpty() ? VQThemeResources::imageRoot() : bundleFolder();
}

void VQApplication::recordBundle(const QString &folder) { bundleFolder() = folder; }

VQImage VQApplication::imageNamed(const QString &name) {
  // The named-image cache answers first; the recorded bundle is searched only
  // when it is another folder than the image root.
  VQImage image = VQImage::imageNamed(name);
  if (!image.isNull() || bundleFolder().isEmpty() || bundleFolder() == VQThemeResources::imageRoot())
    return image;
  const QString saved = VQThemeResources::imageRoot();
  VQThemeResources::setImageRoot(bundleFolder());
  image = VQImage::imageNamed(name);
  VQThemeResources::setImageRoot(saved);
  return image;
}
