// Links, nodes, the input node and graphs, and the class declarations of the graph family.
#include "vqbase/vq_graph.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "services/vq_dict_edit.h"
#include "services/vq_held_for_call.h"
#include "vqbase/vq_dict_builder.h"

// -- links

const vq_sptr<zi_string>& zi_link::kClassNameValue() { VQ_KEY_STRING("zi_link"); }
const vq_sptr<zi_string>& zi_link::kSourceKey() { VQ_KEY_STRING("source"); }
const vq_sptr<zi_string>& zi_link::kDestinationKey() { VQ_KEY_STRING("destination"); }

zi_link::zi_link(const vq_sptr<zi_dict>& state)
    : state_(vq_sptr<zi_dict>(state).detach()),
      destination_(state ? state->value_as<zi_vpin>(kDestinationKey()) : nullptr),
      source_(state ? state->value_as<zi_pin>(kSourceKey()) : nullptr) {}

zi_link::zi_link(const vq_sptr<zi_pin>& source, const vq_sptr<zi_vpin>& destination)
    : state_(nullptr), destination_(destination), source_(source), made_here_(true) {}

zi_link::~zi_link() { vq_release(state_.load(std::memory_order_acquire)); }

vq_sptr<zi_link> zi_link::create(const vq_sptr<zi_pin>& source, const vq_sptr<zi_vpin>& destination) {
  void* memory = __vq_alloc_object(sizeof(zi_link));
  if (memory == nullptr) return {};
  return vq_sptr<zi_link>::adopt(::new (memory) zi_link(source, destination));
}

namespace {
// The keys of every link's dictionary, in dictionary order, shared by all of them.
const vq_sptr<zi_array>& link_keys() {
  static const vq_sptr<zi_array>& keys = *::new vq_sptr<zi_array>(vq_array_of(
      {zi_instance::kClassNameKey(), zi_link::kDestinationKey(), zi_link::kSourceKey()}));  // leaked on purpose
  return keys;
}
}  // namespace

vq_sptr<zi_dict> zi_link::_state() const {
  zi_dict* known = state_.load(std::memory_order_acquire);
  if (known != nullptr || !made_here_) return vq_sptr<zi_dict>::borrow(known);
  vq_sptr<zi_dict> dict =
      vq_dict_over_keys(link_keys(), vq_array_of({kClassNameValue(), destination_, source_}));
  if (!dict) return {};
  // Two threads may ask at once: the first dictionary stored is the one every caller sees.
  zi_dict* expected = nullptr;
  zi_dict* raw = dict.get();
  vq_detail::retain(raw);
  if (state_.compare_exchange_strong(expected, raw, std::memory_order_acq_rel, std::memory_order_acquire))
    return dict;
  vq_release(raw);
  return vq_sptr<zi_dict>::borrow(expected);
}

vq_sptr<zi_object> zi_link::_copy() { return vq_new<zi_link>(_state()); }
vq_sptr<zi_object> zi_link::_query(vq_v2lu id) { return vq_query_as<zi_link, zi_instance>(this, id); }

// -- nodes

const vq_sptr<zi_string>& zi_node::kClassNameValue() { VQ_KEY_STRING("zi_node"); }
const vq_sptr<zi_string>& zi_node::kInputsKey() { VQ_KEY_STRING("inputs"); }

vq_sptr<zi_object> zi_node::_query(vq_v2lu id) { return vq_query_as<zi_node, zi_pin>(this, id); }

vq_sptr<zi_node> zi_node::create(const vq_sptr<zi_string>& class_name) {
  vq_sptr<zi_class> record = zi_class::find(class_name);
  if (!record) return {};
  vq_sptr<zi_dict> info = record->_info();
  vq_sptr<zi_dict> defaults = info ? info->value_as<zi_dict>(zi_class::kInitializerKey()) : nullptr;
  if (!defaults) return {};
  return vq_query<zi_node>(zi_class::create_instance(zi_instance::copy(defaults)));
}

vq_sptr<zi_array> zi_node::_inputs() const { return state_ ? state_->value_as<zi_array>(kInputsKey()) : nullptr; }

vq_sptr<zi_vpin> zi_node::_input(uint64_t index) const {
  vq_sptr<zi_array> inputs = _inputs();
  // Queried in place: the array holds the element while we look.
  if (!inputs || index >= inputs->_count()) return {};
  return vq_query<zi_vpin>(inputs->_items()[index]);
}

