// Contexts, pins, links, nodes, graphs, working copies and parameters.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "vqbase/vq_coder.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_dict_builder.h"

namespace {

vq_sptr<zi_string> S(const char* text) { return zi_string::create(text); }
vq_sptr<zi_value> I(int v) { return vq_value_of<int>({v}); }
// Null becomes -1, so a missing value fails a comparison with the expected number instead of
// crashing the test.
int as_int(const vq_sptr<zi_value>& v) { return v ? v->element_as<int>(0) : -1; }

vq_sptr<zi_vpin> input(const char* name, int value) { return zi_vpin::create(S(name), I(value)); }

// A node whose value is the sum of its inputs' values, asked through the context.
class sum_node final : public zi_node {
 public:
  using zi_node::zi_node;
  // Asking through the context lets the evaluating graph follow links; without a context each pin
  // gives its own value. One null input makes the whole sum null, which is how a cycle or a depth
  // error below travels up to the caller. No inputs give 0.
  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override {
    int total = 0;
    vq_sptr<zi_array> inputs = _inputs();
    for (uint64_t i = 0; inputs && i < inputs->_count(); ++i) {
      vq_sptr<zi_vpin> pin = _input(i);
      vq_sptr<zi_value> v = context ? context->_value_of(pin.get()) : pin->_value(context);
      if (!v) return {};
      total += v->element_as<int>(0);
    }
    return I(total);
  }
};

// The inputs keep the order of the list, and _value asks them in that order.
vq_sptr<sum_node> make_sum(std::initializer_list<vq_sptr<zi_object>> inputs) {
  return vq_new<sum_node>(vq_dict_of({{zi_instance::kClassNameKey(), S("zi_node")},
                                      {zi_pin::kNameKey(), S("(void)output")},
                                      {zi_node::kInputsKey(), vq_array_of(inputs)}}));
}

// A node that moves every rectangle 10 to the right, to see which nodes a graph applies.
class shift_node final : public zi_node {
 public:
  using zi_node::zi_node;
  // Only x changes, so one look at x tells how many of these nodes were applied.
  vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>&) const override {
    rect.x += 10;
    return rect;
  }
};

vq_sptr<shift_node> make_shift(const vq_sptr<zi_vpin>& in) {
  return vq_new<shift_node>(vq_dict_of({{zi_node::kInputsKey(), vq_array_of({in})}}));
}

// A context without a catalog, so handles cannot be resolved through it.
vq_sptr<zi_context> root(double time = 0.0, const vq_sptr<zi_dict>& dict = nullptr) {
  return zi_context::create(nullptr, time, dict);
}

TEST(Context, WithOperationsKeepIdentityWhenNothingChanges) {
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_context::kIsTimelineKey(), I(1)}});
  // NaN is unequal to itself, so a plain comparison of times would take the same NaN for a change
  // and make a new context.
  vq_sptr<zi_context> c = root(NAN, dict);
  EXPECT_EQ(c->_with_time(NAN).get(), c.get());
  EXPECT_EQ(c->_with_dict(dict).get(), c.get());
  vq_sptr<zi_context> moved = c->_with_time(2.0);
  EXPECT_NE(moved.get(), c.get());
  EXPECT_EQ(moved->_time(), 2.0);
  EXPECT_EQ(moved->_dict().get(), dict.get());
  // Equal content, another object: a new context.
  vq_sptr<zi_dict> twin = vq_dict_of({{zi_context::kIsTimelineKey(), I(1)}});
  EXPECT_NE(c->_with_dict(twin).get(), c.get());
  EXPECT_EQ(c->_value_of(nullptr), nullptr);

  // A new time keeps every other field, the evaluator and the enclosing context included.
  vq_sptr<zi_library> catalog = zi_library::create();
  vq_sptr<zi_graph> g = vq_query<zi_graph>(zi_node::create(S("zi_graph")));
  vq_sptr<zi_context> outer = zi_context::create(catalog, 1.0, dict);
  // _with_evaluator makes outer the enclosing context of the new one, which the checks below
  // follow through the change of time.
  vq_sptr<zi_context> inside = outer->_with_evaluator(g);
  vq_sptr<zi_context> later = inside->_with_time(3.0);
  ASSERT_NE(later.get(), inside.get());
  EXPECT_EQ(later->_catalog().get(), static_cast<zi_catalog*>(catalog.get()));
  EXPECT_EQ(later->_dict().get(), dict.get());
  EXPECT_EQ(later->evaluator(), g.get());
  EXPECT_EQ(later->enclosing(), outer.get());
  // Setting the evaluator or catalog a context already has returns the same object, so repeated
  // calls do not add levels of nesting.
  EXPECT_EQ(inside->_with_evaluator(g).get(), inside.get());
  EXPECT_EQ(inside->_with_catalog(catalog).get(), inside.get());
}

