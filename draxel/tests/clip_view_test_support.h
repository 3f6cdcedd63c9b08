#pragma once
// Shared by the clip view tests: a movie of one colour per second over a
// tone, a wait that keeps the event loop turning, and which primary colour
// a pixel shows.

#include <QRgb>
#include <QString>

#include <functional>

namespace cvfix {
// Red, green and blue seconds over a 1/8-amplitude tone, H.264 and AAC; empty
// when the ffmpeg program failed.
QString writeColourMovie(const QString &folder, const QString &size);
// Turns the event loop until done() holds or ms pass; done()'s last answer.
bool waitFor(const std::function<bool()> &done, int ms = 30000);
// 'r', 'g' or 'b' for a clearly red, green or blue pixel, else '?'.
char dominantPrimary(QRgb colour);
} // namespace cvfix
