#pragma once
// Files written under a hidden temporary name beside their destination
// (".<name>.<16 hex digits>.part") until they are complete. Those still
// open when the program ends are removed then; those a killed run left
// behind are removed at the next start, in every folder one was begun in.

#include <QString>
#include <QStringList>

namespace VQPartialFiles {
// A fresh temporary sibling of path.
QString siblingFor(const QString &path);
// Whether a file name is one siblingFor makes.
bool isPartialName(const QString &fileName);

// A partial file being written / no longer partial (finished, moved or removed).
void track(const QString &path);
void untrack(const QString &path);
// Removes every partial file still tracked (the program is ending).
void removeTracked();

// Removes the partial files left in the folders partial files were begun in
// (and in extraFolders), except those changed in the last minute, which may
// belong to a copy of the program still running. The number removed.
int removeLeftovers(const QStringList &extraFolders = {});
// Where the folders partial files were begun in are noted (for tests).
void setStateFile(const QString &path);
} // namespace VQPartialFiles
