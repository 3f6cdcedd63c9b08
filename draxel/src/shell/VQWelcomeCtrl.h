#pragma once
// The welcome window's controller, as far as a new document needs it: the
// new-project settings.

#include <QVariantMap>

class VQWelcomeCtrl {
public:
  static VQWelcomeCtrl &sharedWelcomeCtrl();
  // The seven new-project settings; the built-in values while the window's
  // fields are not there.
  QVariantMap settingsDict() const;
};
