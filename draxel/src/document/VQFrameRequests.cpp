/*
 * Fills in what a frame request leaves out and builds the infos the viewer draws from. A request
 * is first split into single dictionaries, and each gets a rate, a time and a library, from itself
 * or from the passed state. These lead to a pin and a new evaluation context. A single asset takes
 * a shorter path that reads its range and rate from its metadata.
 */
#include "document/VQFrameRequests.h"

#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"

#include "vqbase/vq_graph.h"
#include "vqbase/vq_time.h"

namespace {
QVariant wrapped(const vq_sptr<zi_object> &object) { return VQVariantFromObject(VQObject::newWithObject(object)); }

double normalizedRate(double rate) { return vq_timescale_to_double(vq_timescale_normalize(rate)); }

// Without an asset or metadata the number is 0, which VQFrameInfoForAsset treats as "no rate" for
// the timescale.
double metaNumber(const vq_sptr<zi_asset> &asset, const char *key) {
  const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  return meta ? VQNumberFromEngine(meta->_value_for_key(zi_string::create(key))) : 0;
}
} // namespace

vq_sptr<zi_object> VQFrameObject(const QVariant &value) {
  if (const auto object = VQObjectFromVariant(value)) return object->base();
  if (const auto asset = value.value<std::shared_ptr<VQAsset>>()) return asset->base();
  return nullptr;
}

QVariantMap VQFrameInfoForRequest(const QVariantMap &request, const VQFrameRequestState &state) {
  QVariantMap info;
  double rate = request.value(VQInfoTimescale).toDouble();
  // A missing rate converts to 0, so leaving it out and sending 0 both fall back to the selected
  // rate, or to 0 if there is no function to ask.
  if (vq_timescale_compare(rate, 0) == 0) rate = state.selectedTimescale ? state.selectedTimescale() : 0;
  // Tests for the key rather than the value, so an explicit timestamp of 0 is kept and does not
  // turn into the viewer's time.
  const double time =
      request.contains(VQInfoTimestamp) ? request.value(VQInfoTimestamp).toDouble() : state.viewerTime;
  // Naming a library rules out the fallback: if the value does not hold one, the library is null
  // and the state's is not used.
  const vq_sptr<zi_library> library = request.contains(VQInfoLibrary)
                                          ? vq_query<zi_library>(VQFrameObject(request.value(VQInfoLibrary)))
                                          : state.library;
  // A given pin is passed on as it is, with no lookup, and takes precedence over what the handle
  // would lead to.
  if (request.contains(VQInfoPin)) {
    info.insert(VQInfoPin, request.value(VQInfoPin));
    if (request.contains(VQInfoHandle)) info.insert(VQInfoHandle, request.value(VQInfoHandle));
  } else if (request.contains(VQInfoHandle)) {
    const vq_sptr<zi_handle> handle = vq_query<zi_handle>(VQFrameObject(request.value(VQInfoHandle)));
    const vq_sptr<zi_asset> asset = library && handle ? library->_asset(handle) : nullptr;
    info.insert(VQInfoHandle, request.value(VQInfoHandle));
    // The pin key is written even when the lookup fails, then wrapping null.
    info.insert(VQInfoPin, wrapped(asset ? vq_sptr<zi_object>(vq_query<zi_pin>(asset->_object())) : nullptr));
  }
  // The same key means two things: in the request it holds an options dictionary, in the info the
  // context created from those options.
  const vq_sptr<zi_dict> options = vq_query<zi_dict>(VQFrameObject(request.value(VQInfoContext)));
  info.insert(VQInfoContext, wrapped(zi_context::create(library, time, options)));
  info.insert(VQInfoTimescale, normalizedRate(rate));
  for (const QString &key : {VQInfoBgnTimestamp, VQInfoEndTimestamp})
    if (request.contains(key)) info.insert(key, request.value(key));
  return info;
}

std::optional<QVariantList> VQFrameInfosForRequest(const QVariant &request, const VQFrameRequestState &state) {
  QVariantList requests;
  if (request.typeId() == QMetaType::QVariantMap)
    requests << request;
  else if (request.typeId() == QMetaType::QVariantList)
    requests = request.toList();
  else
    return std::nullopt;
  QVariantList infos;
  // Entries of a list that are not dictionaries convert to empty ones and still yield an info, so
  // positions match the request. An empty list gives an empty list, not nullopt.
  for (const QVariant &one : requests) infos << VQFrameInfoForRequest(one.toMap(), state);
  return infos;
}

// Here a time of 0 means "from the start", unlike in a request: with a start of 12.5, time 0 gives
// a context at 12.5, and time 3 gives one at 3. A null asset still produces all the keys, with
// null objects and a range of 0 to 0.
QVariantMap VQFrameInfoForAsset(const vq_sptr<zi_asset> &asset, double time, const VQFrameRequestState &state) {
  const double start = metaNumber(asset, "start"), end = metaNumber(asset, "end");
  double rate = metaNumber(asset, "timescale");
  if (vq_timescale_compare(rate, 0) == 0) rate = state.selectedTimescale ? state.selectedTimescale() : 0;
  const vq_sptr<zi_object> object = asset ? asset->_object() : nullptr;
  return {
      {VQInfoHandle, wrapped(asset ? vq_sptr<zi_object>(asset->_handle()) : nullptr)},
      {VQInfoPin, wrapped(vq_sptr<zi_object>(vq_query<zi_pin>(object)))},
      {VQInfoContext, wrapped(zi_context::create(state.library, time == 0 ? start : time, nullptr))},
      {VQInfoBgnTimestamp, start},
      {VQInfoEndTimestamp, end},
      {VQInfoTimescale, normalizedRate(rate)},
  };
}
