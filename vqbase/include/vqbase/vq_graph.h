// The pull-evaluated dataflow graph: evaluation contexts, pins, links, nodes,
// graphs and the input node that resolves an asset handle through a catalog.
//
// A caller makes a root context and asks a pin for its _value in it. Nodes ask
// the context for their inputs (_value_of); the graph installed as the
// context's evaluator follows its links. Everything here is immutable.
#pragma once
#include <atomic>

#include "vqbase/vq_asset.h"
#include "vqbase/vq_rect.h"
#include "vqbase/vq_time.h"
#include "vqbase/vq_value.h"

class zi_graph;
class zi_pin;

// What a value is wanted for: catalog, evaluator graph, options, time, enclosing context.
class VQ_EXPORT zi_context final : public zi_object {
 public:
  static constexpr vq_v2lu kId{0x9428850fcd953eccull, 0x807c19e496568fd4ull};
  static const vq_sptr<zi_string>& kIsTimelineKey();  // "isTimeline"

  // A root context: no evaluator, no enclosing context.
  static vq_sptr<zi_context> create(const vq_sptr<zi_catalog>& catalog, vq_timestamp time,
                                    const vq_sptr<zi_dict>& dict);

  virtual vq_sptr<zi_catalog> _catalog() const;
  virtual vq_sptr<zi_dict> _dict() const;
  virtual double _time() const;
  // The context in which the level enclosing graph is evaluated.
  virtual vq_sptr<zi_context> _outside(const vq_sptr<zi_graph>& graph) const;
  // Each gives this context itself when the field would not change.
  virtual vq_sptr<zi_context> _with_evaluator(const vq_sptr<zi_graph>& graph) const;
  virtual vq_sptr<zi_context> _with_catalog(const vq_sptr<zi_catalog>& catalog) const;
  virtual vq_sptr<zi_context> _with_dict(const vq_sptr<zi_dict>& dict) const;
  virtual vq_sptr<zi_context> _with_time(vq_timestamp time) const;
  // The pin's value as seen by the evaluator (following links), else its own value.
  virtual vq_sptr<zi_value> _value_of(zi_pin* pin) const;

  vq_sptr<zi_object> _query(vq_v2lu id) override;

  // The evaluator and enclosing context (borrowed); for tests and the graph.
  zi_graph* evaluator() const { return evaluator_.get(); }
  zi_context* enclosing() const { return enclosing_.get(); }

  zi_context(const vq_sptr<zi_catalog>& catalog, const vq_sptr<zi_graph>& evaluator, const vq_sptr<zi_dict>& dict,
             double time, const vq_sptr<zi_context>& enclosing);

 private:
  vq_sptr<zi_catalog> catalog_;
  vq_sptr<zi_graph> evaluator_;
  vq_sptr<zi_dict> dict_;
  double time_;
  vq_sptr<zi_context> enclosing_;
};

// A named source of one typed value; its state is its dictionary.
class VQ_EXPORT zi_pin : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0x86ed4d4ec9adea41ull, 0xdba0433147413cbfull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_pin"
  static const vq_sptr<zi_string>& kNameKey();         // "name"
  static const vq_sptr<zi_string>& kValueKey();        // "value"
  static const vq_sptr<zi_string>& kRangeKey();        // "range"

  explicit zi_pin(const vq_sptr<zi_dict>& state) : state_(state) {}

  vq_sptr<zi_dict> _state() const override { return state_; }
  // Values at count evenly spaced times between two contexts' times; the base gives [_value(from)].
  virtual vq_sptr<zi_array> _values(const vq_sptr<zi_context>& from, const vq_sptr<zi_context>& to,
                                    int32_t count) const;
  // A pin holding value at the context; null when the pin cannot be set.
  virtual vq_sptr<zi_pin> _set_value(const vq_sptr<zi_context>& context, const vq_sptr<zi_value>& value) const;
  virtual vq_sptr<zi_string> _name() const;
  virtual vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const;
  virtual vq_sptr<zi_value> _range() const;
  // The rectangle an image of rect occupies after passing this pin (base: unchanged).
  virtual vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const;

  vq_sptr<zi_object> _query(vq_v2lu id) override;

 protected:
  vq_sptr<zi_dict> state_;
};

