#pragma once
// Frame requests of an edit point: the frame k frames from the one nearest
// a time, on a pin (a track for timeline edits, a clip for palette edits),
// optionally evaluated with a context (transition previews switch the
// transition off with "disabled").

#include "library/VQObject.h"

#include <QVariantMap>

#include <memory>

QVariantMap VQFrameInfoAtFrameOffset(const std::shared_ptr<VQObject> &pin, qint64 offset, double rate, double time);
QVariantMap VQFrameInfoAtFrameOffsetWithContext(const std::shared_ptr<VQObject> &pin, qint64 offset, double rate,
                                                double time, const std::shared_ptr<VQObject> &context);
// An engine dictionary {"disabled": int32 1}.
std::shared_ptr<VQObject> VQDisabledContext();
