#pragma once

// The exact NTSC rate for a rate that is nearly 23.976, 29.97 or 59.94
// (24000/1001, 30000/1001, 60000/1001); any other rate as it is.
double VQNormalizedFrameRate(double rate);
