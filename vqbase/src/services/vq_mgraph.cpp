// Working copies of graphs: edited in place, then turned into a new immutable graph.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "services/vq_pointer_map.h"

#include "vqbase/vq_graph.h"
#include "vqbase/vq_dict_builder.h"

namespace {
using link_ref = vq_sptr<zi_link>;
using pin_list = std::vector<vq_sptr<zi_pin>, vq::engine_allocator<vq_sptr<zi_pin>>>;

zi_object* source_of(const link_ref& link) { return link->_source().get(); }
zi_object* destination_of(const link_ref& link) { return link->_destination().get(); }

// The working copy's own consistency; a failure names the function and the condition.
#define VQ_MGRAPH_CHECK(condition, function)                                                          \
  do {                                                                                                \
    if (!(condition)) vq_fatal("%s: services/vq_graph: assertion failed: %s\n", function, #condition); \
  } while (0)
}  // namespace

// Links are found by destination and by source in constant time, so building a
// graph of n nodes costs time in proportion to n. Links live in one pool; each
// source's links form a list in the order they were made (the order of
// destination identity for the links of the graph the copy was made from).
struct zi_mgraph::state {
  // Ends every list and marks an empty one. Links are named by pool index, not by pointer, so they
  // survive the pool's growth.
  static constexpr uint32_t kNone = UINT32_MAX;
  struct link_node {
    link_ref link;
    uint32_t previous = kNone, next = kNone;  // in its source's list; next also chains free nodes
  };
  struct source_list {
    // Both are kNone in a fresh list; add_link tests last to decide whether the new node also
    // becomes first.
    uint32_t first = kNone, last = kNone;
  };

  vq_sptr<zi_pin> output;
  std::vector<link_node, vq::engine_allocator<link_node>> pool;
  // Head of the chain of released pool slots, reused last in, first out.
  uint32_t free_nodes = kNone;
  vq::pointer_map<uint32_t> by_destination;  // destination -> its link's node
  vq::pointer_map<source_list> by_source;
  // Counts the links held in the source lists; _connect and _del_pin compare it with the size of
  // by_destination, since each link must stand in both indexes.
  uint64_t source_links = 0;
  pin_list pins;
  // Lets _add_pin refuse a repeated pin without searching pins, which keeps the order.
  vq::pointer_map<bool> pin_set;
  std::vector<vq_sptr<zi_pin>> inputs;

