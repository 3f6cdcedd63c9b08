// A chain of trivial nodes through the real graph machinery: the floor that
// benchmarks of real node chains compare against.
#pragma once
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_graph.h"

namespace bench {

// Adds one to its single input's value, asked through the context as effect nodes do.
class add_one final : public zi_node {
 public:
  using zi_node::zi_node;
  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override {
    if (!context) return {};
    vq_sptr<zi_vpin> in = _input(0);
    vq_sptr<zi_value> v = context->_value_of(in.get());
    double x = v ? v->element_as<double>(0) + 1 : 0;
    return zi_value::create(vq_type_float64, &x, 1);
  }
};

inline vq_sptr<zi_graph> chain_of(int length) {
  vq_sptr<zi_mgraph> m = zi_mgraph::create(vq_sptr<zi_graph>());
  vq_sptr<zi_node> previous;
  for (int k = 0; k < length; ++k) {
    vq_sptr<zi_vpin> in = zi_vpin::create(zi_string::create("in"), vq_value_of<double>({1.5}));
    vq_sptr<zi_node> node = vq_new<add_one>(vq_dict_of({{zi_node::kInputsKey(), vq_array_of({in})}}));
    m->_add_pin(node);
    if (previous) m->_connect(previous, in);
    previous = node;
  }
  m->_set_output(previous);
  return m->_graph();
}

}  // namespace bench