TEST(Context, OutsideResolvesOneLevelOut) {
  vq_sptr<zi_graph> g = vq_query<zi_graph>(zi_node::create(S("zi_graph")));
  ASSERT_TRUE(g);
  vq_sptr<zi_context> c = root(1.0);
  EXPECT_EQ(c->_outside(g).get(), c.get());  // root: its evaluator is not g

  vq_sptr<zi_context> inside = c->_with_evaluator(g);
  EXPECT_EQ(inside->_outside(g).get(), c.get());  // same time and dict: the enclosing context itself

  vq_sptr<zi_graph> outer = vq_query<zi_graph>(zi_node::create(S("zi_graph")));
  vq_sptr<zi_context> in_outer = c->_with_evaluator(outer);
  vq_sptr<zi_context> shifted = in_outer->_with_evaluator(g)->_with_time(5.0);
  // The time now differs from that of in_outer (5.0 against 1.0), so the enclosing context cannot
  // be handed back as it is. A new one takes over its evaluator, carries time 5.0 and has in_outer
  // as its enclosing context.
  vq_sptr<zi_context> out = shifted->_outside(g);
  EXPECT_NE(out.get(), in_outer.get());
  EXPECT_EQ(out->_time(), 5.0);
  EXPECT_EQ(out->evaluator(), outer.get());
  EXPECT_EQ(out->enclosing(), in_outer.get());
}

TEST(Pins, ConstantPinBasics) {
  vq_sptr<zi_vpin> pin = input("gain", 3);
  // No range was given to create, yet the pin supplies one of two numbers starting at 0.
  vq_sptr<zi_value> range = pin->_range();
  ASSERT_TRUE(range);
  EXPECT_EQ(range->_count(), 2u);
  EXPECT_EQ(range->element_as<double>(0), 0.0);
  // A constant ignores the context: with none, or at time 7.0, it returns the very same value
  // object.
  EXPECT_EQ(pin->_value(nullptr).get(), pin->_value(root(7.0)).get());

  // Setting a value yields a pin to use in place of the first, with an equal name and the same
  // range object.
  vq_sptr<zi_pin> set = pin->_set_value(nullptr, I(9));
  ASSERT_TRUE(set);
  EXPECT_EQ(as_int(set->_value(nullptr)), 9);
  EXPECT_EQ(zi_string::compare(set->_name().get(), pin->_name().get()), 0);
  EXPECT_EQ(set->_range().get(), range.get());

  vq_sptr<zi_object> copy = pin->_copy();
  EXPECT_NE(copy.get(), static_cast<zi_object*>(pin.get()));
  // The copy is another object but shares the state dictionary, so copying a pin does not
  // duplicate its content.
  EXPECT_EQ(vq_query<zi_vpin>(copy)->_state().get(), pin->_state().get());

  // One value covers the whole span from time 0 to 1, since a constant does not vary.
  EXPECT_EQ(pin->_values(root(0), root(1), 50)->_count(), 1u);
  EXPECT_EQ(make_sum({})->_set_value(nullptr, I(1)), nullptr);  // nodes cannot be set
  vq_sptr<zi_pin> plain = vq_query<zi_pin>(zi_class::create_instance(vq_dict_of({{S("$class"), S("zi_pin")}})));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->_set_value(nullptr, I(1)), nullptr);  // nor can a plain pin
}

