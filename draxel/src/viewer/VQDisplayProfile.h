#pragma once
// The display's colour profile: the ICC bytes on the X root window's
// "_ICC_PROFILE" property; empty on other platforms or when none is set.

#include <QByteArray>

namespace VQDisplayProfile {
QByteArray rootWindowProfile();
}