vq_sptr<zi_vpin> zi_node::_input_named(const vq_sptr<zi_string>& name) const {
  vq_sptr<zi_array> inputs = _inputs();
  if (!inputs) return {};
  for (uint64_t i = 0, n = inputs->_count(); i < n; ++i) {
    vq_sptr<zi_pin> pin = vq_query<zi_pin>(inputs->_items()[i]);
    if (pin && zi_string::compare(pin->_name().get(), name.get()) == 0) return vq_query<zi_vpin>(pin);
  }
  return {};
}

vq_sptr<zi_value> zi_node::input_value(const vq_sptr<zi_context>& context, const vq_sptr<zi_string>& name) const {
  vq_sptr<zi_vpin> input = _input_named(name);
  if (!input) return {};
  return context ? context->_value_of(input.get()) : input->_value(context);
}

namespace {
// Nesting depth of rectangle walks on this thread: a link cycle, or an asset whose
// content reaches its own handle, would otherwise recurse until the stack overflows.
__attribute__((tls_model("initial-exec"))) thread_local int evaluation_depth = 0;

struct depth_guard {
  bool ok;
  depth_guard() : ok(++evaluation_depth <= zi_graph::kMaxEvaluationDepth) {}
  ~depth_guard() { --evaluation_depth; }
};

// The values being worked out on this thread, innermost last: which graph asks
// for which pin (no graph for an input node's own value). A long chain may go as
// deep as the stack allows; meeting an entry already on the path is a cycle, which
// gives null, and so does everything asked above that entry until the walk gets
// back to it (a node with several inputs in the cycle would otherwise go round
// again for each).
struct path_entry {
  const void* graph;
  const void* pin;
  bool operator==(const path_entry&) const = default;
};

// Entries are checked for a repeat every this many levels, which bounds the
// scanning to about one comparison per level; the stack is checked more often.
constexpr size_t kCheckEvery = 64;
constexpr size_t kStackCheckEvery = 8;
// Stack kept free for the nodes' own work when a path is cut for depth.
constexpr uintptr_t kStackReserve = 256 << 10;

struct evaluation_path {
  std::vector<path_entry> entries;
  size_t cut = SIZE_MAX;  // entries at or above this depth answer null
  uintptr_t stack_floor = 0;

  uintptr_t lowest_stack_address() {
    if (stack_floor == 0) {
      pthread_attr_t attr;
      void* low = nullptr;
      size_t size = 0;
      if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
      }
      stack_floor = reinterpret_cast<uintptr_t>(low) + kStackReserve;
    }
    return stack_floor;
  }

  // Whether the entry just pushed may be evaluated.
  bool admit() {
    size_t depth = entries.size();
    if (depth > cut) return false;
    if (depth % kStackCheckEvery != 0) return true;
    if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < lowest_stack_address()) {
      vq_error("zi_graph: evaluation too deep for the stack\n");
      cut = depth - 1;  // the asking node's other inputs answer null too, without another line
      return false;
    }
    if (depth % kCheckEvery != 0) return true;
    const path_entry& top = entries.back();
    for (size_t i = 0; i + 1 < depth; ++i) {
      if (entries[i] == top) {
        vq_error("zi_graph: evaluation cycle\n");
        cut = i + 1;
        return false;
      }
    }
    return true;
  }
};
// Initial-exec: asked for twice per pin evaluated, without a call to find it.
__attribute__((tls_model("initial-exec"))) thread_local evaluation_path current_path;

struct path_guard {
  bool ok;
  path_guard(const void* graph, const void* pin) {
    current_path.entries.push_back(path_entry{graph, pin});
    ok = current_path.admit();
  }
  ~path_guard() {
    if (current_path.entries.size() == current_path.cut) current_path.cut = SIZE_MAX;
    current_path.entries.pop_back();
  }
};
}  // namespace

// -- the input node

const vq_sptr<zi_string>& zi_inode::kClassNameValue() { VQ_KEY_STRING("zi_inode"); }
const vq_sptr<zi_string>& zi_inode::kHandleName() { VQ_KEY_STRING("(zi_handle)handle"); }
const vq_sptr<zi_string>& zi_inode::kVersionName() { VQ_KEY_STRING("(int32)version"); }

