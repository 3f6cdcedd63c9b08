#pragma once
// What an import tells the views of its document while it reads files: how
// far it is, and each file it could not read with why. Posted on the main
// thread with the document as sender.

#include <QString>

// userInfo: "importer" (a number naming the import), "done", "total".
inline const QString VQImportDidProgressNotification = QStringLiteral("VQImportDidProgressNotification");
// userInfo: "url" (QUrl), "reason" (text).
inline const QString VQImportDidFailNotification = QStringLiteral("VQImportDidFailNotification");
