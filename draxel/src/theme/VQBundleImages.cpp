#include "theme/VQBundleImages.h"

#include "theme/VQThemeResources.h"

namespace {
QString &recordedBundleFolder() {
  static QString folder;
  return folder;
}
} // namespace

namespace VQBundleImages {

void recordBundle(const QString &folder) { recordedBundleFolder() = folder; }

VQImage imageNamed(const QString &name) {
  // The recorded bundle is searched only when it is another folder than the
  // image root.
  const QString &bundle = recordedBundleFolder();
  VQImage image = VQImage::imageNamed(name);
  if (!image.isNull() || bundle.isEmpty() || bundle == VQThemeResources::imageRoot())
    return image;
  const QString saved = VQThemeResources::imageRoot();
  VQThemeResources::setImageRoot(bundle);
  image = VQImage::imageNamed(name);
  VQThemeResources::setImageRoot(saved);
  return image;
}

} // namespace VQBundleImages
