#pragma once
// Puts a finished movie at its destination. A file already there goes to
// the user's Trash, or where the Trash cannot take it, waits as a hidden
// backup beside it until the new one is in place; the new one takes its
// permissions (and its owner where the system allows), so a private movie
// stays private.

#include <QString>

// Moves written to destination; on failure written is removed, any old file
// is back where it was, and error says why.
bool replaceMovieFile(const QString &written, const QString &destination, QString *error);
