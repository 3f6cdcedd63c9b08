#pragma once
// What a dropped file or folder holds for import: the media files below a
// folder (hidden entries skipped, folder links not followed), numbered
// still images folded into one image-sequence entry per folder and name
// ("shot.[0001:0120].exr", which the media layer reads as those frames).

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QUrl>

// The kinds a drop asks for: stills, movies and sounds, and folders.
inline const QString VQTypeImage = QStringLiteral("public.image");
inline const QString VQTypeAudiovisualContent = QStringLiteral("public.audiovisual-content");
inline const QString VQTypeFolder = QStringLiteral("public.folder");
inline const QStringList VQDropMediaTypes{VQTypeImage, VQTypeAudiovisualContent, VQTypeFolder};

// Whether the file's type is one of the kinds.
bool isMediaFile(const QUrl &url, const QStringList &types);
bool isMediaFile(const QFileInfo &file, const QStringList &types);
// A still image by its name: the MIME database's "image/" types and the
// formats it does not know (dpx, exr, ...).
bool isStillImageName(const QString &fileName);
// A folder: its media files, in walk order, with image sequences folded
// (after the other files). A media file: itself. Anything else: none.
QList<QUrl> mediaFilesAtURL(const QUrl &url, const QStringList &types = VQDropMediaTypes);
// Still images named name.<number>.ext in one folder become one entry
// name.[first:last].ext in input order's first place of the group, after
// the files that do not fold; a single frame (or one number twice) stays
// the first file met.
QList<QUrl> collapseImageSequences(const QList<QUrl> &urls);
// The first media file under the folder for each base name ("take 3" for
// "take 3.mov"), in mediaFilesAtURL's order: where moved media is looked for.
QHash<QString, QUrl> firstMediaFilesByBaseName(const QUrl &folder);