TEST(Graph, EvaluatesThroughLinksAndOwnValues) {
  vq_sptr<zi_vpin> a = input("a", 2), b = input("b", 5);
  vq_sptr<sum_node> node = make_sum({a, b});
  vq_sptr<zi_vpin> feed = input("feed", 40);

  // The conversion to zi_pin selects the overload that wraps a pin as the output of a new graph;
  // the other overload takes an existing graph.
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_pin>(node));
  m->_add_pin(feed);
  m->_connect(feed, a);
  vq_sptr<zi_graph> g = m->_graph();
  ASSERT_TRUE(g);
  // The linked a takes 40 from feed instead of its own 2, and b adds 5.
  EXPECT_EQ(as_int(g->_value(root())), 45);                         // a linked, b its own value
  EXPECT_EQ(as_int(g->_evaluate(root(), g.get())), 45);              // the graph itself means its output
  // In a graph an unlinked input is its own source. The working copy answers null for the same
  // question, as the WorkingCopy tests show.
  EXPECT_EQ(g->_source_of(a).get(), static_cast<zi_pin*>(feed.get()));
  EXPECT_EQ(g->_source_of(b).get(), static_cast<zi_pin*>(b.get()));
  EXPECT_EQ(node->_input_named(S("b")).get(), b.get());

  // Names compare whole: another type in the parentheses is another name.
  vq_sptr<zi_vpin> typed = input("(int32)gain", 1);
  vq_sptr<sum_node> typed_node = make_sum({typed});
  EXPECT_EQ(typed_node->_input_named(S("(int32)gain")).get(), typed.get());
  EXPECT_EQ(typed_node->_input_named(S("(float64)gain")), nullptr);
  EXPECT_EQ(typed_node->_input_named(S("gain")), nullptr);
}

TEST(Graph, InputsResolveOutsideAndNest) {
  vq_sptr<zi_vpin> a = input("a", 1), b = input("b", 10);
  vq_sptr<sum_node> node = make_sum({a, b});
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_pin>(node));
  // Listing a as an input makes the graph look for its value in the enclosing context before it
  // falls back on the pin's own value.
  m->_add_input(a);  // the node's own input is the graph's input
  vq_sptr<zi_graph> inner = m->_graph();
  // Not fed from outside: the input's own value.
  EXPECT_EQ(as_int(inner->_value(root())), 11);

  // Nested: the outer graph feeds the inner graph's input.
  vq_sptr<zi_vpin> outer_value = input("x", 100);
  vq_sptr<zi_mgraph> outer = zi_mgraph::create(vq_sptr<zi_pin>(inner));
  outer->_add_pin(outer_value);
  outer->_connect(outer_value, a);
  // While inner is evaluated, a is resolved one level out, where the link from outer_value gives
  // 100; b adds its own 10.
  EXPECT_EQ(as_int(outer->_graph()->_value(root())), 110);
  EXPECT_EQ(inner->_evaluate(nullptr, a.get()), nullptr);  // an outside input without context
}

TEST(Graph, OutputListedAsInputIsEvaluatedInside) {
  // x is both output and input of the inner graph. Resolving it outside would give the 100 of
  // feed, so the result 5 shows that the output role wins.
  vq_sptr<zi_vpin> x = input("x", 5);
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_pin>(x));
  m->_add_input(x);
  vq_sptr<zi_graph> inner = m->_graph();
  // The enclosing graph feeds x, but as the output x gives its own value.
  vq_sptr<zi_vpin> feed = input("feed", 100);
  vq_sptr<zi_mgraph> outer = zi_mgraph::create(vq_sptr<zi_pin>(inner));
  outer->_add_pin(feed);
  outer->_connect(feed, x);
  EXPECT_EQ(as_int(outer->_graph()->_value(root())), 5);
}

TEST(Graph, RectanglesPassTheChainAboveTheOutput) {
  vq_rectd r{1, 2, 3, 4};
  vq_sptr<zi_vpin> up_in = input("up", 0), out_in = input("out", 0);
  vq_sptr<shift_node> up = make_shift(up_in), out = make_shift(out_in);

  // The output node itself is not applied: alone it leaves the rectangle as it was.
  vq_sptr<zi_graph> alone = zi_mgraph::create(vq_sptr<zi_pin>(out))->_graph();
  EXPECT_EQ(alone->_output_rect(r, root()).x, 1);
  EXPECT_EQ(alone->_output_rect(r, nullptr).x, 1);

  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_pin>(out));
  m->_add_pin(up);
  m->_connect(up, out_in);
  vq_sptr<zi_graph> chained = m->_graph();
  // Just up is applied, so x goes from 1 to 11; applying the output node as well would give 21.
  EXPECT_EQ(chained->_output_rect(r, root()).x, 11);
  EXPECT_EQ(chained->_upstream_node(out).get(), static_cast<zi_node*>(up.get()));
  EXPECT_EQ(chained->_upstream_node(up), nullptr);
  EXPECT_EQ(chained->_source_rect(root()).x, 10);  // the head's rectangle of the zero rectangle
  EXPECT_EQ(chained->_source_rect(nullptr).x, 0);
}

