// Edits of a title: to the whole title, to the style run of the selection,
// of the text itself (runs carried over), and resets.

#include "nodes/VQTextNode.h"

#include "kit/VQVector.h"
#include "library/VQTagNode.h"
#include "nodes/VQEventValues.h"

#include "vqbase/vq_array_replace.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_text.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace K = VQParamKey;

namespace {
using G = zi_text_generator;

// Gives null when the event holds no such name, and callers read null as "no key". A name that is
// present but empty still gives a string.
vq_sptr<zi_string> lowered(const QVariant &name) {
  return name.isValid() ? zi_string::create(name.toString().toLower().toUtf8().constData()) : nullptr;
}

vq_sptr<zi_value> stringValue(const QString &text) {
  const vq_sptr<zi_string> s = zi_string::create(text.toUtf8().constData());
  return zi_value::create(vq_type_strings, &s, 1);
}

// What a control sends as one engine value; none for what no control sends
// (lists of other lengths, vectors longer than four or of no numbers).
vq_sptr<zi_value> eventValue(const QVariant &value, int vectorSize) {
  // Text is tested before numbers, so a title typed as "12" stays the text "12" and does not turn
  // into the number 12.
  if (value.metaType().id() == QMetaType::QString)
    return stringValue(value.toString());
  if (VQIsNumber(value))
    return VQFiniteDouble(value);
  if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList) {
    const QVariantList list = value.toList();
    // Two entries become a pair of unsigned integers, three become doubles. toUInt gives 0 for an
    // entry it cannot convert.
    if (list.size() == 2) {
      const uint32_t pair[2] = {list[0].toUInt(), list[1].toUInt()};
      return zi_value::create(vq_type_uint32, pair, 2);
    }
    if (list.size() == 3) {
      const double three[3] = {list[0].toDouble(), list[1].toDouble(), list[2].toDouble()};
      return VQDoubles(three, 3);
    }
    return nullptr;
  }
  // A vector size of 2 or 3 is taken as sent; anything else, including an event without a size
  // (read as 0), counts as 4.
  if (VQVector::isVector(value))
    return VQDoublesValue(value, vectorSize == 2 || vectorSize == 3 ? vectorSize : 4);
  return VQDouble(value.toDouble());
}

// Decides in updatedGraph whether an edit may go to a style run; a name outside this list is
// written to the node's own input even when the selection has a run. Names must come in lower
// case, as lowered makes them, because the comparison is exact. The list is allocated once and
// kept until the program ends.
bool isStyleKey(const QString &key) {
  static const QStringList *keys = new QStringList{"font name",      "font weight",       "font size",    "kerning",
                                                   "line spacing",   "paragraph spacing", "fill active",  "fill color",
                                                   "outline active", "outline color",     "outline width"};
  return keys->contains(key);
}

// A null value leaves the dictionary as it is, so a setting that was not found is simply skipped.
// Without a dictionary the entry starts a new one, which is how runEdit builds a run from nothing.
vq_sptr<zi_dict> merged(const vq_sptr<zi_dict> &dict, const vq_sptr<zi_string> &key, const vq_sptr<zi_object> &value) {
  if (!value)
    return dict;
  const vq_sptr<zi_dict> entry = vq_dict_of({{key, value}});
  return dict ? dict->_merge(entry) : entry;
}

vq_sptr<zi_object> entryOf(const vq_sptr<zi_dict> &dict, const vq_sptr<zi_string> &key) {
  return dict ? dict->_value_for_key(key) : nullptr;
}

