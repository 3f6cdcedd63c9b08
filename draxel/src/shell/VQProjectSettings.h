#pragma once
// A project's settings. So far only the table of video resolutions that the
// format pop-ups and the resolution labels use.

#include <QVariantMap>

class VQProjectSettings {
public:
  // Label -> [width, height] (two ints), built once; safe from any thread.
  static const QVariantMap &videoResolutionTable();
};