zi_inode::zi_inode(const vq_sptr<zi_dict>& state)
    : zi_node(state), inputs_(state ? state->value_as<zi_array>(kInputsKey()) : nullptr) {
  if (inputs_) {
    handle_pin_ = vq_query<zi_vpin>(inputs_->_element(0));
    version_pin_ = vq_query<zi_vpin>(inputs_->_element(1));
  }
}

vq_sptr<zi_object> zi_inode::_query(vq_v2lu id) { return vq_query_as<zi_inode, zi_node>(this, id); }

vq_sptr<zi_inode> zi_inode::create(const vq_sptr<zi_handle>& handle, int32_t version) {
  vq_sptr<zi_vpin> handle_pin = zi_vpin::create(kHandleName(), vq_object_value(handle));
  vq_sptr<zi_vpin> version_pin = zi_vpin::create(kVersionName(), vq_value_of<int>({version}));
  vq_sptr<zi_class> record = zi_class::find(kClassNameValue());
  vq_sptr<zi_dict> info = record ? record->_info() : nullptr;
  vq_sptr<zi_dict> defaults = info ? info->value_as<zi_dict>(zi_class::kInitializerKey()) : zi_dict::create();
  vq_sptr<zi_dict> state = defaults->_merge(vq_dict_of({{kInputsKey(), vq_array_of({handle_pin, version_pin})}}));
  return vq_new<zi_inode>(state);
}

vq_sptr<zi_pin> zi_inode::resolved_pin(const vq_sptr<zi_context>& context) const {
  if (!context || !handle_pin_) return {};
  vq_sptr<zi_catalog> catalog = context->_catalog();
  if (!catalog) return {};
  vq_sptr<zi_handle> handle = vq_value_object<zi_handle>(context->_value_of(handle_pin_.get()));
  vq_sptr<zi_asset> asset = catalog->_asset(handle);
  return asset ? vq_query<zi_pin>(asset->_object()) : nullptr;
}

vq_sptr<zi_value> zi_inode::_value(const vq_sptr<zi_context>& context) const {
  path_guard path(nullptr, this);
  if (!path.ok) return {};
  if (vq_sptr<zi_pin> pin = resolved_pin(context)) return pin->_value(context);
  return zi_pin::_value(context);
}

vq_rectd zi_inode::_output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const {
  depth_guard depth;
  if (!depth.ok) return rect;
  if (vq_sptr<zi_pin> pin = resolved_pin(context)) return pin->_output_rect(rect, context);
  return rect;
}

// -- graphs

const vq_sptr<zi_string>& zi_graph::kClassNameValue() { VQ_KEY_STRING("zi_graph"); }
const vq_sptr<zi_string>& zi_graph::kPinsKey() { VQ_KEY_STRING("pins"); }
const vq_sptr<zi_string>& zi_graph::kLinksKey() { VQ_KEY_STRING("links"); }
const vq_sptr<zi_string>& zi_graph::kOutputKey() { VQ_KEY_STRING("output"); }

zi_graph::zi_graph(const vq_sptr<zi_dict>& state) : zi_node(state) {
  if (!state) return;
  output_ = state->value_as<zi_pin>(kOutputKey());
  inputs_ = state->value_as<zi_array>(kInputsKey());
  pins_ = state->value_as<zi_array>(kPinsKey());
  links_ = state->value_as<zi_array>(kLinksKey());
  uint64_t count = links_ ? links_->_count() : 0;
  if (count == 0) return;
  // Engine blocks: a large table from the system would be a fresh mapping,
  // faulted in page by page, each time a graph is built.
  records_ = static_cast<link_record*>(__vq_alloc(count * sizeof(link_record)));
  if (records_ == nullptr) return;
  record_count_ = count;
  for (uint64_t i = 0; i < count; ++i) {
    // The links array keeps the links, and so their pins, alive as long as the graph.
    zi_link* link = nullptr;
    if (vq_sptr<zi_link> l = vq_query<zi_link>(links_->_items()[i])) link = l.get();
    records_[i] = link ? link_record{link->_source().get(), link->_destination().get()} : link_record{nullptr, nullptr};
  }
  std::sort(records_, records_ + count,
            [](const link_record& a, const link_record& b) { return a.destination < b.destination; });
}

zi_graph::~zi_graph() {
  if (records_ != nullptr) __vq_dealloc(records_, record_count_ * sizeof(link_record));
}

vq_sptr<zi_object> zi_graph::_query(vq_v2lu id) { return vq_query_as<zi_graph, zi_node>(this, id); }