TEST(Graph, LinkCycleGivesNullInsteadOfCrashing) {
  vq_sptr<zi_vpin> a = input("a", 1), b = input("b", 1);
  vq_sptr<sum_node> first = make_sum({a});
  vq_sptr<sum_node> second = make_sum({b});
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_pin>(second));
  m->_add_pin(first);
  m->_connect(first, b);
  // Closes the loop: second needs b, which comes from first, which needs a, which comes from
  // second again.
  m->_connect(second, a);
  vq_sptr<zi_graph> g = m->_graph();
  EXPECT_EQ(g->_value(root()), nullptr);
  vq_rectd r{1, 2, 3, 4};
  // Rectangles walk the same links, so this walk must end too; the width of 3 comes back
  // unchanged.
  EXPECT_EQ(g->_output_rect(r, root()).width, 3);
}

// sum_node chain: node k adds 1 to node k-1; the first adds 1 to the start value.
vq_sptr<zi_graph> long_chain(int length) {
  // A null graph gives an empty working copy. It has no output until _set_output is called, and
  // _graph would return null before that.
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_graph>());
  vq_sptr<zi_node> previous;
  for (int k = 0; k < length; ++k) {
    vq_sptr<zi_vpin> in = input("in", 1);
    // The 1 held by in counts for the first node alone, as the later ones are linked to their
    // predecessor. A chain of 3 gives 2, 3, 4, hence length + 1.
    vq_sptr<sum_node> node = make_sum({in, input("one", 1)});
    m->_add_pin(node);
    if (previous) m->_connect(previous, in);
    previous = node;
  }
  m->_set_output(previous);
  return m->_graph();
}

TEST(Graph, LongChainsEvaluateWhole) {
  // 511, 512 and 513 step across a power of two, where a fixed depth limit or table size would
  // show, and 10000 goes far beyond it.
  for (int length : {511, 512, 513, 10000}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(as_int(long_chain(length)->_value(root())), length + 1) << length;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << length;
  }
}

TEST(Graph, ChainDeeperThanASmallStackStopsWithAnErrorInsteadOfOverflowing) {
  // Built on the calling thread, so evaluation is the part that runs on the small stack.
  vq_sptr<zi_graph> chain = long_chain(10000);
  // Carries the request in and the result out. graph is a borrowed pointer, kept alive by chain
  // until the thread has been joined.
  struct job {
    zi_graph* graph;
    vq_sptr<zi_value> value;
  } work{chain.get(), nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // std::thread offers no way to choose a stack size, hence the pthread calls. The stack here is 1
  // MiB.
  pthread_attr_setstacksize(&attr, 1 << 20);  // far less than 10,000 levels need
  pthread_t thread;
  testing::internal::CaptureStderr();
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* w = static_cast<job*>(arg);
                  w->value = w->graph->_value(root());
                  return nullptr;
                },
                &work),
            0);
  // The join must come before work.value is read, as the thread writes it without a lock.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: zi_graph: evaluation too deep for the stack\n");
  EXPECT_EQ(work.value, nullptr);
}

TEST(Graph, CycleBelowALongChainGivesNullWithOneErrorLine) {
  // 2,000 nodes feeding a two-node cycle, each with a second input from the cycle
  // too: both inputs of every node reach the cycle, and the answer still comes at once.
  vq_sptr<zi_vpin> a = input("a", 1), b = input("b", 1);
  vq_sptr<sum_node> first = make_sum({a}), second = make_sum({b});
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_graph>());
  m->_add_pin(first);
  m->_add_pin(second);
  m->_connect(first, b);
  m->_connect(second, a);
  vq_sptr<zi_node> previous = second;
  for (int k = 0; k < 2000; ++k) {
    // in comes first, so evaluation goes down the whole chain before it meets the cycle. The null
    // then makes each sum_node return at once, without asking for side.
    vq_sptr<zi_vpin> in = input("in", 1), side = input("side", 1);
    vq_sptr<sum_node> node = make_sum({in, side});
    m->_add_pin(node);
    m->_connect(previous, in);
    m->_connect(first, side);
    previous = node;
  }
  m->_set_output(previous);
  testing::internal::CaptureStderr();
  EXPECT_EQ(m->_graph()->_value(root()), nullptr);
  // The null passes up through 2,000 nodes, but the cycle is reported once, where it is found.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: zi_graph: evaluation cycle\n");
}

