#pragma once
// The viewer draws the engine's textures without copies: Qt's contexts share
// one global context, and the engine adopts Qt's EGL display and shares its
// own root context with that global one before it enumerates devices.

namespace VQGLSharing {
// Before QApplication: shared contexts and a default 3.3 core format.
void prepare();
// After QApplication: hands Qt's EGL display and global context to the
// engine. False when Qt draws without EGL (offscreen) or the engine already
// enumerated its devices; the engine then works alone.
bool shareWithEngine();
} // namespace VQGLSharing
