// The class registry: declarations taken in lazily, redefinition, creation by
// class name with the class defaults, and deep copies.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "object_fixtures.h"
#include "vqbase/vq_class.h"

using namespace fixtures;

namespace {

// Wraps an info dictionary in a class record for test_node without declaring it, so each test
// decides when, and how often, the registry gets to see the record.
vq_sptr<zi_class> record_of(const vq_sptr<zi_dict>& info) {
  return vq_new<zu_class<test_node>>(info);
}

TEST(ClassRegistry, FindsADeclarationMadeJustBefore) {
  vq_sptr<zi_class> record = record_of(vq_class_info("t.reg.fresh", "zi_instance", {}));
  zi_class::declare(record.get());
  // The lookup is what moves a pending declaration into the table; declare only queues it. A null
  // name, two lines down, finds nothing.
  EXPECT_EQ(zi_class::find(name("t.reg.fresh")), record);
  EXPECT_FALSE(zi_class::find(name("t.reg.never")));
  EXPECT_FALSE(zi_class::find(vq_sptr<zi_string>()));
  zi_class::declare(nullptr);  // ignored

  zi_class::forget(name("t.reg.fresh"));
  EXPECT_FALSE(zi_class::find(name("t.reg.fresh")));
  zi_class::forget(name("t.reg.fresh"));  // nothing left to forget
}

// Each round gives every thread the same race: one fresh pending declaration and four lookups
// released together by a spinning counter.
TEST(ClassRegistry, ThreadsLookingUpAFreshDeclarationAtOnceAllFindIt) {
  // One thread takes the pending declarations in while the others look: none may
  // read the table before the record is there.
  constexpr int kThreads = 4;
  for (int round = 0; round < 200; ++round) {
    const std::string class_name = "t.reg.race." + std::to_string(round);
    // Clears a record of this name left by an earlier run in the same process, which would
    // otherwise add a redefinition.
    zi_class::forget(name(class_name.c_str()));
    vq_sptr<zi_class> record = record_of(vq_class_info(class_name.c_str(), "zi_instance", {}));
    zi_class::declare(record.get());
    std::atomic<int> ready{0};
    std::vector<vq_sptr<zi_class>> found(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The index is captured by value because the loop goes on changing it. The rest may be
      // captured by reference, since the threads are joined before the round's locals go away.
      threads.emplace_back([&, t] {
        // The name is built before the thread counts itself ready, so that only the find is left
        // to do after the wait.
        const vq_sptr<zi_string> wanted = name(class_name.c_str());
        ++ready;
        while (ready.load() < kThreads) {
        }
        // Each thread writes its own slot of a vector sized beforehand, so no lock is needed; the
        // slots are read only after the joins.
        found[size_t(t)] = zi_class::find(wanted);
      });
    }
    for (auto& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(found[size_t(t)], record) << round << " thread " << t;
    zi_class::forget(name(class_name.c_str()));
  }
}

TEST(ClassRegistry, RecordsWithoutNameOrBaseAreReportedAndNeverFound) {
  struct Case {
    vq_sptr<zi_dict> info;
    const char* message;
  } cases[] = {
      {dict({{"base", str("zi_instance")}}), "error: class has no name\n"},
      {dict({{"name", str("t.reg.nobase")}}), "error: class t.reg.nobase has no base class\n"},
      {dict({{"name", zi_value::create(vq_type_int32, nullptr, 1)}, {"base", str("zi_instance")}}),
       "error: class has no name\n"},
      {vq_sptr<zi_dict>(), "error: class has no name\n"},
  };
  // A name that is not a string, here an int32 value, counts as no name, and so does a null info
  // dictionary.
  for (const Case& c : cases) {
    zi_class::declare(record_of(c.info).get());
    // Capturing starts after declare because the message comes from the lookup that takes the
    // record in. Each pass expects exactly one message, so a refused record must not stay queued
    // and be reported again by the next pass.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zi_class::find(name("t.reg.nobase")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

TEST(ClassRegistry, RedefinitionIsReportedAndTheLaterDeclarationWins) {
  // Start from names no earlier run of this test has registered.
  zi_class::forget(name("t.reg.twice"));
  zi_class::forget(name("t.reg.batch"));
  vq_sptr<zi_class> first = record_of(vq_class_info("t.reg.twice", "zi_instance", {}));
  vq_sptr<zi_class> second = record_of(vq_class_info("t.reg.twice", "zi_instance", {}));
  zi_class::declare(first.get());
  // This lookup settles the first record in the table, so the declarations that follow meet an
  // entry already there.
  EXPECT_EQ(zi_class::find(name("t.reg.twice")), first);
  zi_class::declare(first.get());  // the same record again: no message
  testing::internal::CaptureStderr();
  EXPECT_EQ(zi_class::find(name("t.reg.twice")), first);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  zi_class::declare(second.get());
  testing::internal::CaptureStderr();
  EXPECT_EQ(zi_class::find(name("t.reg.twice")), second);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: redefinition of class t.reg.twice\n");

  // Two declarations before one lookup: the newest is taken in first, so the earlier stays.
  vq_sptr<zi_class> a = record_of(vq_class_info("t.reg.batch", "zi_instance", {}));
  vq_sptr<zi_class> b = record_of(vq_class_info("t.reg.batch", "zi_instance", {}));
  zi_class::declare(a.get());
  zi_class::declare(b.get());
  testing::internal::CaptureStderr();
  // Here b is entered first, then a replaces it as a redefinition: one message, and a is found.
  EXPECT_EQ(zi_class::find(name("t.reg.batch")), a);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: redefinition of class t.reg.batch\n");
}

// Declared during static initialisation, before the tests run. The returned pointer is kept so
// that a test can check that an instance leads back to this very record.
zi_class* const defaults_class = vq_class_declare<test_node>(
    "t.reg.defaults", "zi_instance", dict({{"x", value<int>({1})}, {"y", value<int>({2})}}));

TEST(ClassRegistry, CreateInstanceMergesTheDefaultsUnderTheGivenKeys) {
  vq_sptr<zi_instance> made = vq_query<zi_instance>(instance("t.reg.defaults", dict({{"y", value<int>({3})}})));
  ASSERT_TRUE(made);
  vq_sptr<zi_dict> state = made->_state();
  // The three keys are x from the defaults, y as given, and $class. The default y of 2 gives way
  // to the given 3.
  EXPECT_EQ(state->_count(), 3u);
  EXPECT_EQ(state->value_as<zi_value>(name("x"))->element_as<int>(0), 1);
  EXPECT_EQ(state->value_as<zi_value>(name("y"))->element_as<int>(0), 3);
  EXPECT_EQ(text(state->_value_for_key(name("$class"))), "t.reg.defaults");
  EXPECT_EQ(zi_class::find(made.get()).get(), defaults_class);
}

TEST(ClassRegistry, CreateInstanceGivesNullSilentlyWithoutARegisteredClass) {
  vq_sptr<zi_dict> cases[] = {
      dict({{"x", str("no class")}}),
      dict({{"$class", value<int>({5})}}),
      dict({{"$class", str("t.reg.unregistered")}}),
      vq_sptr<zi_dict>(),
  };
  // Creation stays silent for a missing, non-string or unregistered class name and for a null
  // dictionary, unlike the lookup by instance, which reports a missing name.
  for (const auto& d : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zi_class::create_instance(d));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(ClassRegistry, FindingTheClassOfAnInstanceWithoutClassNameIsReported) {
  // Made directly with vq_new, bypassing create_instance, so its state carries no $class.
  vq_sptr<test_node> orphan = vq_new<test_node>(dict({{"x", str("1")}}));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(zi_class::find(orphan.get()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: instance has no class name\n");
  // The cast selects the lookup by instance rather than the one by name.
  EXPECT_FALSE(zi_class::find(static_cast<const zi_instance*>(nullptr)));
}

// Remembers the dictionary it was made from, to see what _copy hands over.
class witness_node : public test_node {
 public:
  // Keeps the bare address without a reference, so it serves only for comparison and must not be
  // dereferenced.
  explicit witness_node(const vq_sptr<zi_dict>& state) : test_node(state) { last_made_from = state.get(); }
  // One slot for the whole class, overwritten by each witness made, so it has to be checked before
  // another is created.
  static inline const zi_dict* last_made_from = nullptr;
};
zi_class* const witness_class = vq_class_declare<witness_node>("t.reg.witness", "zi_instance");

TEST(DeepCopy, CopiesNestedInstancesAndHandsAnUnchangedStateThrough) {
  vq_sptr<zi_object> plain = instance("t.reg.witness", dict({{"s", str("text")}, {"n", value<double>({1.5})}}));
  vq_sptr<zi_dict> plain_state = vq_query<zi_instance>(plain)->_state();
  vq_sptr<zi_object> plain_copy = vq_query<zi_instance>(plain)->_copy();
  EXPECT_NE(plain_copy, plain);
  EXPECT_EQ(witness_node::last_made_from, plain_state.get());  // the very same state dictionary
  EXPECT_EQ(vq_query<zi_instance>(plain_copy)->_state(), plain_state);

  // This instance sits both in a dictionary and in a list below, so one copy of the outer object
  // has to rebuild both containers.
  vq_sptr<zi_object> inner = instance("t.reg.witness", dict({{"leaf", str("x")}}));
  vq_sptr<zi_dict> nested = dict({{"child", inner}, {"name", str("n")}});
  vq_sptr<zi_array> list = array({inner, str("y")});
  vq_sptr<zi_object> outer = instance("t.reg.witness", dict({{"nested", nested}, {"list", list}}));

  vq_sptr<zi_object> copy = zi_instance::copy(outer);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, outer);
  vq_sptr<zi_dict> copy_state = vq_query<zi_instance>(copy)->_state();
  vq_sptr<zi_dict> copy_nested = copy_state->value_as<zi_dict>(name("nested"));
  // A container is rebuilt only because an instance lies somewhere inside it; its keys and its
  // plain values are still shared with the original.
  EXPECT_NE(copy_nested, nested);
  EXPECT_EQ(copy_nested->_keys()->_element(0), nested->_keys()->_element(0));  // key objects shared
  vq_sptr<zi_object> copy_inner = copy_nested->_value_for_key(name("child"));
  EXPECT_NE(copy_inner, inner);
  // The inner instance is a new object, but its own state holds no instances, so both copies point
  // to the same state dictionary.
  EXPECT_EQ(vq_query<zi_instance>(copy_inner)->_state(), vq_query<zi_instance>(inner)->_state());
  EXPECT_EQ(copy_nested->_value_for_key(name("name")), nested->_value_for_key(name("name")));
  vq_sptr<zi_array> copy_list = copy_state->value_as<zi_array>(name("list"));
  EXPECT_NE(copy_list, list);
  EXPECT_NE(copy_list->_element(0), inner);
  EXPECT_EQ(copy_list->_element(1), list->_element(1));

  // Containers without instances come back as they are.
  vq_sptr<zi_dict> flat = dict({{"a", array({str("b")})}});
  EXPECT_EQ(zi_instance::copy(flat), flat);
  vq_sptr<zi_object> map_key = str("k");
  vq_sptr<zi_map> map = zi_map::create(&map_key, &inner, nullptr);
  vq_sptr<zi_map> map_copy = zi_instance::copy(map);
  // The map's value is an instance, so the map is rebuilt, while its key array is passed on
  // unchanged.
  EXPECT_NE(map_copy, map);
  EXPECT_EQ(map_copy->_keys(), map->_keys());
  EXPECT_FALSE(zi_instance::copy(vq_sptr<zi_object>()));
}

TEST(StandIn, CreatesThroughItsBaseAndKeepsItsOwnInfo) {
  vq_sptr<zi_dict> info = vq_class_info("t.reg.standin", "t.reg.witness", {});
  vq_sptr<zi_standin> standin = vq_new<zi_standin>(zi_class::find(name("t.reg.witness")), info);
  EXPECT_EQ(standin->_info(), info);
  vq_sptr<zi_object> made = standin->_create(dict({{"$class", str("t.reg.standin")}}));
  EXPECT_TRUE(vq_query<zi_instance>(made));
  EXPECT_TRUE(vq_query<zi_class>(standin));
  // With a null base there is nothing to create through, so the result is null.
  EXPECT_FALSE(vq_new<zi_standin>(nullptr, info)->_create(dict({})));
}

}  // namespace
