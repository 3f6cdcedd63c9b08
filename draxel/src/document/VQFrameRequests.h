#pragma once
// What the viewer is told to show. Panes send a frame request (a dictionary,
// or a list of them) that may leave out library, time, pin or rate; it is
// completed here against the document's state into frame infos, each naming
// the pin to evaluate and its evaluation context.

#include "library/VQObject.h"

#include "vqbase/vq_library.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

inline const QString VQInfoHandle = QStringLiteral("VQInfoHandle");
inline const QString VQInfoPin = QStringLiteral("VQInfoPin");
inline const QString VQInfoContext = QStringLiteral("VQInfoContext");
inline const QString VQInfoTimestamp = QStringLiteral("VQInfoTimestamp");
inline const QString VQInfoLibrary = QStringLiteral("VQInfoLibrary");
inline const QString VQInfoTimescale = QStringLiteral("VQInfoTimescale");
inline const QString VQInfoBgnTimestamp = QStringLiteral("VQInfoBgnTimestamp");
inline const QString VQInfoEndTimestamp = QStringLiteral("VQInfoEndTimestamp");

// The document's state a request is completed against.
struct VQFrameRequestState {
  vq_sptr<zi_library> library;              // the story's current library
  double viewerTime = 0;                    // the time of the viewer's current context
  std::function<double()> selectedTimescale; // asked only when a request names no rate
};

// One frame info per request dictionary, in order; none when the request is
// neither a dictionary nor a list.
std::optional<QVariantList> VQFrameInfosForRequest(const QVariant &request, const VQFrameRequestState &state);
QVariantMap VQFrameInfoForRequest(const QVariantMap &request, const VQFrameRequestState &state);

// The frame info that shows one asset: at its "start" when the time is 0, at
// its own rate or the selected one when it has none.
QVariantMap VQFrameInfoForAsset(const vq_sptr<zi_asset> &asset, double time, const VQFrameRequestState &state);

// The engine object a value of a frame dictionary wraps (VQObject or a subclass).
vq_sptr<zi_object> VQFrameObject(const QVariant &value);