// The constant pin; every node input is one.
class VQ_EXPORT zi_vpin : public zi_pin {
 public:
  static constexpr vq_v2lu kId{0xdb427592d7b57a44ull, 0x733067630926f700ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_vpin"

  // Range (0, 0).
  static vq_sptr<zi_vpin> create(const vq_sptr<zi_string>& name, const vq_sptr<zi_value>& value);
  static vq_sptr<zi_vpin> create(const vq_sptr<zi_string>& name, const vq_sptr<zi_value>& value,
                                 const vq_sptr<zi_value>& range);

  explicit zi_vpin(const vq_sptr<zi_dict>& state);

  // A new pin over the same dictionary: equal content, new identity.
  vq_sptr<zi_object> _copy() override;
  vq_sptr<zi_pin> _set_value(const vq_sptr<zi_context>& context, const vq_sptr<zi_value>& value) const override;
  vq_sptr<zi_string> _name() const override { return name_; }
  vq_sptr<zi_value> _value(const vq_sptr<zi_context>&) const override { return value_; }
  vq_sptr<zi_value> _range() const override { return range_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  vq_sptr<zi_string> name_;
  vq_sptr<zi_value> value_;
  vq_sptr<zi_value> range_;
};

// Says that an input (destination) takes its value from a pin (source); pins by identity.
class VQ_EXPORT zi_link : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0xbe290f5ac0c16b14ull, 0x13613c2793a4841full};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_link"
  static const vq_sptr<zi_string>& kSourceKey();       // "source"
  static const vq_sptr<zi_string>& kDestinationKey();  // "destination"

  static vq_sptr<zi_link> create(const vq_sptr<zi_pin>& source, const vq_sptr<zi_vpin>& destination);

  explicit zi_link(const vq_sptr<zi_dict>& state);
  ~zi_link() override;

