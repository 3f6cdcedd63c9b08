#pragma once
// fontconfig's configuration for the program's fonts: the system's files
// parsed, the program's rules added and the font list built. Reading the
// configuration takes milliseconds of parsing; started before the application
// object connects to the display, it runs on a thread of its own meanwhile.
#include <fontconfig/fontconfig.h>

namespace VQFontConfigLoader {
// Starts building the configuration on its own thread; later calls do nothing.
void start();
// The built configuration, waited for when start() is still building it and
// built here when start() was never called; null once taken, or when
// fontconfig fails. The caller owns the reference.
FcConfig *take();
} // namespace VQFontConfigLoader