TEST(InputNode, AssetReachingItsOwnHandleGivesNull) {
  // Content that resolves to itself through the catalog, directly and through a graph.
  vq_sptr<zi_handle> direct = zi_handle::create(), nested = zi_handle::create();
  vq_sptr<zi_inode> self = zi_inode::create(direct, 0);
  // The graph's output is a node for the handle nested, and the asset under that handle is this
  // same graph, so each resolution leads back to the start.
  vq_sptr<zi_graph> wrapper = zi_mgraph::create(vq_sptr<zi_pin>(zi_inode::create(nested, 0)))->_graph();
  vq_sptr<zi_library> catalog = zi_library::create()->_replace_assets(vq_array_of(
      {zi_asset::create(direct, nullptr, self), zi_asset::create(nested, nullptr, wrapper)}));
  vq_sptr<zi_context> c = zi_context::create(catalog, 0.0, nullptr);
  EXPECT_EQ(self->_value(c), nullptr);
  EXPECT_EQ(zi_inode::create(nested, 0)->_value(c), nullptr);
  vq_rectd r{1, 2, 3, 4};
  // Rectangle queries resolve the content as well, and must stop at the repeat and leave the
  // rectangle as it was.
  EXPECT_EQ(self->_output_rect(r, c).width, 3);
  EXPECT_EQ(wrapper->_output_rect(r, c).width, 3);
}

// Links made by create build their dictionary only when asked: it must be the
// one a link made from a dictionary has, the same object on every request
// (also when threads ask at once), and archive to the same bytes.
TEST(Links, StateOfCreatedLinksMatchesDictionaryMadeLinks) {
  vq_sptr<zi_vpin> a = input("a", 0);
  vq_sptr<sum_node> up = make_sum({input("x", 1)});
  vq_sptr<zi_link> made = zi_link::create(up, a);
  vq_sptr<zi_link> read = vq_query<zi_link>(zi_class::create_instance(
      vq_dict_of({{zi_instance::kClassNameKey(), zi_link::kClassNameValue()},
                  {zi_link::kSourceKey(), up},
                  {zi_link::kDestinationKey(), a}})));
  ASSERT_TRUE(made && read);
  vq_sptr<zi_dict> state = made->_state();
  ASSERT_TRUE(state);
  // The second request must return the object built by the first, not an equal one.
  EXPECT_EQ(made->_state().get(), state.get());
  EXPECT_EQ(state->_count(), 3u);
  EXPECT_EQ(state->value_as<zi_string>(zi_instance::kClassNameKey())->_characters(), std::string("zi_link"));
  EXPECT_EQ(state->value_as<zi_pin>(zi_link::kSourceKey()).get(), static_cast<zi_pin*>(up.get()));
  EXPECT_EQ(state->value_as<zi_vpin>(zi_link::kDestinationKey()).get(), a.get());
  // Encodes a new link whose dictionary nobody has asked for, so the encoder itself has to cause
  // it to be built.
  vq_sptr<zi_data> made_bytes = zi_coder::encode_object(zi_link::create(up, a));
  vq_sptr<zi_data> read_bytes = zi_coder::encode_object(read);
  ASSERT_TRUE(made_bytes && read_bytes);
  ASSERT_EQ(made_bytes->_length(), read_bytes->_length());
  EXPECT_EQ(memcmp(made_bytes->_bytes(), read_bytes->_bytes(), made_bytes->_length()), 0);
  vq_sptr<zi_link> copy = vq_query<zi_link>(made->_copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->_source().get(), static_cast<zi_pin*>(up.get()));
  EXPECT_EQ(copy->_destination().get(), a.get());
  // Without a source (a disconnect) the dictionary keeps the absent value.
  vq_sptr<zi_dict> loose = zi_link::create(nullptr, a)->_state();
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->value_as<zi_vpin>(zi_link::kDestinationKey()).get(), a.get());
  EXPECT_FALSE(loose->value_as<zi_pin>(zi_link::kSourceKey()));
  // A link made from a null dictionary has no pins to build one from, so its state stays null.
  EXPECT_FALSE(vq_new<zi_link>(vq_sptr<zi_dict>())->_state());

  // The links are new, so the threads meet dictionaries that are not built yet. With 200 of them,
  // several threads are likely to ask for the same one at the same moment.
  std::vector<vq_sptr<zi_link>> links;
  for (int k = 0; k < 200; ++k) links.push_back(zi_link::create(up, a));
  constexpr int kThreads = 4;
  std::vector<std::vector<zi_dict*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread appends to its own vector, so no lock is needed. The raw pointers rely on the
      // links, which outlive the comparison, holding their dictionaries.
      for (const auto& link : links) seen[t].push_back(link->_state().get());
    });
  for (auto& thread : threads) thread.join();
  // Compares addresses, so equal dictionaries built twice would fail.
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
}

