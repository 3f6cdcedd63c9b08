#pragma once
// Which kind of media a URL names, by its lower-cased path extension.

#include <QUrl>

bool VQIsMovieURL(const QUrl &url);
bool VQIsImageURL(const QUrl &url);
bool VQIsAudioURL(const QUrl &url);