// The settings in force at the selection that a run edit may copy, read in one pass.
class StyleEntries {
public:
  // The edited key decides which settings are fetched. For a key outside these groups, such as
  // "kerning", count_ stays 0, the node is not asked, and each lookup gives null.
  StyleEntries(const zi_text_generator &node, const vq_sptr<zi_context> &context, vq_char_range range,
               const QString &key) {
    // The copy into keys_ is not bounds checked: a list may hold at most the four keys the arrays
    // have room for.
    const auto use = [&](std::initializer_list<vq_sptr<zi_string>> keys) {
      std::copy(keys.begin(), keys.end(), keys_.begin());
      count_ = keys.size();
    };
    // The whole font trio is fetched for each of its keys; completeFontStyle then takes only those
    // the edit does not set.
    if (key == QLatin1String("font name") || key == QLatin1String("font weight") || key == QLatin1String("font size"))
      use({G::kFontNameKey(), G::kFontWeightKey(), G::kFontSizeKey()});
    else if (key == QLatin1String("outline active"))
      use({G::kFillActiveKey(), G::kFillColorKey(), G::kStrokeColorKey(), G::kStrokeSizeKey()});
    else if (key == QLatin1String("fill active"))
      use({G::kStrokeActiveKey()});
    if (count_ > 0)
      node.style_values_at(context, range, keys_.data(), count_, values_.data());
  }
  // Keys are matched by address, not by their characters, so a lookup must use the same key
  // objects the constructor stored. Null means the key was not fetched or has no value there;
  // merged skips both.
  vq_sptr<zi_object> operator()(const vq_sptr<zi_string> &key) const {
    for (size_t i = 0; i < count_; ++i)
      if (keys_[i].get() == key.get())
        return values_[i];
    return nullptr;
  }

private:
  std::array<vq_sptr<zi_string>, 4> keys_;
  std::array<vq_sptr<zi_object>, 4> values_;
  // Only the first count_ slots of both arrays are filled; the rest stay null.
  size_t count_ = 0;
};

// A run that sets one font key gets the whole font in force at the selection.
vq_sptr<zi_dict> completeFontStyle(vq_sptr<zi_dict> run, const StyleEntries &style, const QString &key,
                                   const vq_sptr<zi_string> &key2) {
  const auto take = [&](const vq_sptr<zi_string> &k) { run = merged(run, k, style(k)); };
  if (key == QLatin1String("font name")) {
    // runEdit passes key2 only along with a second value that is already in the run. Taking the
    // weight in force here could put the old one back over it.
    if (!key2)
      take(G::kFontWeightKey());
    take(G::kFontSizeKey());
  } else if (key == QLatin1String("font weight")) {
    take(G::kFontNameKey());
    take(G::kFontSizeKey());
  } else if (key == QLatin1String("font size")) {
    take(G::kFontNameKey());
    take(G::kFontWeightKey());
  }
  return run;
}

// Switching the outline on in a run brings the colours and width it lacks.
vq_sptr<zi_dict> completeFillStrokeStyle(vq_sptr<zi_dict> run, const StyleEntries &style, const QString &key,
                                         const vq_sptr<zi_value> &value) {
  if (key == QLatin1String("outline active")) {
    // The two switches travel together: a run that sets the outline also records the fill's
    // present state, and the branch for "fill active" does the reverse.
    run = merged(run, G::kFillActiveKey(), style(G::kFillActiveKey()));
    // Only switching on brings colours and width. The edit itself is merged before this runs, and
    // entries the run already holds are kept.
    if (value && value->element_as<int32_t>(0) == 1)
      for (const vq_sptr<zi_string> &k : {G::kFillColorKey(), G::kStrokeColorKey(), G::kStrokeSizeKey()})
        if (!entryOf(run, k))
          run = merged(run, k, style(k));
  } else if (key == QLatin1String("fill active")) {
    run = merged(run, G::kStrokeActiveKey(), style(G::kStrokeActiveKey()));
  }
  return run;
}

// Accepts a vector of two components or a list of two entries, as location and length. Any other
// shape gives nothing, and textEdit then leaves the stored selection alone.
std::optional<VQTextNode::Range> rangeOf(const QVariant &value) {
  if (VQVector::isVector(value)) {
    const VQVector v = value.value<VQVector>();
    if (v.count() == 2)
      return VQTextNode::Range{uint64_t(v.at(0)), uint64_t(v.at(1))};
  }
  const QVariantList list = value.toList();
  if (list.size() == 2)
    return VQTextNode::Range{list[0].toULongLong(), list[1].toULongLong()};
  return std::nullopt;
}
} // namespace

vq_sptr<zi_dict> dictWithoutKey(const vq_sptr<zi_dict> &dict, const vq_sptr<zi_string> &key) {
  if (!dict)
    return nullptr;
  // Without an entry for key the same dictionary is handed back, not a copy.
  if (!dict->_value_for_key(key))
    return dict;
  const vq_sptr<zi_dict> rest = dict->_without_key(key);
  // A run's "style range" counts as something left: {font size, style range} without "font size"
  // still has one entry, so the run stays in the list.
  return rest && rest->_count() > 0 ? rest : nullptr;
}

