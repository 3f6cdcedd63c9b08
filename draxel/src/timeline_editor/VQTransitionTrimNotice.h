#pragma once
// What a transition across a cut moves when its clips are trimmed to make
// room for it: the trim ripples, so the clips before the cut may move later
// and those after it earlier. Found by laying the transition on a copy of
// the track, so the sentence names the moves the edit will make.

#include "timeline_model/VQTrackModel.h"

#include <QString>

// One line per clip that moves ("movieA moves 12 frames later."), or empty
// when nothing moves.
QString VQTransitionTrimMoves(const VQTrackModel &track, double cut, qint32 type, double frameRate);