TEST(Graph, CopyRepointsLinksFromInputs) {
  vq_sptr<zi_vpin> x = input("x", 1), a = input("a", 0), b = input("b", 0);
  vq_sptr<sum_node> up = make_sum({a});
  vq_sptr<sum_node> down = make_sum({b});
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_pin>(down));
  m->_add_pin(up);
  m->_add_input(x);
  m->_connect(x, a);
  m->_connect(up, b);
  vq_sptr<zi_graph> g = m->_graph();
  vq_sptr<zi_graph> copy = vq_query<zi_graph>(g->_copy());
  ASSERT_TRUE(copy);
  // The graph's inputs are copied and its nodes are shared. A link from x must therefore start at
  // the new x in the copy, while the link from up still starts at the same node.
  vq_sptr<zi_vpin> new_x = copy->_input(0);
  EXPECT_NE(new_x.get(), x.get());
  EXPECT_EQ(copy->_source_of(a).get(), static_cast<zi_pin*>(new_x.get()));
  EXPECT_EQ(copy->_source_of(b).get(), static_cast<zi_pin*>(up.get()));
  // The copied x gives 1 to a, up sums it to 1, and down takes that through b.
  EXPECT_EQ(as_int(copy->_value(root())), 1);
}

TEST(Graph, CreateNeedsOutputAndRegisteredEmptyGraph) {
  // A dictionary without an output is refused, whereas creating by class name below gives an empty
  // graph that can still be asked for its name and value.
  EXPECT_EQ(zi_graph::create(zi_dict::create()), nullptr);
  vq_sptr<zi_graph> empty = vq_query<zi_graph>(zi_node::create(S("zi_graph")));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->_output(), nullptr);
  EXPECT_STREQ(empty->_name()->_characters(), "(void)output");
  // Without an output the value is of type void and not null, so callers can read its type.
  EXPECT_EQ(empty->_value(root())->_type(), vq_type_void);
  EXPECT_EQ(zi_node::create(S("no_such_class")), nullptr);
  EXPECT_EQ(zi_node::create(S("zi_link")), nullptr);  // registered, not a node
  vq_rectd r{1, 2, 3, 4};
  // A node that does not override _output_rect passes the rectangle through.
  vq_rectd out = make_sum({})->_output_rect(r, root());
  EXPECT_EQ(out.width, 3);
}

TEST(InputNode, ResolvesThroughCatalogAndFallsBack) {
  vq_sptr<zi_handle> handle = zi_handle::create();
  ASSERT_TRUE(handle);
  vq_sptr<zi_asset> asset = zi_asset::create(handle, zi_dict::create(), input("content", 77));
  vq_sptr<zi_library> catalog = zi_library::create()->_add_asset(asset);

  // Version 0 and version 3 both lead to the asset's content here.
  for (int version : {0, 3}) {
    vq_sptr<zi_inode> node = zi_inode::create(handle, version);
    EXPECT_EQ(as_int(node->_value(zi_context::create(catalog, 0.0, nullptr))), 77);
  }
  vq_sptr<zi_inode> unknown = zi_inode::create(zi_handle::create(), 0);
  vq_sptr<zi_value> fallback = unknown->_value(zi_context::create(catalog, 0.0, nullptr));
  // An unknown handle gives a value that exists but holds a null object, so checking the value for
  // null does not detect the failure.
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->_type(), vq_type_objects);
  EXPECT_EQ(vq_value_object<zi_object>(fallback), nullptr);
}

