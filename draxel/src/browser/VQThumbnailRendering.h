#pragma once
// Pictures and waveform images of what a pin yields at a context, made for the
// interface. Finding the media is cheap and runs on the main thread; rendering
// runs on a worker.

#include "vqbase/vq_graph.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_sound.h"

#include <QColor>
#include <QImage>
#include <QSize>

// The picture the pin yields at the context; null when it yields none.
vq_sptr<zi_image> VQThumbnailPictureOf(const vq_sptr<zi_pin> &pin, const vq_sptr<zi_context> &context);
// The sound the pin yields over `seconds` from the context's time; null when none.
vq_sptr<zi_sound> VQThumbnailSoundOf(const vq_sptr<zi_pin> &pin, const vq_sptr<zi_context> &context,
                                     double seconds);

// The picture at that pixel size, top row first; a null image when it cannot
// be rendered. A movie frame no effect changed is averaged down on the CPU.
QImage VQRenderThumbnail(const vq_sptr<zi_image> &image, QSize size);
// The same, always drawn through the engine's renderer.
QImage VQDrawThumbnail(const vq_sptr<zi_image> &image, QSize size);
// The movie's frame at that time averaged down to that size, without the
// GPU; null for turned or deep pictures and whatever is no plain movie frame,
// which take VQRenderThumbnail.
QImage VQScaledFrameOfMovie(const QString &path, double time, QSize size);
// The waveform of the sound at that pixel size in the two colours.
QImage VQRenderWaveform(const vq_sptr<zi_sound> &sound, QSize size, const QColor &color,
                        const QColor &background);