  // A new link over the same dictionary.
  vq_sptr<zi_object> _copy() override;
  vq_sptr<zi_dict> _state() const override;
  virtual vq_sptr<zi_vpin> _destination() const { return destination_; }
  virtual vq_sptr<zi_pin> _source() const { return source_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  zi_link(const vq_sptr<zi_pin>& source, const vq_sptr<zi_vpin>& destination);

  // Made on first request for links made by create: a graph being built makes
  // thousands of links and asks few of them for their dictionary.
  mutable std::atomic<zi_dict*> state_;
  vq_sptr<zi_vpin> destination_;
  vq_sptr<zi_pin> source_;
  bool made_here_ = false;  // by create: the dictionary is made when asked for
};

// A pin with input pins.
class VQ_EXPORT zi_node : public zi_pin {
 public:
  static constexpr vq_v2lu kId{0x40d4ae01f198031aull, 0x420b3447ef8fb92dull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_node"
  static const vq_sptr<zi_string>& kInputsKey();       // "inputs"

  // A node of the registered class name made from a deep copy of its default
  // dictionary (so its inputs are new pins); null when unknown or not a node.
  static vq_sptr<zi_node> create(const vq_sptr<zi_string>& class_name);

  explicit zi_node(const vq_sptr<zi_dict>& state) : zi_pin(state) {}

  // Input index as a constant pin; null past the end.
  virtual vq_sptr<zi_vpin> _input(uint64_t index) const;
  virtual vq_sptr<zi_array> _inputs() const;
  // The first input whose whole name equals name.
  virtual vq_sptr<zi_vpin> _input_named(const vq_sptr<zi_string>& name) const;

  vq_sptr<zi_object> _query(vq_v2lu id) override;

  // The value of input `name` through the context (links followed); null when absent.
  vq_sptr<zi_value> input_value(const vq_sptr<zi_context>& context, const vq_sptr<zi_string>& name) const;
};

// The node whose value is the value of an asset's object, found through the context's catalog.
class VQ_EXPORT zi_inode : public zi_node {
 public:
  static constexpr vq_v2lu kId{0x931090f9dfe45756ull, 0x17164ce6549b06f2ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_inode"
  static const vq_sptr<zi_string>& kHandleName();      // "(zi_handle)handle"
  static const vq_sptr<zi_string>& kVersionName();     // "(int32)version"

  static vq_sptr<zi_inode> create(const vq_sptr<zi_handle>& handle, int32_t version);

  explicit zi_inode(const vq_sptr<zi_dict>& state);

  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override;
  vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const override;
  vq_sptr<zi_array> _inputs() const override { return inputs_; }
  virtual vq_sptr<zi_vpin> _handle_pin() const { return handle_pin_; }
  virtual vq_sptr<zi_vpin> _version_pin() const { return version_pin_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override;

 private:
  // The pin that the handle input's asset holds as its object, null when it cannot be resolved.
  vq_sptr<zi_pin> resolved_pin(const vq_sptr<zi_context>& context) const;

  vq_sptr<zi_array> inputs_;
  vq_sptr<zi_vpin> handle_pin_;
  vq_sptr<zi_vpin> version_pin_;
};

// A node made of pins, nodes and links, with its own inputs and one output.
class VQ_EXPORT zi_graph : public zi_node {
 public:
  static constexpr vq_v2lu kId{0x25a934225356a825ull, 0xccf3a38d37d2737eull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_graph"
  static const vq_sptr<zi_string>& kPinsKey();         // "pins"
  static const vq_sptr<zi_string>& kLinksKey();        // "links"
  static const vq_sptr<zi_string>& kOutputKey();       // "output"

  // Null when dict has no "output" pin; name and value are taken from the output.
  static vq_sptr<zi_graph> create(const vq_sptr<zi_dict>& dict);

  explicit zi_graph(const vq_sptr<zi_dict>& state);
  ~zi_graph() override;

  // A copy whose inputs are new pins, links from the old inputs re-pointed.
  vq_sptr<zi_object> _copy() override;
  vq_sptr<zi_string> _name() const override;
  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override;
  vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const override;
  vq_sptr<zi_array> _inputs() const override { return inputs_; }
  // The value of pin inside this graph for context: the evaluator hook.
  virtual vq_sptr<zi_value> _evaluate(const vq_sptr<zi_context>& context, zi_pin* pin) const;
  virtual vq_sptr<zi_array> _links() const { return links_; }
  virtual vq_sptr<zi_pin> _output() const { return output_; }
  virtual vq_sptr<zi_array> _pins() const { return pins_; }
  // The source of the link into pin, or pin itself when nothing is linked.
  virtual vq_sptr<zi_pin> _source_of(const vq_sptr<zi_pin>& pin) const;
  virtual vq_rectd _source_rect(const vq_sptr<zi_context>& context) const;
  // The node feeding the first input of node whose source is a node.
  virtual vq_sptr<zi_node> _upstream_node(const vq_sptr<zi_pin>& node) const;
  vq_sptr<zi_object> _query(vq_v2lu id) override;

  // Rectangle walks stop after this many nested levels (a link cycle). Values have
  // no such bound: a cycle is found by the pins on the evaluation path.
  static constexpr int kMaxEvaluationDepth = 512;

 private:
  struct link_record {
    zi_pin* source;
    zi_vpin* destination;
  };
  zi_pin* source_of(zi_pin* pin) const;

  vq_sptr<zi_pin> output_;
  vq_sptr<zi_array> inputs_;
  vq_sptr<zi_array> pins_;
  vq_sptr<zi_array> links_;
  link_record* records_ = nullptr;  // sorted by destination identity; borrowed from links_
  uint64_t record_count_ = 0;
};

// A working copy of a graph, changed in place and turned into a new graph. One thread.
class VQ_EXPORT zi_mgraph final : public zi_object {
 public:
  static vq_sptr<zi_mgraph> create(const vq_sptr<zi_graph>& graph);
  // An empty working copy holding pin, with pin as output.
  static vq_sptr<zi_mgraph> create(const vq_sptr<zi_pin>& pin);

  virtual int32_t _add_input(const vq_sptr<zi_pin>& input);
  virtual int32_t _add_pin(const vq_sptr<zi_pin>& pin);
  // Links source into destination, replacing what fed it; a null source disconnects.
  virtual int32_t _connect(const vq_sptr<zi_pin>& source, const vq_sptr<zi_vpin>& destination);
  virtual int32_t _del_input(const vq_sptr<zi_pin>& input);
  // Removes the links leaving pin, then pin.
  virtual int32_t _del_pin(const vq_sptr<zi_pin>& pin);
  // A new graph of the current state; null without output.
  virtual vq_sptr<zi_graph> _graph() const;
  virtual int32_t _set_output(const vq_sptr<zi_pin>& output);
  // The source of the link into destination, null when none.
  virtual vq_sptr<zi_pin> _source_of(const vq_sptr<zi_vpin>& destination) const;
  // The destinations of the links leaving source; null when none.
  virtual vq_sptr<zi_array> _destinations_of(const vq_sptr<zi_pin>& source) const;

  zi_mgraph();
  ~zi_mgraph() override;

 private:
  struct state;
  vq_sptr<zi_graph> graph_;
  state* state_;
};

// One editable value of a node as the inspector sees it. Not registered.
class VQ_EXPORT zi_param : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0x740b945e93d52c77ull, 0x18bd3bb2a39755a8ull};
  static const vq_sptr<zi_string>& kClassNameValue();             // "zi_param"
  static const vq_sptr<zi_string>& kParamNameKey();               // "name"
  static const vq_sptr<zi_string>& kParamValueKey();              // "value"
  static const vq_sptr<zi_string>& kParamTypeKey();               // "type"
  static const vq_sptr<zi_string>& kParamTypeInfoKey();           // "typeInfo"
  static const vq_sptr<zi_string>& kParamOriginObjectDictKey();   // "origin_objdict"

  static vq_sptr<zi_param> create(const vq_sptr<zi_dict>& dict);
  static vq_sptr<zi_param> create(const vq_sptr<zi_string>& name, const vq_sptr<zi_string>& value,
                                  const vq_sptr<zi_dict>& dict);
  static vq_sptr<zi_param> create(const vq_sptr<zi_string>& name, const vq_sptr<zi_value>& value,
                                  const vq_sptr<zi_dict>& dict);
  static vq_sptr<zi_param> create(const vq_sptr<zi_pin>& pin);
  // A new graph in which input is fed by the parameter's pin.
  static vq_sptr<zi_graph> connect_node_input(const vq_sptr<zi_param>& param, const vq_sptr<zi_vpin>& input,
                                              const vq_sptr<zi_graph>& graph);

  explicit zi_param(const vq_sptr<zi_dict>& state) : state_(state) {}

  vq_sptr<zi_dict> _state() const override { return state_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override;

  vq_sptr<zi_value> value() const;
  vq_sptr<zi_value> value(const vq_sptr<zi_dict>&) const { return value(); }
  vq_sptr<zi_param> set_name(const vq_sptr<zi_string>& name) const;
  vq_sptr<zi_param> set_value(const vq_sptr<zi_value>& value) const;
  vq_sptr<zi_param> set_value(const vq_sptr<zi_value>& value, const vq_sptr<zi_context>&) const {
    return set_value(value);
  }
  vq_sptr<zi_param> set_data(const vq_sptr<zi_dict>& dict) const;
  // A constant pin carrying the parameter under "zi_param".
  vq_sptr<zi_vpin> pin() const;

 private:
  vq_sptr<zi_dict> state_;
};