TEST(WorkingCopy, ConnectReplacesAndDisconnects) {
  vq_sptr<zi_vpin> a = input("a", 1), b = input("b", 2);
  vq_sptr<zi_vpin> s1 = input("s1", 10), s2 = input("s2", 20);
  vq_sptr<sum_node> node = make_sum({a, b});
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_pin>(node));
  m->_connect(s1, a);
  // An input has at most one source, so the second connect takes the place of the first.
  m->_connect(s2, a);
  EXPECT_EQ(m->_source_of(a).get(), static_cast<zi_pin*>(s2.get()));
  EXPECT_EQ(m->_graph()->_links()->_count(), 1u);

  m->_connect(s2, b);  // one source feeding two inputs
  m->_connect(s1, a);  // replacing one leaves the other
  vq_sptr<zi_array> dests = m->_destinations_of(s2);
  // s2 fed both a and b until a went back to s1, so b alone remains.
  ASSERT_TRUE(dests);
  EXPECT_EQ(dests->_count(), 1u);
  EXPECT_EQ(dests->_items()[0], static_cast<zi_object*>(b.get()));

  m->_connect(nullptr, a);
  EXPECT_EQ(m->_source_of(a), nullptr);
  // a falls back on its own 1 and b still takes 20 from s2.
  EXPECT_EQ(as_int(m->_graph()->_value(root())), 21);

  m->_del_pin(s2);  // not among the pins: only its links go
  EXPECT_EQ(m->_source_of(b), nullptr);
  EXPECT_EQ(m->_destinations_of(s2), nullptr);
  // A working copy without an output cannot become a graph, so the result is null.
  EXPECT_EQ(zi_mgraph::create(vq_sptr<zi_graph>())->_graph(), nullptr);
}

// Many edits in a seeded random order, checked against a plain model after each:
// links found by destination and by source survive removals in any order.
TEST(WorkingCopy, LongEditSequenceAgreesWithAModel) {
  constexpr int kPins = 200;
  std::vector<vq_sptr<zi_vpin>> sources, destinations;
  for (int i = 0; i < kPins / 4; ++i) sources.push_back(input("s", i));
  for (int i = 0; i < kPins; ++i) destinations.push_back(input("d", i));
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_pin>(make_sum({})));
  // The model: source_of answers which source feeds a destination, and made keeps the link order
  // per source. Both must change together, which unlink and the default case below take care of.
  std::map<int, int> source_of;                 // destination -> source
  std::vector<std::vector<int>> made(sources.size());  // per source, destinations in the order linked
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    // A fixed seed repeats the same edits on every run. The unsigned arithmetic wraps by
    // definition, and the shift drops the lowest bits, which have short periods in this kind of
    // generator.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  // d must be linked, because source_of[d] would otherwise add an entry for source 0 and find
  // would return end. The callers check this or take d from a made list.
  auto unlink = [&](int d) {
    auto& list = made[size_t(source_of[d])];
    list.erase(std::find(list.begin(), list.end(), d));
    source_of.erase(d);
  };
  for (int step = 0; step < 4000; ++step) {
    const int s = int(next(uint32_t(sources.size()))), d = int(next(kPins));
    switch (next(8)) {
      case 0:  // a source and all its links go
        m->_del_pin(sources[size_t(s)]);
        // Loops over a copy, as unlink erases from the list itself.
        for (int gone : std::vector<int>(made[size_t(s)])) unlink(gone);
        break;
      case 1:  // a destination is disconnected
        m->_connect(nullptr, destinations[size_t(d)]);
        if (source_of.count(d)) unlink(d);
        break;
      default:
        // Six of the eight cases connect, so links build up faster than they are removed.
        m->_connect(sources[size_t(s)], destinations[size_t(d)]);
        // The old entry goes first, even if the source is the same, so a repeated link moves to
        // the end of that source's list, and the working copy must do likewise.
        if (source_of.count(d)) unlink(d);
        source_of[d] = s;
        made[size_t(s)].push_back(d);
    }
    // A full comparison visits all pins, so it runs on every 97th step. The last step, 3999, is
    // not a multiple of 97 and is named separately.
    if (step % 97 != 0 && step != 3999) continue;
    for (int i = 0; i < kPins; ++i) {
      const auto found = source_of.find(i);
      const zi_pin* want = found == source_of.end() ? nullptr : sources[size_t(found->second)].get();
      ASSERT_EQ(m->_source_of(destinations[size_t(i)]).get(), want) << "step " << step << " destination " << i;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
      vq_sptr<zi_array> dests = m->_destinations_of(sources[i]);
      // _destinations_of returns null and not an empty array when a source has no links.
      ASSERT_EQ(dests ? dests->_count() : 0, made[i].size()) << "step " << step << " source " << i;
      for (size_t k = 0; k < made[i].size(); ++k)
        ASSERT_EQ(dests->_items()[k], static_cast<zi_object*>(destinations[size_t(made[i][k])].get()));
    }
  }
}

