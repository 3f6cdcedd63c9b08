// Screenplay elements: immutable (type, text) instances, re-created by class name.
#include <atomic>
#include <string>
#include <vector>

#include "vq_fountain_text.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_screenplay.h"

// Holds one piece of a screenplay as a type and a text, and offers helpers that join texts and
// extract a character's name. An element comes either from a dictionary, through the registered
// class, or straight from its two strings. In the second case the dictionary is made when the
// state is first asked for, and threads that race to make it settle on one through an atomic
// pointer.
const vq_sptr<zi_string>& zi_screenplay_element::kClassNameValue() { VQ_KEY_STRING("zi_screenplay_element"); }
const vq_sptr<zi_string>& zi_screenplay_element::kTextKey() { VQ_KEY_STRING("text"); }
const vq_sptr<zi_string>& zi_screenplay_element::kTypeKey() { VQ_KEY_STRING("type"); }
const vq_sptr<zi_string>& zi_screenplay_element::kActionValue() { VQ_KEY_STRING("action"); }
const vq_sptr<zi_string>& zi_screenplay_element::kCharacterValue() { VQ_KEY_STRING("character"); }
const vq_sptr<zi_string>& zi_screenplay_element::kCommentValue() { VQ_KEY_STRING("comment"); }
const vq_sptr<zi_string>& zi_screenplay_element::kDialogueValue() { VQ_KEY_STRING("dialogue"); }
const vq_sptr<zi_string>& zi_screenplay_element::kParValue() { VQ_KEY_STRING("parenthetical"); }
const vq_sptr<zi_string>& zi_screenplay_element::kSceneValue() { VQ_KEY_STRING("scene"); }
const vq_sptr<zi_string>& zi_screenplay_element::kSceneLabelValue() { VQ_KEY_STRING("scene-label"); }
const vq_sptr<zi_string>& zi_screenplay_element::kSeqValue() { VQ_KEY_STRING("sequence"); }
const vq_sptr<zi_string>& zi_screenplay_element::kSynopsisValue() { VQ_KEY_STRING("description"); }
const vq_sptr<zi_string>& zi_screenplay_element::kTransitionValue() { VQ_KEY_STRING("transition"); }

vq_sptr<zi_object> zi_screenplay_element::_query(vq_v2lu id) {
  return vq_query_as<zi_screenplay_element, zi_instance>(this, id);
}

namespace {

// text_ref_ and type_ref_ own the strings, while text_ and type_ are plain pointers to the same
// objects. Both pairs are set in the constructors and must stay in step, or the plain pointers
// could outlive their strings.
class _zi_element final : public zi_screenplay_element {
 public:
  explicit _zi_element(const vq_sptr<zi_dict>& state)
      : text_ref_(state ? state->value_as<zi_string>(kTextKey()) : nullptr),
        type_ref_(state ? state->value_as<zi_string>(kTypeKey()) : nullptr),
        state_(state.get()) {
    // state_ is a raw pointer, so the element takes its own reference here, which the destructor
    // gives back.
    vq_retain(state.get());
    text_ = text_ref_.get();
    type_ = type_ref_.get();
  }
  // The reader makes one element per line and rarely asks for its state:
  // the dictionary is built on first request.
  _zi_element(const vq_sptr<zi_string>& type, const vq_sptr<zi_string>& text) : text_ref_(text), type_ref_(type) {
    text_ = text_ref_.get();
    type_ = type_ref_.get();
  }
  ~_zi_element() override { vq_release(state_.load(std::memory_order_acquire)); }

