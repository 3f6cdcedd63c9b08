// Working copies of graphs: edited in place, then turned into a new immutable graph.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vqbase/vq_graph.h"
#include "vqbase/vq_dict_builder.h"

namespace {
using link_ref = vq_sptr<zi_link>;

zi_object* source_of(const link_ref& link) { return link->_source().get(); }
zi_object* destination_of(const link_ref& link) { return link->_destination().get(); }

// The working copy's own consistency; a failure names the function and the condition.
#define VQ_MGRAPH_CHECK(condition, function)                                                          \
  do {                                                                                                \
    if (!(condition)) vq_fatal("%s: services/vq_graph: assertion failed: %s\n", function, #condition); \
  } while (0)
}  // namespace

// Links are found by destination and by source in constant time, so building a
// graph of n nodes costs time in proportion to n.
struct zi_mgraph::state {
  vq_sptr<zi_pin> output;
  std::unordered_map<zi_object*, link_ref> by_destination;
  // Per source, its links in the order they were made (the order of destination
  // identity for the links of the graph the copy was made from).
  std::unordered_map<zi_object*, std::vector<link_ref>> by_source;
  uint64_t source_links = 0;
  std::vector<vq_sptr<zi_pin>> pins;
  std::unordered_set<zi_pin*> pin_set;
  std::vector<vq_sptr<zi_pin>> inputs;

  void add_source_link(const link_ref& link) {
    by_source[source_of(link)].push_back(link);
    ++source_links;
  }
  // Drops link from its source's list; false when it is not there.
  bool drop_source_link(const link_ref& link) {
    auto it = by_source.find(source_of(link));
    if (it == by_source.end()) return false;
    auto& links = it->second;
    auto at = std::find(links.begin(), links.end(), link);
    if (at == links.end()) return false;
    links.erase(at);
    if (links.empty()) by_source.erase(it);
    --source_links;
    return true;
  }
};

zi_mgraph::zi_mgraph() : state_(new state) {}
zi_mgraph::~zi_mgraph() { delete state_; }

namespace {
void append_unique(std::vector<vq_sptr<zi_pin>>& list, const vq_sptr<zi_pin>& pin) {
  if (!pin) return;
  if (std::find(list.begin(), list.end(), pin) != list.end()) return;
  list.push_back(pin);
}

void append_pins(std::vector<vq_sptr<zi_pin>>& list, const vq_sptr<zi_array>& array) {
  if (!array) return;
  for (uint64_t i = 0, n = array->_count(); i < n; ++i) list.push_back(vq_query<zi_pin>(array->_items()[i]));
}

}  // namespace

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
  std::stable_sort(links.begin(), links.end(),
                   [](const link_ref& a, const link_ref& b) { return destination_of(a) < destination_of(b); });
  for (const link_ref& link : links) {
    if (!s.by_destination.emplace(destination_of(link), link).second) {
      vq_message("zi_mgraph: duplicate link\n");
      continue;
    }
    s.add_source_link(link);
  }
  append_pins(s.inputs, graph->_inputs());
  append_pins(s.pins, graph->_pins());
  for (const auto& pin : s.pins) s.pin_set.insert(pin.get());
  return copy;
}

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
  if (pin && state_->pin_set.insert(pin.get()).second) state_->pins.push_back(pin);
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

int32_t zi_mgraph::_connect(const vq_sptr<zi_pin>& source, const vq_sptr<zi_vpin>& destination) {
  state& s = *state_;
  link_ref link = zi_link::create(source, destination);
  if (!link) return 12;
  auto existing = s.by_destination.find(destination.get());
  if (existing != s.by_destination.end()) {
    VQ_MGRAPH_CHECK(s.drop_source_link(existing->second), "_connect");
    if (source) {
      existing->second = link;
      s.add_source_link(link);
    } else {
      s.by_destination.erase(existing);
    }
  } else {
    s.by_destination.emplace(destination.get(), link);
    s.add_source_link(link);
  }
  VQ_MGRAPH_CHECK(s.source_links == s.by_destination.size(), "_connect");
  return 0;
}

int32_t zi_mgraph::_del_pin(const vq_sptr<zi_pin>& pin) {
  state& s = *state_;
  auto from = s.by_source.find(pin.get());
  if (from != s.by_source.end()) {
    for (const link_ref& link : from->second) {
      auto into = s.by_destination.find(destination_of(link));
      if (into != s.by_destination.end() && source_of(into->second) == static_cast<zi_object*>(pin.get()))
        s.by_destination.erase(into);
    }
    s.source_links -= from->second.size();
    s.by_source.erase(from);
  }
  VQ_MGRAPH_CHECK(s.source_links == s.by_destination.size(), "_del_pin");
  if (pin && s.pin_set.erase(pin.get()) != 0) s.pins.erase(std::remove(s.pins.begin(), s.pins.end(), pin), s.pins.end());
  return 0;
}

vq_sptr<zi_graph> zi_mgraph::_graph() const {
  const state& s = *state_;
  if (!s.output) return {};
  // Links in the order of their destinations' identity, as graphs keep them.
  std::vector<std::pair<zi_object*, zi_object*>> ordered;
  ordered.reserve(s.by_destination.size());
  for (const auto& [destination, link] : s.by_destination) ordered.emplace_back(destination, link.get());
  std::sort(ordered.begin(), ordered.end());
  std::vector<zi_object*> links;
  links.reserve(ordered.size());
  for (const auto& entry : ordered) links.push_back(entry.second);
  return zi_graph::create(vq_dict_of({{zi_graph::kPinsKey(), vq_array_from(s.pins)},
                                      {zi_graph::kLinksKey(), zi_array::create(links.data(), links.size())},
                                      {zi_node::kInputsKey(), vq_array_from(s.inputs)},
                                      {zi_graph::kOutputKey(), s.output}}));
}

vq_sptr<zi_pin> zi_mgraph::_source_of(const vq_sptr<zi_vpin>& destination) const {
  auto it = state_->by_destination.find(destination.get());
  return it != state_->by_destination.end() ? it->second->_source() : nullptr;
}

vq_sptr<zi_array> zi_mgraph::_destinations_of(const vq_sptr<zi_pin>& source) const {
  if (!source) return {};
  auto from = state_->by_source.find(source.get());
  if (from == state_->by_source.end() || from->second.empty()) return {};
  std::vector<zi_object*> destinations;
  for (const link_ref& link : from->second) destinations.push_back(destination_of(link));
  return zi_array::create(destinations.data(), destinations.size());
}
