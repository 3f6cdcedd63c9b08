// Frame requests completed against the document's state: the pin of a
// handle's asset, the viewer's time, the selected rate, normalised rates, and
// the frame info of a single asset.

#include "document/VQFrameRequests.h"
#include "library/VQEngineDictBuilder.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"

#include <gtest/gtest.h>

namespace {
// The rate callback in state captures this, so a fixture must stay at its address while state is
// in use; a copy's callback would still count on the original.
struct FrameRequestFixture {
  vq_sptr<zi_handle> handle = zi_handle::create(zi_string::create("shot"));
  vq_sptr<zi_vpin> pin = zi_vpin::create(zi_string::create("out"), VQF64(0.0));
  vq_sptr<zi_asset> asset;
  vq_sptr<zi_library> library;
  // Counts calls of the selectedTimescale callback, so a test can tell whether the selected rate
  // was consulted, not just which rate came out.
  int rateQuestions = 0;
  VQFrameRequestState state;

  // The library kept is the one returned by _add_asset, and the same one goes into state, so
  // looking up handle there can find pin.
  explicit FrameRequestFixture(const vq_sptr<zi_dict> &meta = VQEngineDictBuilder().f64("start", 2).f64("end", 6).dict()) {
    asset = zi_asset::create(handle, meta, pin);
    library = zi_library::create()->_add_asset(asset);
    state.library = library;
    state.viewerTime = 1.5;
    state.selectedTimescale = [this] {
      ++rateQuestions;
      return 23.976;
    };
  }
};

QVariant wrap(const vq_sptr<zi_object> &object) { return VQVariantFromObject(VQObject::newWithObject(object)); }
vq_sptr<zi_context> contextOf(const QVariantMap &info) { return vq_query<zi_context>(VQFrameObject(info[VQInfoContext])); }
} // namespace

TEST(FrameRequests, HandleAloneIsCompletedFromTheDocument) {
  FrameRequestFixture f;
  const auto infos = VQFrameInfosForRequest(QVariantMap{{VQInfoHandle, wrap(f.handle)}}, f.state);
  ASSERT_TRUE(infos);
  ASSERT_EQ(infos->size(), 1);
  const QVariantMap info = infos->at(0).toMap();
  EXPECT_EQ(VQFrameObject(info[VQInfoHandle]).get(), f.handle.get());
  // The cast brings both sides to the same base pointer type, so this compares object identity.
  EXPECT_EQ(VQFrameObject(info[VQInfoPin]).get(), static_cast<zi_object *>(f.pin.get()));
  const auto context = contextOf(info);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->_time(), 1.5);
  EXPECT_EQ(context->_catalog().get(), static_cast<zi_catalog *>(f.library.get()));
  // EXPECT_EQ on doubles is exact: the callback's 23.976 must have become 24000/1001, about
  // 23.976024, to pass.
  EXPECT_EQ(info[VQInfoTimescale].toDouble(), 24000.0 / 1001.0);
  // Time and library taken from the state show up only inside the context; they are not added as
  // keys of their own.
  EXPECT_FALSE(info.contains(VQInfoTimestamp) || info.contains(VQInfoLibrary));
  EXPECT_FALSE(info.contains(VQInfoBgnTimestamp) || info.contains(VQInfoEndTimestamp));

  // A handle the library does not hold gives an empty pin.
  const QVariantMap missing =
      VQFrameInfoForRequest({{VQInfoHandle, wrap(zi_handle::create(zi_string::create("gone")))}}, f.state);
  // Reading an absent key also yields an empty variant, so the key's presence is checked before
  // its emptiness.
  ASSERT_TRUE(missing.contains(VQInfoPin));
  EXPECT_FALSE(VQFrameObject(missing[VQInfoPin]));
}

