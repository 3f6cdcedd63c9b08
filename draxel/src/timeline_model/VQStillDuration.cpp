/*
 * Reads both defaults afresh on each call, so a changed still length applies to the next caller
 * without any caching.
 */
#include "timeline_model/VQStillDuration.h"

#include "kit/VQDefaults.h"

VQStillDuration VQStillDuration::fromDefaults() {
  VQDefaults &defaults = VQDefaults::standard();
  VQStillDuration still;
  still.count = defaults.integerForKey(QStringLiteral("stillDuration"));
  still.inSeconds = defaults.stringForKey(QStringLiteral("stillDurationUnit")) == QLatin1String("Seconds");
  return still;
}