// Builds a new array and leaves the given one untouched. A null array gives an empty one, so
// callers need no check of their own on the result.
vq_sptr<zi_array> stylesWithoutKey(const vq_sptr<zi_array> &styles, const vq_sptr<zi_string> &key) {
  vq_sptr<zi_array> result = zi_array::create();
  for (uint64_t i = 0; styles && i < styles->_count(); ++i) {
    // Elements that are no runs, or runs left with nothing, are dropped.
    const vq_sptr<zi_dict> entry = dictWithoutKey(vq_query<zi_dict>(styles->_element(i)), key);
    if (entry)
      result = zi_array::insert(result.get(), entry.get(), ~0ul);
  }
  return result;
}

// Null stands for no node, no context or no array on the pin. textEdit treats that as unstyled
// text, the other edits as an empty list.
vq_sptr<zi_array> VQTextNode::styleRuns(const vq_sptr<zi_context> &context) const {
  const vq_sptr<zi_vpin> pin = node() ? node()->styles_pin() : nullptr;
  return pin && context ? vq_value_object<zi_array>(context->_value_of(pin.get())) : nullptr;
}

vq_sptr<zi_graph> VQTextNode::resetParams(const QVariantMap &event, const vq_sptr<zi_context> &context) const {
  if (!node())
    return nullptr;
  vq_sptr<zi_graph> graph = this->graph();
  vq_sptr<zi_array> runs = styleRuns(context);
  QList<vq_sptr<zi_string>> keys;
  // A list value means one control that covers up to three inputs, and empty names among them are
  // skipped. Otherwise only the first name counts, and without it there is nothing to reset.
  if (event.value(K::value).metaType().id() == QMetaType::QVariantList) {
    for (const QString &name : {K::name, K::name2, K::name3})
      if (!event.value(name).toString().isEmpty())
        keys << lowered(event.value(name));
  } else {
    const vq_sptr<zi_string> key = lowered(event.value(K::name));
    if (!key)
      return nullptr;
    keys << key;
  }
  // Each round works on the graph and runs left by the round before, so all resets land in one
  // graph. One unknown input gives up the whole reset, since null is returned before the runs are
  // written.
  for (const vq_sptr<zi_string> &key : keys) {
    graph = resetNodeInput(graph, node(), key);
    if (!graph)
      return nullptr; // no such input
    runs = stylesWithoutKey(runs, key);
  }
  if (!runs)
    runs = zi_array::create();
  return setNodeInputValue(graph, node(), G::kStylesKey(), vq_object_value(runs), context);
}

vq_sptr<zi_graph> VQTextNode::textEdit(const QVariantMap &event, const vq_sptr<zi_context> &context) const {
  // Stored before the graph is touched, so the new selection holds even when the edit below ends
  // in null. A range that cannot be read keeps the old selection.
  if (event.contains(K::range))
    if (const auto range = rangeOf(event.value(K::range)))
      storeSelectedRange(*range);
  const QString text = event.value(K::value).toString();
  const vq_sptr<zi_value> textValue = stringValue(text);
  const vq_sptr<zi_array> runs = styleRuns(context);
  // With no runs there is nothing to carry over, and the text input alone is written.
  if (!runs || runs->_count() == 0)
    return setNodeInputValue(graph(), node(), G::kTextKey(), textValue, context);

  // All characters are replaced: the new ones take the first old character's
  // attributes, then the old runs are laid over, cut at the new end.
  const vq_attributed_string old = stringFromParams(node()->params(context));
  vq_attributed_string edited(text.toStdU16String());
  const uint64_t length = edited.length();
  // Needs a first old character to copy from and at least one new character to cover; either text
  // may be empty.
  if (old.length() > 0 && length > 0)
    edited.add_attributes({0, length}, old.attributes_at(0));
  for (const vq_attributed_string::run &run : old.runs()) {
    // Stopping here relies on the runs coming in order of location: once one starts past the new
    // end, so do those after it.
    if (run.range.location >= length)
      break;
    // Runs are kept by position, not by word. If "Hello world" has a run at 6 of length 5 and
    // becomes "Hello you" (9 characters), the end is min(11, 9) = 9 and the run is laid at 6 with
    // length 3.
    const uint64_t end = std::min(run.range.location + run.range.length, length);
    edited.add_attributes({run.range.location, end - run.range.location}, run.attributes);
  }
  // The styles are written into the graph that already has the new text, so the caller gets both
  // changes or, if the text cannot be set, null.
  const vq_sptr<zi_graph> withText = setNodeInputValue(graph(), node(), G::kTextKey(), textValue, context);
  if (!withText)
    return nullptr;
  return setNodeInputValue(withText, node(), G::kStylesKey(), vq_object_value(stylesForAttributedString(edited)),
                           context);
}