vq_sptr<zi_graph> zi_graph::create(const vq_sptr<zi_dict>& dict) {
  vq_sptr<zi_pin> output = dict ? dict->value_as<zi_pin>(kOutputKey()) : nullptr;
  if (!output) return {};
  vq_sptr<zi_dict> state = dict->_merge(vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()},
                                                    {kNameKey(), output->_name()},
                                                    {kValueKey(), output->_value(nullptr)}}));
  return vq_new<zi_graph>(state);
}

zi_pin* zi_graph::source_of(zi_pin* pin) const {
  if (pin == nullptr || record_count_ == 0) return pin;
  const link_record* end = records_ + record_count_;
  const link_record* begin = records_;
  const link_record* found = std::lower_bound(begin, end, pin, [](const link_record& r, zi_pin* p) {
    return static_cast<zi_pin*>(r.destination) < p;
  });
  if (found != end && static_cast<zi_pin*>(found->destination) == pin) return found->source;
  return pin;
}

vq_sptr<zi_pin> zi_graph::_source_of(const vq_sptr<zi_pin>& pin) const {
  return vq_sptr<zi_pin>::borrow(source_of(pin.get()));
}

vq_sptr<zi_string> zi_graph::_name() const { return output_ ? output_->_name() : zi_pin::_name(); }

vq_sptr<zi_value> zi_graph::_value(const vq_sptr<zi_context>& context) const {
  if (!output_) return zi_pin::_value(context);
  return _evaluate(context, output_.get());
}

vq_sptr<zi_value> zi_graph::_evaluate(const vq_sptr<zi_context>& context, zi_pin* pin) const {
  path_guard path(this, pin);
  if (!path.ok) return {};
  // Called on a graph its caller holds (directly or as a context's evaluator).
  const vq_held_for_call<zi_graph> held(this);
  const vq_sptr<zi_graph>& self = held.get();
  if (pin == static_cast<const zi_pin*>(this)) pin = output_.get();
  zi_pin* source = source_of(pin);
  if (source != nullptr && source != output_.get() && inputs_) {
    zi_object* const* items = inputs_->_items();
    for (uint64_t i = 0, n = inputs_->_count(); i < n; ++i) {
      if (items[i] != static_cast<zi_object*>(source)) continue;
      if (!context) return {};
      vq_sptr<zi_context> outside = context->_outside(self);
      return outside ? outside->_value_of(source) : nullptr;
    }
  }
  if (source == nullptr) return {};
  // Inside its own graph the context is already the one to hand on.
  if (context && context->evaluator() == this) return source->_value(context);
  vq_sptr<zi_context> inside = context ? context->_with_evaluator(self) : nullptr;
  return source->_value(inside);
}

vq_sptr<zi_node> zi_graph::_upstream_node(const vq_sptr<zi_pin>& pin) const {
  vq_sptr<zi_node> node = vq_query<zi_node>(pin);
  if (!node) return {};
  vq_sptr<zi_array> inputs = node->_inputs();
  if (!inputs) return {};
  for (uint64_t i = 0, n = inputs->_count(); i < n; ++i) {
    zi_pin* input = nullptr;
    if (vq_sptr<zi_pin> p = vq_query<zi_pin>(inputs->_items()[i])) input = p.get();
    if (vq_sptr<zi_node> upstream = vq_query<zi_node>(source_of(input))) return upstream;
  }
  return {};
}

vq_rectd zi_graph::_output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const {
  if (!context || !output_) return rect;
  vq_sptr<zi_context> inside = context->_with_evaluator(vq_sptr<zi_graph>::borrow(const_cast<zi_graph*>(this)));
  // The chain above the output, most upstream first; bounded against cycles.
  vq_sptr<zi_node> chain[kMaxEvaluationDepth];
  int length = 0;
  for (vq_sptr<zi_node> node = _upstream_node(output_); node && length < kMaxEvaluationDepth;
       node = _upstream_node(node)) {
    chain[length++] = node;
  }
  for (int i = length - 1; i >= 0; --i) rect = chain[i]->_output_rect(rect, inside);
  return rect;
}

vq_rectd zi_graph::_source_rect(const vq_sptr<zi_context>& context) const {
  vq_rectd zero{0, 0, 0, 0};
  if (!context || !output_) return zero;
  vq_sptr<zi_context> inside = context->_with_evaluator(vq_sptr<zi_graph>::borrow(const_cast<zi_graph*>(this)));
  vq_sptr<zi_pin> head = output_;
  for (int steps = 0; steps < kMaxEvaluationDepth; ++steps) {
    vq_sptr<zi_node> upstream = _upstream_node(head);
    if (!upstream) break;
    head = upstream;
  }
  return head->_output_rect(zero, inside);
}

