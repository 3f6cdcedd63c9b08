#pragma once
// The desktop's Trash in the user's data folder (Trash/files and
// Trash/info, each item with its .trashinfo naming where it came from),
// made when missing. Only that folder is ever used: nothing lands in the
// working folder when the data folder is missing.

#include <QString>

// Moves path into the Trash; inTrash receives where it now is. False, with
// the reason in error, when the Trash cannot take it (another file system,
// no data folder), and the file is then where it was.
bool VQMoveToTrash(const QString &path, QString *inTrash, QString *error);

// Puts a trashed file back at destination and drops its index entry.
bool VQRestoreFromTrash(const QString &inTrash, const QString &destination);