// Takes the answer of style_index: -2 appends a new run over the selection, 0 or more rewrites the
// run at that index. updatedGraph handles -1 itself and has checked that there is a node, which
// this method uses without a test.
vq_sptr<zi_graph> VQTextNode::runEdit(int32_t answer, const vq_sptr<zi_string> &key, const vq_sptr<zi_value> &value,
                                      const vq_sptr<zi_string> &key2, const vq_sptr<zi_value> &second,
                                      const vq_sptr<zi_context> &context) const {
  const vq_char_range range = selection();
  const vq_sptr<zi_array> runs = styleRuns(context);
  const QString name = VQQString(key);
  const StyleEntries style(*node(), context, range, name);
  // The order matters: the edited values go in first, so that the completing steps fill in around
  // them and the test for missing colours sees what the edit brought.
  const auto complete = [&](vq_sptr<zi_dict> run) {
    run = merged(run, key, value);
    if (second)
      run = merged(run, key2, second);
    run = completeFontStyle(run, style, name, key2);
    return completeFillStrokeStyle(run, style, name, value);
  };
  vq_sptr<zi_array> edited = runs;
  if (answer == -2) {
    const uint32_t where[2] = {range.location, range.length};
    const vq_sptr<zi_dict> run =
        merged(complete(nullptr), G::kStyleRangeKey(), zi_value::create(vq_type_uint32, where, 2));
    edited = zi_array::insert(runs.get(), run.get(), ~0ul);
  } else if (answer >= 0 && runs) {
    // The run keeps its place and its own "style range".
    if (const vq_sptr<zi_dict> run = vq_query<zi_dict>(runs->_element(uint64_t(answer))))
      edited = vq_array_replacing(runs, uint64_t(answer), complete(run));
  }
  // An index whose element is no run leaves the list unchanged; a list that was null is written as
  // an empty one.
  if (!edited)
    edited = zi_array::create();
  return setInputPinValue(graph(), node()->styles_pin(), vq_object_value(edited), context);
}

// Sorts an event into one kind of edit and returns the changed graph, or null when there is
// nothing to change. The tests run from the special cases to the general one: reset, two names for
// the whole title, text, style run, then a plain input.
vq_sptr<zi_graph> VQTextNode::updatedGraph(const QVariantMap &event) const {
  const vq_sptr<zi_context> context = editingContext(true);
  const vq_sptr<zi_string> key = lowered(event.value(K::name));
  if (!node() || !key)
    return nullptr;
  // Resets leave before the value is converted, because their value may be a list of a length that
  // eventValue refuses.
  if (isReset(event))
    return resetParams(event, context);
  const QString name = VQQString(key);
  const QVariant value = event.value(K::value);
  const vq_sptr<zi_value> engine = eventValue(value, event.value(K::vectorSize).toInt());
  if (!engine)
    return nullptr;
  // As used below, -1 sends the edit to the whole title, -2 asks for a new run, and 0 or more is
  // the index of the run to change.
  const int32_t answer = node()->style_index(context, selection());

  const vq_sptr<zi_string> key2 = lowered(event.value(K::name2));
  const QVariant value2 = event.value(K::value2);
  // The second name counts only with a text value. With any other value the event goes on as an
  // edit of the first name alone.
  const vq_sptr<zi_value> second =
      key2 && value2.metaType().id() == QMetaType::QString ? stringValue(value2.toString()) : nullptr;
  // Both inputs are set one after the other on the same graph; if the first fails, the second is
  // not tried.
  if (second && answer == -1) {
    const vq_sptr<zi_graph> first = setNodeInputValue(graph(), node(), key, engine, context);
    return first ? setNodeInputValue(first, node(), key2, second, context) : nullptr;
  }
  // Only text replaces the text.
  if (name == QLatin1String("text"))
    return value.metaType().id() == QMetaType::QString ? textEdit(event, context) : nullptr;
  if (answer != -1 && isStyleKey(name))
    return runEdit(answer, key, engine, second ? key2 : nullptr, second, context);
  return setNodeInputValue(graph(), node(), key, engine, context);
}