vq_sptr<zi_object> zi_graph::_copy() {
  if (!inputs_ || inputs_->_count() == 0) return vq_new<zi_graph>(state_);
  vq_sptr<zi_array> copied = zi_instance::copy(inputs_);
  if (!copied) return {};
  // Links that start at an old input start at its copy; the others stay.
  uint64_t count = links_ ? links_->_count() : 0;
  std::vector<vq_sptr<zi_object>> links(count);
  bool replaced = false;
  for (uint64_t i = 0; i < count; ++i) {
    links[i] = vq_sptr<zi_object>::borrow(links_->_items()[i]);
    vq_sptr<zi_link> link = vq_query<zi_link>(links[i]);
    if (!link || !link->_source()) continue;
    uint64_t input = zi_array::find(inputs_.get(), link->_source().get());
    if (input == ~0ull || inputs_->_items()[input] != static_cast<zi_object*>(link->_source().get())) continue;
    links[i] = zi_link::create(vq_query<zi_pin>(copied->_element(input)), link->_destination());
    replaced = true;
  }
  vq_sptr<zi_dict> changes = vq_dict_of({{kInputsKey(), copied}});
  if (replaced) {
    std::vector<zi_object*> items(count);
    for (uint64_t i = 0; i < count; ++i) items[i] = links[i].get();
    changes = vq_dict_of({{kInputsKey(), copied}, {kLinksKey(), zi_array::create(items.data(), count)}});
  }
  return vq_new<zi_graph>(state_->_merge(changes));
}

// -- class declarations of the graph family

namespace {

vq_sptr<zi_value> void_value() { return zi_value::create(vq_type_void, nullptr, 0); }
vq_sptr<zi_value> zero_range() { return vq_value_of<double>({0.0, 0.0}); }

vq_sptr<zi_dict> pin_defaults(const vq_sptr<zi_string>& class_name) {
  return vq_dict_of({{zi_instance::kClassNameKey(), class_name},
                     {zi_pin::kNameKey(), zi_string::create("(void)value")},
                     {zi_pin::kValueKey(), void_value()},
                     {zi_pin::kRangeKey(), zero_range()}});
}

vq_sptr<zi_dict> node_defaults(const vq_sptr<zi_string>& class_name) {
  return vq_dict_of({{zi_instance::kClassNameKey(), class_name},
                     {zi_pin::kNameKey(), zi_string::create("(void)output")},
                     {zi_pin::kValueKey(), void_value()}});
}

vq_sptr<zi_dict> inode_defaults() {
  vq_sptr<zi_value> no_object = vq_object_value(nullptr);
  vq_sptr<zi_vpin> handle = zi_vpin::create(zi_inode::kHandleName(), no_object);
  vq_sptr<zi_vpin> version = zi_vpin::create(zi_inode::kVersionName(), vq_value_of<int>({0}));
  return vq_dict_of({{zi_instance::kClassNameKey(), zi_inode::kClassNameValue()},
                     {zi_node::kInputsKey(), vq_array_of({handle, version})},
                     {zi_pin::kNameKey(), zi_string::create("(zi_object)output")},
                     {zi_pin::kValueKey(), no_object}});
}

// The registered graph class makes graphs from dictionaries without an output too
// (an empty graph from the default dictionary).
[[maybe_unused]] const bool declared = [] {
  vq_class_declare<zi_pin>("zi_pin", "zi_instance", pin_defaults(zi_pin::kClassNameValue()));
  vq_class_declare<zi_vpin>("zi_vpin", "zi_pin", pin_defaults(zi_vpin::kClassNameValue()));
  vq_class_declare<zi_link>("zi_link", "zi_instance",
                            vq_dict_of({{zi_instance::kClassNameKey(), zi_link::kClassNameValue()}}));
  vq_class_declare<zi_node>("zi_node", "zi_pin", node_defaults(zi_node::kClassNameValue()));
  vq_class_declare<zi_inode>("zi_inode", "zi_node", inode_defaults());
  vq_class_declare<zi_graph>("zi_graph", "zi_node", node_defaults(zi_graph::kClassNameValue()));
  return true;
}();

}  // namespace
