#pragma once
// Named images from the program's resource folder recorded at start, for any
// layer that draws them.
#include "theme/VQImage.h"

#include <QString>

namespace VQBundleImages {
void recordBundle(const QString &folder);
// The named-image cache first, then the recorded folder.
VQImage imageNamed(const QString &name);
} // namespace VQBundleImages
