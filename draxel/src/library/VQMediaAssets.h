#pragma once
// Engine assets made from media files and web addresses: classification by
// extension, file facts, the media description read into metadata, and the
// placeholder an import shows while it runs. Nothing here installs anything
// in a library; callers do. Safe on worker threads (no GUI classes).

#include "vqbase/vq_asset.h"
#include "library/VQMediaExtensions.h"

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

// A byte count in decimal units ("Zero KB", "1 byte", "12 KB", "1.5 MB").
QString VQByteCountString(qint64 bytes);
// {"file-size", "file-created", "file-modified"}: empty texts for a missing
// file and for anything that is not a file URL.
QVariantMap VQFileInfo(const QUrl &url);


// The path handed to the media layer and the URL text stored in "url".
QString VQMediaPathText(const QUrl &url);
QString VQURLText(const QUrl &url);

// A media asset with a fresh handle; null when the media lasts no time or a
// local file cannot be read as media, with why in `reason` ("file not found",
// "not readable", "empty file", "no picture or sound stream").
vq_sptr<zi_asset> VQAssetFromURL(const QUrl &url, QString *reason = nullptr);
// The timing, size and kind a media description gives; `fps` is 0 when it has
// no rate, and the other fields keep their defaults without a description.
struct VQMediaFacts {
  double start = 0, end = 0, fps;
  uint32_t width = 0, height = 0;
  vq_sptr<zi_string> type;
};
VQMediaFacts VQMediaFactsOf(const vq_sptr<zi_dict> &description, double defaultFps);
// The graph that plays a new media asset of that type.
vq_sptr<zi_graph> VQMediaGraphForType(const vq_sptr<zi_string> &type, const vq_sptr<zi_dict> &description);
// The stand-in of an import that has not finished.
vq_sptr<zi_asset> VQStubAssetFromURL(const QUrl &url);
// The asset with the text entries merged into its metadata (new values win).
vq_sptr<zi_asset> VQAssetWithStringMeta(const vq_sptr<zi_asset> &asset, const QVariantMap *strings);

// The "color-space" name of a media description.
QString VQColorSpaceName(const vq_sptr<zi_dict> &description);
