#pragma once
// Rates that are meant to be NTSC but were measured or typed approximately
// (29.97, 29.975) snap to the exact fraction, so frame arithmetic agrees with
// media whose rate is 30000/1001.

double VQNormalizedFrameRate(double rate);