TEST(FrameRequests, RatesTimesLibrariesAndOrder) {
  FrameRequestFixture f;
  const auto options = vq_dict_of({{zi_string::create("isTimeline"), VQF64(1)}});
  const QVariantList requests{
      QVariantMap{{VQInfoTimescale, 29.97}, {VQInfoTimestamp, 4.0}, {VQInfoPin, wrap(f.pin)}},
      QVariantMap{{VQInfoTimescale, 25}, {VQInfoContext, wrap(options)}, {VQInfoBgnTimestamp, 1.0},
                  {VQInfoEndTimestamp, 3.0}},
      // Something that is no library under the library key: no catalog.
      QVariantMap{{VQInfoLibrary, wrap(f.handle)}, {VQInfoHandle, wrap(f.handle)}},
  };
  const auto infos = VQFrameInfosForRequest(requests, f.state);
  ASSERT_TRUE(infos);
  ASSERT_EQ(infos->size(), 3);
  const QVariantMap first = infos->at(0).toMap(), second = infos->at(1).toMap(), third = infos->at(2).toMap();
  EXPECT_EQ(first[VQInfoTimescale].toDouble(), 30000.0 / 1001.0);
  // The request's own timestamp wins over the viewer's 1.5.
  EXPECT_EQ(contextOf(first)->_time(), 4.0);
  EXPECT_EQ(VQFrameObject(first[VQInfoPin]).get(), static_cast<zi_object *>(f.pin.get()));
  EXPECT_FALSE(first.contains(VQInfoHandle));

  EXPECT_EQ(second[VQInfoTimescale].toDouble(), 25.0);
  // A dictionary passed under the context key ends up as the new context's dictionary, as the same
  // object.
  EXPECT_EQ(contextOf(second)->_dict().get(), options.get());
  EXPECT_EQ(second[VQInfoBgnTimestamp].toDouble(), 1.0);
  EXPECT_EQ(second[VQInfoEndTimestamp].toDouble(), 3.0);
  EXPECT_FALSE(second.contains(VQInfoPin) || second.contains(VQInfoHandle));

  // The state's library does hold this handle, so the empty pin shows there is no fallback to it
  // once the request has a library key.
  EXPECT_FALSE(contextOf(third)->_catalog());
  EXPECT_FALSE(VQFrameObject(third[VQInfoPin]));
  // The selected rate is asked only for the request that named none.
  EXPECT_EQ(f.rateQuestions, 1);

  // Input that is neither a map nor a list gives no result at all, which differs from an empty
  // list.
  EXPECT_FALSE(VQFrameInfosForRequest(QStringLiteral("show this"), f.state));
  EXPECT_FALSE(VQFrameInfosForRequest(QVariant(), f.state));
}

TEST(FrameRequests, SingleAssetAtItsStartOrAtTheTime) {
  FrameRequestFixture f;
  QVariantMap info = VQFrameInfoForAsset(f.asset, 0, f.state);
  // A time of 0 selects the asset's start, here 2, and not the viewer's 1.5.
  EXPECT_EQ(contextOf(info)->_time(), 2.0);
  EXPECT_EQ(info[VQInfoBgnTimestamp].toDouble(), 2.0);
  EXPECT_EQ(info[VQInfoEndTimestamp].toDouble(), 6.0);
  EXPECT_EQ(VQFrameObject(info[VQInfoHandle]).get(), f.handle.get());
  EXPECT_EQ(VQFrameObject(info[VQInfoPin]).get(), static_cast<zi_object *>(f.pin.get()));
  // No rate of its own: the selected one.
  EXPECT_EQ(info[VQInfoTimescale].toDouble(), 24000.0 / 1001.0);
  // A nonzero time is used as given, even 0.5, which lies before the start of 2.
  EXPECT_EQ(contextOf(VQFrameInfoForAsset(f.asset, 0.5, f.state))->_time(), 0.5);

  // This metadata replaces the default, so the asset has a rate, stored as text, but no start or
  // end.
  FrameRequestFixture rated(VQEngineDictBuilder().text("timescale", "29.97").dict());
  info = VQFrameInfoForAsset(rated.asset, 0, rated.state);
  EXPECT_EQ(info[VQInfoTimescale].toDouble(), 30000.0 / 1001.0);
  EXPECT_EQ(rated.rateQuestions, 0);
  // With no start to move to, time 0 stays 0.
  EXPECT_EQ(contextOf(info)->_time(), 0.0);
}