TEST(WorkingCopy, WrappedPinAndRepeatedAdds) {
  vq_sptr<zi_vpin> a = input("a", 3);
  vq_sptr<sum_node> node = make_sum({a});
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_pin>(node));
  // The wrapped pin is already among the pins, so adding it again must not list it twice.
  m->_add_pin(node);
  m->_add_input(a);
  m->_add_input(a);
  // A null input is ignored and the second add of a has no effect, which leaves one input.
  m->_add_input(nullptr);
  vq_sptr<zi_graph> g = m->_graph();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->_output().get(), static_cast<zi_pin*>(node.get()));
  ASSERT_EQ(g->_pins()->_count(), 1u);
  EXPECT_EQ(g->_pins()->_items()[0], static_cast<zi_object*>(node.get()));
  EXPECT_EQ(g->_inputs()->_count(), 1u);
  EXPECT_EQ(as_int(g->_value(root())), 3);
}

TEST(WorkingCopy, DuplicateLinksInAGraphKeepOne) {
  vq_sptr<zi_vpin> a = input("a", 0), s1 = input("s1", 1), s2 = input("s2", 2);
  vq_sptr<sum_node> node = make_sum({a});
  // zi_graph::create takes both links into a as given. The rule of one link per destination is
  // enforced when a working copy is made; which of the two stays is not checked here.
  vq_sptr<zi_graph> g = zi_graph::create(vq_dict_of(
      {{zi_graph::kOutputKey(), node},
       {zi_graph::kLinksKey(), vq_array_of({zi_link::create(s1, a), zi_link::create(s2, a)})}}));
  testing::internal::CaptureStderr();
  vq_sptr<zi_mgraph> m = zi_mgraph::create(g);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zi_mgraph: duplicate link\n");
  EXPECT_EQ(m->_graph()->_links()->_count(), 1u);
}

TEST(Params, RoundTripThroughPins) {
  vq_sptr<zi_param> text = zi_param::create(S("title"), S("hello"), nullptr);
  // The parameter holds text, so value() has nothing to return; the kind is recorded under
  // typeInfo.
  EXPECT_EQ(text->value(), nullptr);
  EXPECT_STREQ(text->_state()->value_as<zi_string>(S("typeInfo"))->_characters(), "vq_string");

  vq_sptr<zi_vpin> source = zi_vpin::create(S("active"), I(1), vq_value_of<double>({0.0, 1.0}));
  vq_sptr<zi_param> p = zi_param::create(source);
  // The parameter keeps the state of the pin it came from, as the same object.
  EXPECT_EQ(p->_state()->value_as<zi_dict>(S("origin_objdict")).get(), source->_state().get());
  EXPECT_STREQ(p->_state()->value_as<zi_string>(S("type"))->_characters(), "value");

  // set_data replaces the whole dictionary, so the extra entry is merged into the current one. The
  // empty dictionary further down shows the replacement, leaving a count of 0.
  vq_sptr<zi_param> extended = p->set_data(p->_state()->_merge(vq_dict_of({{S("extra"), S("kept")}})));
  vq_sptr<zi_vpin> pin = extended->pin();
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->_range()->element_as<double>(1), 0.0);
  // The extra entry survives the way through a pin and back, while the recorded origin becomes the
  // state of the new pin.
  vq_sptr<zi_param> again = zi_param::create(vq_sptr<zi_pin>(pin));
  EXPECT_STREQ(again->_state()->value_as<zi_string>(S("extra"))->_characters(), "kept");
  EXPECT_EQ(again->_state()->value_as<zi_dict>(S("origin_objdict")).get(), pin->_state().get());
  // For a constant the context makes no difference, so the results are equal in content, though
  // they are separate objects.
  EXPECT_EQ(zi_dict::compare(p->set_value(I(0))->_state().get(), p->set_value(I(0), root())->_state().get()), 0);
  EXPECT_EQ(p->set_data(zi_dict::create())->_state()->_count(), 0u);

  // Switching an effect off through its "active" input.
  vq_sptr<zi_vpin> active = input("active", 1);
  vq_sptr<sum_node> node = make_sum({active});
  vq_sptr<zi_graph> g = zi_mgraph::create(vq_sptr<zi_pin>(node))->_graph();
  // active is not linked, so its source in the graph is the pin itself, and the parameter starts
  // from its value 1.
  vq_sptr<zi_param> off = zi_param::create(g->_source_of(active))->set_value(I(0));
  // The edit returns another graph in which active is fed 0. g is left alone and still evaluates
  // to 1.
  vq_sptr<zi_graph> edited = zi_param::connect_node_input(off, active, g);
  EXPECT_EQ(as_int(edited->_value(root())), 0);
  EXPECT_EQ(as_int(g->_value(root())), 1);
}

}  // namespace
