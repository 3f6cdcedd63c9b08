#pragma once
// The activity log: one file per run in ~/Documents/Velmora/Logs, made at
// the first line, one update title per line. Shared by every open document.

#include <QString>

namespace VQActivityLog {
// Appends the line; a log that cannot be made is reported to the system log
// and tried again, under a new name, at the next line.
void append(const QString &title);
// The file of this run, empty before the first line.
QString path();
// Forgets the file, so the next line starts a new one (tests).
void reset();
} // namespace VQActivityLog
