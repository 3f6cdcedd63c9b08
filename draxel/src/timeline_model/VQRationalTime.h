#pragma once
// Seconds as FCPXML time text ("21/2s", "3600s", "1001/30000s"): the closest
// fraction whose denominator stays below the rate's frame count per second.

#include <QString>

// The largest denominator used for a rate: the NTSC rates count in their
// thousand-and-one timebase, others in whole frames per second.
long long VQRationalTimeDenominator(double fps);

// The fraction itself: numerator with the time's sign, denominator above 0.
struct VQRationalTime {
  long long numerator = 0;
  long long denominator = 1;
};
VQRationalTime rationalTime(double seconds, double fps);

QString rationalTimeString(double seconds, double fps);
