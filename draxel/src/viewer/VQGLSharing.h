#pragma once
// The viewer draws the engine's textures without copies: Qt's contexts share
// one global context, and the engine adopts Qt's EGL display and shares its
// own root context with that global one before it enumerates devices.
//
// The global context is made on first need, not with the application: the
// welcome window draws without OpenGL, so a start loads no GL driver.

namespace VQGLSharing {
// Before QApplication: shared contexts and a default 3.3 core format.
void prepare();
// After QApplication, before the first viewer or project: makes Qt's global
// context when prepare() asked for one, then hands Qt's EGL display and that
// context to the engine. Only the first call acts; later calls return its
// answer. False when Qt draws without EGL (offscreen) or the engine already
// enumerated its devices; the engine then works alone.
bool shareWithEngine();
} // namespace VQGLSharing