  // The node of a new link, appended to its source's list.
  uint32_t add_link(link_ref link) {
    uint32_t at = free_nodes;
    if (at != kNone) {
      free_nodes = pool[at].next;
    } else {
      at = uint32_t(pool.size());
      pool.emplace_back();
    }
    // The source has to be read before link is moved into the pool below. A source that already
    // has links gets its existing list back.
    source_list& list = *by_source.insert(source_of(link), source_list{}).first;
    // Overwrites the free-chain value in next, which is why free_nodes was advanced first. For
    // example, with list.last 4 and at 7, node 7 gets previous 4, node 4 gets next 7 and last
    // becomes 7.
    pool[at] = link_node{std::move(link), list.last, kNone};
    if (list.last != kNone) pool[list.last].next = at;
    else list.first = at;
    list.last = at;
    ++source_links;
    return at;
  }
  // Takes node at out of its source's list and frees it; false when the lists disagree.
  bool drop_link(uint32_t at) {
    link_node& node = pool[at];
    zi_object* source = source_of(node.link);
    source_list* list = by_source.find(source);
    if (list == nullptr) return false;
    // Only the first node may lack a previous one. The mismatch is reported before anything has
    // been changed.
    if (node.previous != kNone) pool[node.previous].next = node.next;
    else if (list->first == at) list->first = node.next;
    else return false;
    if (node.next != kNone) pool[node.next].previous = node.previous;
    else list->last = node.previous;
    // An empty list leaves the table, so a source found there has at least one link. list must not
    // be used after this.
    if (list->first == kNone) by_source.erase(source);
    release_node(at);
    --source_links;
    return true;
  }
  // Drops the link's reference and reuses next for the free chain, so a caller walking the list
  // must read next beforehand. The table entries and source_links are left to the caller.
  void release_node(uint32_t at) {
    pool[at] = link_node{nullptr, kNone, free_nodes};
    free_nodes = at;
  }
};

zi_mgraph::zi_mgraph() : state_(new state) {}
zi_mgraph::~zi_mgraph() { delete state_; }

namespace {
// Searches the whole list for each pin; null and repeated pins are ignored.
void append_unique(std::vector<vq_sptr<zi_pin>>& list, const vq_sptr<zi_pin>& pin) {
  if (!pin) return;
  if (std::find(list.begin(), list.end(), pin) != list.end()) return;
  list.push_back(pin);
}

template <class List>
void append_pins(List& list, const vq_sptr<zi_array>& array) {
  if (!array) return;
  for (uint64_t i = 0, n = array->_count(); i < n; ++i) list.push_back(vq_query<zi_pin>(array->_items()[i]));
}

}  // namespace

// A null graph gives an empty working copy. The given graph is only read; edits go to the copy's
// own state.
vq_sptr<zi_mgraph> zi_mgraph::create(const vq_sptr<zi_graph>& graph) {
  vq_sptr<zi_mgraph> copy = vq_new<zi_mgraph>();
  if (!copy || !graph) return copy;
  state& s = *copy->state_;
  copy->graph_ = graph;
  s.output = graph->_output();
  std::vector<link_ref> links;
  if (vq_sptr<zi_array> array = graph->_links()) {
    for (uint64_t i = 0, n = array->_count(); i < n; ++i) {
      if (link_ref link = vq_query<zi_link>(array->_items()[i])) links.push_back(link);
    }
  }
  // Adding links in this order sorts each source's list by destination. Because the sort is
  // stable, the first of several links to one destination in the array is the one kept.
  std::stable_sort(links.begin(), links.end(),
                   [](const link_ref& a, const link_ref& b) { return destination_of(a) < destination_of(b); });
  for (const link_ref& link : links) {
    // Claims the destination before a node is made, so a duplicate is skipped without touching the
    // pool or source_links. node stays valid across add_link, which changes only by_source and the
    // pool.
    auto [node, made] = s.by_destination.insert(destination_of(link), state::kNone);
    if (!made) {
      vq_message("zi_mgraph: duplicate link\n");
      continue;
    }
    *node = s.add_link(link);
  }
  append_pins(s.inputs, graph->_inputs());
  append_pins(s.pins, graph->_pins());
  for (const auto& pin : s.pins) s.pin_set.insert(pin.get(), true);
  return copy;
}

// The pin becomes both the only pin and the output. With a null pin the copy stays without output,
// and _graph then returns null.
vq_sptr<zi_mgraph> zi_mgraph::create(const vq_sptr<zi_pin>& pin) {
  vq_sptr<zi_mgraph> copy = vq_new<zi_mgraph>();
  if (!copy) return copy;
  copy->_add_pin(pin);
  copy->_set_output(pin);
  return copy;
}

int32_t zi_mgraph::_add_input(const vq_sptr<zi_pin>& input) {
  append_unique(state_->inputs, input);
  return 0;
}

int32_t zi_mgraph::_add_pin(const vq_sptr<zi_pin>& pin) {
  if (pin && state_->pin_set.insert(pin.get(), true).second) state_->pins.push_back(pin);
  return 0;
}

int32_t zi_mgraph::_del_input(const vq_sptr<zi_pin>& input) {
  auto& inputs = state_->inputs;
  if (input) inputs.erase(std::remove(inputs.begin(), inputs.end(), input), inputs.end());
  return 0;
}

int32_t zi_mgraph::_set_output(const vq_sptr<zi_pin>& output) {
  state_->output = output;
  return 0;
}

// A destination has at most one link, so connecting it again replaces the old one, while a source
// may feed many destinations. Returns 12, with the links unchanged, when no link could be made.
int32_t zi_mgraph::_connect(const vq_sptr<zi_pin>& source, const vq_sptr<zi_vpin>& destination) {
  state& s = *state_;
  // In a large graph the table slots are far from the cache: let them load
  // while the link is made.
  s.by_destination.prefetch(destination.get());
  s.by_source.prefetch(source.get());
  link_ref link = zi_link::create(source, destination);
  if (!link) return 12;
  if (uint32_t* existing = s.by_destination.find(destination.get())) {
    const uint32_t old = *existing;
    // The removal itself happens inside the check, so the macro must go on evaluating its
    // condition exactly once in every build.
    VQ_MGRAPH_CHECK(s.drop_link(old), "_connect");
    // Without a source the dropped link gets no successor, and the destination must leave the
    // table to keep both counts equal.
    if (source) {
      // The slot just freed heads the free chain, so made equals old here. The link still moves to
      // the end of its source's list, even if the source is the same.
      const uint32_t made = s.add_link(std::move(link));
      *s.by_destination.find(destination.get()) = made;
    } else {
      s.by_destination.erase(destination.get());
    }
  } else {
    const uint32_t made = s.add_link(std::move(link));
    s.by_destination.insert(destination.get(), made);
  }
  VQ_MGRAPH_CHECK(s.source_links == s.by_destination.size(), "_connect");
  return 0;
}

// Removes the pin and the links that start at it. The inputs and the output are left alone, even
// when they name this pin.
int32_t zi_mgraph::_del_pin(const vq_sptr<zi_pin>& pin) {
  state& s = *state_;
  if (const state::source_list* from = s.by_source.find(pin.get())) {
    for (uint32_t at = from->first; at != state::kNone;) {
      // Read before release_node overwrites next. The neighbours' fields need no repair, as the
      // whole list goes.
      const uint32_t next = s.pool[at].next;
      zi_object* destination = destination_of(s.pool[at].link);
      const uint32_t* into = s.by_destination.find(destination);
      if (into != nullptr && *into == at) s.by_destination.erase(destination);
      s.release_node(at);
      --s.source_links;
      at = next;
    }
    s.by_source.erase(pin.get());
  }
  VQ_MGRAPH_CHECK(s.source_links == s.by_destination.size(), "_del_pin");
  // The vector is searched only when the set really held the pin.
  if (pin && s.pin_set.erase(pin.get())) s.pins.erase(std::remove(s.pins.begin(), s.pins.end(), pin), s.pins.end());
  return 0;
}

// Builds a new graph from the current state and leaves the working copy unchanged, so editing can
// go on afterwards. Null while no output is set.
vq_sptr<zi_graph> zi_mgraph::_graph() const {
  const state& s = *state_;
  if (!s.output) return {};
  // Links in the order of their destinations' identity, as graphs keep them.
  std::vector<std::pair<const void*, zi_object*>, vq::engine_allocator<std::pair<const void*, zi_object*>>> ordered;
  ordered.reserve(s.by_destination.size());
  s.by_destination.for_each(
      [&](const void* destination, uint32_t at) { ordered.emplace_back(destination, s.pool[at].link.get()); });
  // Destinations are unique in the table, so the first member settles each comparison and the link
  // pointers never decide.
  std::sort(ordered.begin(), ordered.end());
  std::vector<zi_object*, vq::engine_allocator<zi_object*>> links;
  links.reserve(ordered.size());
  for (const auto& entry : ordered) links.push_back(entry.second);
  return zi_graph::create(vq_dict_of({{zi_graph::kPinsKey(), vq_array_from(s.pins)},
                                      {zi_graph::kLinksKey(), zi_array::create(links.data(), links.size())},
                                      {zi_node::kInputsKey(), vq_array_from(s.inputs)},
                                      {zi_graph::kOutputKey(), s.output}}));
}

// Null when nothing is connected to the destination.
vq_sptr<zi_pin> zi_mgraph::_source_of(const vq_sptr<zi_vpin>& destination) const {
  const uint32_t* at = state_->by_destination.find(destination.get());
  return at != nullptr ? state_->pool[*at].link->_source() : nullptr;
}

// Gives null, not an empty array, when the source has no links. No destination appears twice,
// since each has a single link.
vq_sptr<zi_array> zi_mgraph::_destinations_of(const vq_sptr<zi_pin>& source) const {
  if (!source) return {};
  const state::source_list* from = state_->by_source.find(source.get());
  if (from == nullptr || from->first == state::kNone) return {};
  std::vector<zi_object*> destinations;
  for (uint32_t at = from->first; at != state::kNone; at = state_->pool[at].next)
    destinations.push_back(destination_of(state_->pool[at].link));
  return zi_array::create(destinations.data(), destinations.size());
}
