#pragma once
// Small services on strings used across the program: timecode text and its
// parsing, yes/no words, the order of screenplay title-page keys, repetition,
// video resolution labels and codec display names.

#include <QSizeF>
#include <QString>

// The result of a comparison: the first before, equal to, or after the second.
enum VQComparisonResult { VQOrderedAscending = -1, VQOrderedSame = 0, VQOrderedDescending = 1 };

namespace VQAdditions {

// True for "yes", "1", "true" and "on" in any case, nothing else.
bool isEnabled(const QString &string);

// Timecode text of a time at a frame rate ("01:01:01:13"; ";" before the
// frames for drop-frame rates). Safe from any thread.
QString timecodeWithTimeInSeconds(double seconds, double timescale);
// The time of a timecode as decimal text that reads back as the same double,
// or "" when the text (or the rate) is unusable.
QString timeInSecondsWithTimecode(const QString &timecode, double timescale);

// Title-page keys ("Title", "Credit", "Author", "Source", "Notes",
// "Copyright", in any case) order after every other key and after the keys
// that follow them in that list; other keys compare without case. Keys equal
// without case compare as the same. Sort descending with it.
VQComparisonResult VQScreenplayInfoKeyCompare(const QString &key, const QString &other);

QString repeatTimes(const QString &string, quint64 count);

// A label of the resolution table, or "Custom <width> x <height>".
QString videoResolutionWithSize(quint32 width, quint32 height);
// The table's label for that height, or a null string.
QString videoResolutionWithHeight(quint32 height);
// "1920x1080" for a table label; a custom label without the word "Custom";
// a null string for anything else.
QString sizeAsStringWithVideoResolution(const QString &label);
// The size of a label, or 0 x 0.
QSizeF sizeWithVideoResolution(const QString &label);

// Display names from the codec tables, or the code itself.
QString videoCodecWithCode(const QString &code);
QString audioCodecWithCode(const QString &code);
QString videoChromaWithCode(const QString &code);

} // namespace VQAdditions
