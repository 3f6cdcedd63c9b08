// Wrappers of engine values: equality follows the engine's comparison, hash
// the object's address, so equal handles made apart meet in a QHash.

#include "library/VQObject.h"
#include "library/VQTagNode.h"

#include "vqbase/vq_string.h"

#include <gtest/gtest.h>

#include <QHash>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// Returns the base pointer type that the wrappers take, so the tests need not convert each string.
vq_sptr<zi_object> str(const char *text) { return vq_sptr<zi_object>(zi_string::create(text)); }
} // namespace

TEST(EngineWrappers, EqualityFollowsEngineCompare) {
  // Two separate engine strings with the same text: equality has to come from comparing the
  // values, not the addresses.
  auto a = VQObject::newWithObject(str("alpha"));
  auto sameText = VQObject::newWithObject(str("alpha"));
  auto other = VQObject::newWithObject(str("beta"));
  // An empty wrapper can be made through the factory or by default construction, and both must
  // count as the same nothing.
  auto null1 = VQObject::newWithObject({});
  auto null2 = std::make_shared<VQObject>();
  EXPECT_TRUE(a->isEqual(sameText));
  EXPECT_FALSE(a->isEqual(other));
  EXPECT_TRUE(null1->isEqual(null2));
  EXPECT_FALSE(null1->isEqual(a));
  EXPECT_FALSE(a->isEqual(null1));
  // Not wrappers: never equal.
  EXPECT_FALSE(a->isEqual(std::shared_ptr<const VQObject>()));
  EXPECT_FALSE(a->isEqual(QVariant(QStringLiteral("alpha"))));
  EXPECT_FALSE(a->isEqual(QVariant(42)));
  EXPECT_FALSE(a->isEqual(QVariant()));
  EXPECT_TRUE(a->isEqual(QVariant::fromValue(sameText)));

  // Two tags are equal only when they are the same object.
  vq_sptr<zi_tag> tag = zi_tag::create(zi_string::create("T"), zi_array::create(), 0);
  // The twin repeats the name, the empty child list and even the tag id, so nothing but the
  // identity of the object can tell the two apart.
  vq_sptr<zi_tag> twin = zi_tag::create(zi_string::create("T"), zi_array::create(), 0, tag->_tag_id());
  EXPECT_TRUE(VQObject::newWithObject(vq_sptr<zi_object>(tag))->isEqual(VQObject::newWithObject(vq_sptr<zi_object>(tag))));
  EXPECT_FALSE(VQObject::newWithObject(vq_sptr<zi_object>(tag))->isEqual(VQObject::newWithObject(vq_sptr<zi_object>(twin))));
}

TEST(EngineWrappers, HandlesAndCopies) {
  vq_sptr<zi_handle> h = zi_handle::create();
  // Looks the handle up again by unique id and version, which gives a second route to the same
  // key.
  vq_sptr<zi_handle> again = zi_handle::find(h->_uid(), h->_version());
  ASSERT_TRUE(again);
  auto wrapped = VQHandle::newWithHandle(h);
  auto plain = VQObject::newWithObject(vq_sptr<zi_object>(again));
  // Equality is asked in both directions because the two sides are different wrapper classes; a
  // check on the wrapper's own class would make it one-sided.
  EXPECT_TRUE(plain->isEqual(wrapped));
  EXPECT_TRUE(wrapped->isEqual(plain));
  // Equal wrappers must hash alike, or a QHash would search the wrong bucket and miss an entry
  // that is there.
  EXPECT_EQ(plain->hash(), wrapped->hash());

  // A handle wrapper of something that is no handle holds nothing.
  auto notHandle = VQHandle::fromObject(str("x"));
  EXPECT_FALSE(notHandle->base());
  EXPECT_FALSE(notHandle->handle());
  EXPECT_EQ(VQHandle::fromObject(vq_sptr<zi_object>(h))->handle().get(), h.get());

  // Copies share the engine object; a handle copy stays a handle.
  auto handleCopy = wrapped->copy();
  EXPECT_NE(dynamic_cast<VQHandle *>(handleCopy.get()), nullptr);
  EXPECT_EQ(handleCopy->base().get(), static_cast<zi_object *>(h.get()));
  auto objectCopy = plain->copy();
  // Bound to a reference so that typeid reports the object's runtime type. The match is exact: a
  // VQHandle would fail here although it derives from VQObject.
  const auto &copied = *objectCopy;
  EXPECT_EQ(typeid(copied), typeid(VQObject));

  // Another version of the same unique id is another key.
  vq_sptr<zi_handle> v2 = zi_handle::create(h, zi_string::create("v2"));
  QHash<VQObjectKey, int> table;
  table.insert({wrapped}, 1);
  table.insert({VQHandle::newWithHandle(v2)}, 2);
  // Inserted through a handle wrapper and found through a plain object wrapper, so the key depends
  // on the engine object and not on the wrapper's class.
  EXPECT_EQ(table.value({VQObject::newWithObject(vq_sptr<zi_object>(again))}), 1);
  // Creating "v2" of the same handle a second time must reach the entry stored for the first one.
  EXPECT_EQ(table.value({VQHandle::newWithHandle(zi_handle::create(h, zi_string::create("v2")))}), 2);
  EXPECT_EQ(table.size(), 2);
}

TEST(EngineWrappers, VariantsCarryWrappers) {
  auto h = VQHandle::newWithHandle(zi_handle::create());
  QVariant asHandle = QVariant::fromValue(h);
  QVariant asObject = VQVariantFromObject(h);
  // The variants are built in two ways, one from the handle pointer and one by the helper, and
  // reading has to accept both and return the same wrapper.
  EXPECT_EQ(VQObjectFromVariant(asHandle), h);
  EXPECT_EQ(VQObjectFromVariant(asObject), h);
  // A variant without a wrapper gives a null pointer, not a wrapper around nothing.
  EXPECT_EQ(VQObjectFromVariant(QVariant(5)), nullptr);
}

TEST(EngineWrappers, BaseReadFromManyThreads) {
  vq_sptr<zi_handle> h = zi_handle::create();
  auto wrapped = VQHandle::newWithHandle(h);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&] {
      // Eight threads make 40,000 reads in all. The mismatches are counted in an atomic and judged
      // after the joins, when no reader is left.
      for (int i = 0; i < 5000; ++i)
        if (wrapped->base().get() != static_cast<zi_object *>(h.get())) ++mismatches;
    });
  for (auto &r : readers) r.join();
  EXPECT_EQ(mismatches.load(), 0);
}
