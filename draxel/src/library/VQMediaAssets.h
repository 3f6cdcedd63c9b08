#pragma once
// Engine assets made from media files and web addresses: classification by
// extension, file facts, the media description read into metadata, and the
// placeholder an import shows while it runs. Nothing here installs anything
// in a library; callers do. Safe on worker threads (no GUI classes).

#include "vqbase/vq_asset.h"
#include "vqbase/vq_graph.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// Now, "EEE d MMM yyyy, HH:mm:ss z" in en_US.
QString VQCurrentDateString();
// A date in that same form; empty for an invalid date.
QString VQDateString(const QDateTime &date);

const QStringList &VQAudioExtensions();
const QStringList &VQImageExtensions();
const QStringList &VQMovieExtensions();
const QStringList &VQVisualExtensions();

// The lower-cased extension of the URL's last path component ("" for none,
// and for a name that only starts with a dot).
QString VQPathExtension(const QUrl &url);
bool VQIsAudioURL(const QUrl &url);
bool VQIsMovieURL(const QUrl &url);
bool VQIsImageURL(const QUrl &url);
bool VQIsVisualURL(const QUrl &url);
bool VQIsMediaURL(const QUrl &url);

// A byte count in decimal units ("Zero KB", "1 byte", "12 KB", "1.5 MB").
QString VQByteCountString(qint64 bytes);
// {"file-size", "file-created", "file-modified"}: empty texts for a missing
// file and for anything that is not a file URL.
QVariantMap VQFileInfo(const QUrl &url);

vq_sptr<zi_string> VQEngineString(const QString &text);

// The path handed to the media layer and the URL text stored in "url".
QString VQMediaPathText(const QUrl &url);
QString VQURLText(const QUrl &url);

// A media asset with a fresh handle; null when the media lasts no time.
vq_sptr<zi_asset> VQAssetFromURL(const QUrl &url);
// The graph that plays a new media asset of that type.
vq_sptr<zi_graph> VQMediaGraphForType(const vq_sptr<zi_string> &type, const vq_sptr<zi_dict> &description);
// The stand-in of an import that has not finished.
vq_sptr<zi_asset> VQStubAssetFromURL(const QUrl &url);
// The asset with the text entries merged into its metadata (new values win).
vq_sptr<zi_asset> VQAssetWithStringMeta(const vq_sptr<zi_asset> &asset, const QVariantMap *strings);

// The "color-space" name of a media description.
QString VQColorSpaceName(const vq_sptr<zi_dict> &description);
