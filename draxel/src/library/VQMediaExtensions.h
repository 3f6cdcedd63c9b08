#pragma once
// Which kind of media a URL names, by its lower-cased path extension. The
// lists are built once and kept; safe from any thread.

#include <QStringList>
#include <QUrl>

const QStringList &VQAudioExtensions();
const QStringList &VQImageExtensions();
const QStringList &VQMovieExtensions();
const QStringList &VQVisualExtensions();
// Extensions the loader takes as still images beyond what the MIME database says.
const QStringList &VQStillImageFormats();

// The lower-cased extension of the URL's last path component ("" for none,
// and for a name that only starts with a dot).
QString VQPathExtension(const QUrl &url);
bool VQIsAudioURL(const QUrl &url);
bool VQIsMovieURL(const QUrl &url);
bool VQIsImageURL(const QUrl &url);
bool VQIsVisualURL(const QUrl &url);
bool VQIsMediaURL(const QUrl &url);

// A local file URL whose file cannot be reached (moved or deleted media).
bool VQIsMissingLocalFile(const QUrl &url);