  vq_sptr<zi_dict> _state() const override {
    if (zi_dict* state = state_.load(std::memory_order_acquire)) return vq_sptr<zi_dict>::borrow(state);
    vq_sptr<zi_dict> made = vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()},
                                        {kTextKey(), text_ref_},
                                        {kTypeKey(), type_ref_}});
    zi_dict* expected = nullptr;
    // The exchange succeeds only while state_ is still null. On failure it writes the stored
    // pointer into expected, with acquire ordering, so the other thread's dictionary can be read
    // at once. The local made holds a reference until return, so the object cannot die between the
    // exchange and the retain.
    if (made && state_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
      vq_retain(made.get());  // the reference the element keeps
      return made;
    }
    // A thread that lost the race returns the winner's dictionary and drops its own. If vq_dict_of
    // gave nothing, expected is still null and the caller gets null.
    return expected ? vq_sptr<zi_dict>::borrow(expected) : made;
  }
  vq_sptr<zi_string> _text() const override { return text_ref_; }
  vq_sptr<zi_string> _type() const override { return type_ref_; }

 private:
  vq_sptr<zi_string> text_ref_;
  vq_sptr<zi_string> type_ref_;
  mutable std::atomic<zi_dict*> state_{nullptr};
};

zi_class* declare_element_class() {
  vq_sptr<zi_dict> defaults =
      vq_dict_of({{zi_instance::kClassNameKey(), zi_screenplay_element::kClassNameValue()}});
  return vq_class_declare<_zi_element>("zi_screenplay_element", "zi_instance", defaults);
}

zi_class* element_class() {
  // A function-local static is initialised once, on the first call, even with several threads. A
  // create call made while other static objects are being set up therefore still gets a finished
  // record.
  static zi_class* const record = declare_element_class();
  return record;
}

// Declared when the library loads, so archived elements come back by class name.
[[maybe_unused]] zi_class* const declared = element_class();

}  // namespace

vq_sptr<zi_screenplay_element> zi_screenplay_element::create(const vq_sptr<zi_dict>& dict) {
  return vq_query<zi_screenplay_element>(element_class()->_create(dict));
}

// Skips the class record and builds the element directly, so no dictionary is made here.
vq_sptr<zi_screenplay_element> zi_screenplay_element::create(const vq_sptr<zi_string>& type,
                                                             const vq_sptr<zi_string>& text) {
  return vq_new<_zi_element>(type, text);
}

// Joins the texts in array order with no separator, so "A\n" and "B" give "A\nB"; line breaks have
// to be in the texts already. A null or empty array gives null, whereas an array in which no entry
// has text gives a string made from empty text. The first pass collects views and adds up their
// sizes, so that joined is allocated once.
vq_sptr<zi_string> zi_screenplay_element::combine(const vq_sptr<zi_array>& elements) {
  if (!elements || elements->_count() == 0) return {};
  std::vector<std::string_view> texts;
  texts.reserve(elements->_count());
  size_t total = 0;
  zi_object* const* items = elements->_items();
  for (uint64_t i = 0, n = elements->_count(); i < n; ++i) {
    // The array keeps each element (and so its text) alive while the views are used.
    vq_sptr<zi_screenplay_element> element = vq_query<zi_screenplay_element>(items[i]);
    if (!element || element->text() == nullptr) continue;
    texts.push_back(fountain::view(element->text()));
    total += texts.back().size();
  }
  std::string joined;
  joined.reserve(total);
  for (std::string_view text : texts) joined.append(text);
  return fountain::make_string(joined);
}

// Cuts at the first '(' and then at the first '^', trims, and drops one leading '@': "@McCLANE
// (V.O.) ^" becomes "@McCLANE ", then "@McCLANE", then "McCLANE". When a mark is absent, find
// returns npos and substr keeps the whole name.
vq_sptr<zi_string> zi_screenplay_element::read_character(const vq_sptr<zi_string>& text) {
  std::string_view name = fountain::view(text);
  name = name.substr(0, name.find('('));
  name = name.substr(0, name.find('^'));
  name = fountain::trim(name);
  // This has to follow the trim, since leading blanks would hide the '@'. Blanks after the '@' are
  // kept.
  if (!name.empty() && name.front() == '@') name.remove_prefix(1);
  return fountain::make_string(name);
}
