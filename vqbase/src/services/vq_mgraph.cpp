// Working copies of graphs: edited in place, then turned into a new immutable graph.
#include <algorithm>
#include <cassert>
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

struct zi_mgraph::state {
  vq_sptr<zi_pin> output;
  std::vector<link_ref> by_source;       // ordered by source identity
  std::vector<link_ref> by_destination;  // ordered by destination identity
  std::vector<vq_sptr<zi_pin>> pins;
  std::vector<vq_sptr<zi_pin>> inputs;

  std::vector<link_ref>::iterator find_destination(zi_object* destination) {
    auto it = std::lower_bound(by_destination.begin(), by_destination.end(), destination,
                               [](const link_ref& l, zi_object* d) { return destination_of(l) < d; });
    return it != by_destination.end() && destination_of(*it) == destination ? it : by_destination.end();
  }
  std::vector<link_ref>::iterator source_position(const link_ref& link) {
    return std::upper_bound(by_source.begin(), by_source.end(), source_of(link),
                            [](zi_object* s, const link_ref& l) { return s < source_of(l); });
  }
  std::pair<std::vector<link_ref>::iterator, std::vector<link_ref>::iterator> sources_equal(zi_object* source) {
    return std::equal_range(by_source.begin(), by_source.end(), source, [](const auto& a, const auto& b) {
      return key_of(a) < key_of(b);
    });
  }
  static zi_object* key_of(zi_object* o) { return o; }
  static zi_object* key_of(const link_ref& l) { return source_of(l); }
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
  if (vq_sptr<zi_array> links = graph->_links()) {
    for (uint64_t i = 0, n = links->_count(); i < n; ++i) {
      if (link_ref link = vq_query<zi_link>(links->_items()[i])) s.by_destination.push_back(link);
    }
  }
  std::stable_sort(s.by_destination.begin(), s.by_destination.end(),
                   [](const link_ref& a, const link_ref& b) { return destination_of(a) < destination_of(b); });
  auto duplicate = [](const link_ref& a, const link_ref& b) { return destination_of(a) == destination_of(b); };
  for (auto it = s.by_destination.begin(); it != s.by_destination.end();) {
    auto next = it + 1;
    if (next != s.by_destination.end() && duplicate(*it, *next)) {
      vq_message("zi_mgraph: duplicate link\n");
      it = s.by_destination.erase(next) - 1;
      continue;
    }
    it = next;
  }
  s.by_source = s.by_destination;
  std::stable_sort(s.by_source.begin(), s.by_source.end(),
                   [](const link_ref& a, const link_ref& b) { return source_of(a) < source_of(b); });
  append_pins(s.inputs, graph->_inputs());
  append_pins(s.pins, graph->_pins());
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
  append_unique(state_->pins, pin);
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
  auto existing = s.find_destination(destination.get());
  if (existing != s.by_destination.end()) {
    auto range = s.sources_equal(source_of(*existing));
    auto it_src = std::find(range.first, range.second, *existing);
    VQ_MGRAPH_CHECK(it_src != range.second, "_connect");
    s.by_source.erase(it_src);
    if (source) {
      *existing = link;
      s.by_source.insert(s.source_position(link), link);
    } else {
      s.by_destination.erase(existing);
    }
  } else {
    auto at = std::lower_bound(s.by_destination.begin(), s.by_destination.end(), destination.get(),
                               [](const link_ref& l, zi_object* d) { return destination_of(l) < d; });
    s.by_destination.insert(at, link);
    s.by_source.insert(s.source_position(link), link);
  }
  VQ_MGRAPH_CHECK(s.by_source.size() == s.by_destination.size(), "_connect");
  return 0;
}

int32_t zi_mgraph::_del_pin(const vq_sptr<zi_pin>& pin) {
  state& s = *state_;
  auto range = s.sources_equal(pin.get());
  for (auto it = range.first; it != range.second; ++it) {
    auto into = s.find_destination(destination_of(*it));
    if (into != s.by_destination.end() && source_of(*into) == static_cast<zi_object*>(pin.get()))
      s.by_destination.erase(into);
  }
  s.by_source.erase(range.first, range.second);
  VQ_MGRAPH_CHECK(s.by_source.size() == s.by_destination.size(), "_del_pin");
  if (pin) s.pins.erase(std::remove(s.pins.begin(), s.pins.end(), pin), s.pins.end());
  return 0;
}

vq_sptr<zi_graph> zi_mgraph::_graph() const {
  const state& s = *state_;
  if (!s.output) return {};
  std::vector<zi_object*> links;
  links.reserve(s.by_destination.size());
  for (const auto& link : s.by_destination) links.push_back(link.get());
  return zi_graph::create(vq_dict_of({{zi_graph::kPinsKey(), vq_array_from(s.pins)},
                                      {zi_graph::kLinksKey(), zi_array::create(links.data(), links.size())},
                                      {zi_node::kInputsKey(), vq_array_from(s.inputs)},
                                      {zi_graph::kOutputKey(), s.output}}));
}

vq_sptr<zi_pin> zi_mgraph::_source_of(const vq_sptr<zi_vpin>& destination) const {
  auto it = state_->find_destination(destination.get());
  return it != state_->by_destination.end() ? (*it)->_source() : nullptr;
}

vq_sptr<zi_array> zi_mgraph::_destinations_of(const vq_sptr<zi_pin>& source) const {
  if (!source) return {};
  auto range = state_->sources_equal(source.get());
  if (range.first == range.second) return {};
  std::vector<zi_object*> destinations;
  for (auto it = range.first; it != range.second; ++it) destinations.push_back(destination_of(*it));
  return zi_array::create(destinations.data(), destinations.size());
}
