// Story nodes and tags.
#include "vqbase/vq_storynode.h"

#include <uuid/uuid.h>

#include "vqbase/vq_asset.h"
#include "vqbase/vq_dict_builder.h"

// Builds story nodes and tags as thin objects over a state dictionary, with typed fields cached
// from it for the getters. Each create path ends in the overload that takes an id, which assembles
// the dictionary and constructs the object on it. The methods that change something leave their
// object as it is and return the result of another create, so callers must keep what they get
// back. Nodes refer to parent and children by id string, while tags hold their child tags
// themselves. Both concrete classes are registered by name during static initialization.
const vq_sptr<zi_string>& zi_storynode::kClassNameValue() { VQ_KEY_STRING("zi_storynode"); }
const vq_sptr<zi_string>& zi_storynode::kNodeIdKey() { VQ_KEY_STRING("nodeId"); }
const vq_sptr<zi_string>& zi_storynode::kParentIdKey() { VQ_KEY_STRING("parentId"); }
const vq_sptr<zi_string>& zi_storynode::kChildrenKey() { VQ_KEY_STRING("children"); }
const vq_sptr<zi_string>& zi_storynode::kHandleKey() { VQ_KEY_STRING("handle"); }
// Not a dictionary key but a reserved parent id: _mark_deleted stores it under parentId and
// _is_deleted looks for it there, so no real node may use it as its id.
const vq_sptr<zi_string>& zi_storynode::kDeleteKey() { VQ_KEY_STRING("delete.me"); }
const vq_sptr<zi_string>& zi_tag::kClassNameValue() { VQ_KEY_STRING("zi_tag"); }
const vq_sptr<zi_string>& zi_tag::kNameKey() { VQ_KEY_STRING("name"); }
const vq_sptr<zi_string>& zi_tag::kChildrenKey() { VQ_KEY_STRING("children"); }
const vq_sptr<zi_string>& zi_tag::kStateKey() { VQ_KEY_STRING("state"); }
const vq_sptr<zi_string>& zi_tag::kTagIdKey() { VQ_KEY_STRING("tagId"); }

vq_sptr<zi_object> zi_storynode::_query(vq_v2lu id) { return vq_query_as<zi_storynode, zi_instance>(this, id); }
vq_sptr<zi_object> zi_tag::_query(vq_v2lu id) { return vq_query_as<zi_tag, zi_instance>(this, id); }

namespace {

// Story-node ids are lower case; tag ids keep the platform's default upper case.
// The bytes come from the engine's batched random source: one system call per
// id would dominate building a long screenplay's story.
vq_sptr<zi_string> new_uuid_text(bool lower) {
  uuid_t uuid;
  vq_random_bytes(uuid);
  // The high four bits become 4 and the low four stay random: 0xAB turns into 0x4B.
  uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x40);  // version 4: random
  // The top two bits become 10, so the byte lies in 0x80..0xBF: 0xFF turns into 0xBF.
  uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 hyphens and the NUL.
  char text[37];
  if (lower) uuid_unparse_lower(uuid, text);
  else uuid_unparse_upper(uuid, text);
  return zi_string::create(text);
}

// A null dictionary gives a null field, so objects can be constructed or loaded without state.
template <class T>
vq_sptr<T> field(const vq_sptr<zi_dict>& state, const vq_sptr<zi_string>& key) {
  return state ? state->value_as<T>(key) : nullptr;
}

class storynode final : public zi_storynode {
 public:
  explicit storynode(const vq_sptr<zi_dict>& state) { storynode::_load(state); }

  // The cached fields must change together with state_: _state() hands out the dictionary, but the
  // getters and the methods deriving new nodes use the cache.
  void _load(const vq_sptr<zi_dict>& state) override {
    state_ = state;
    node_id_ = field<zi_string>(state, kNodeIdKey());
    parent_id_ = field<zi_string>(state, kParentIdKey());
    children_ = field<zi_array>(state, kChildrenKey());
    handle_ = field<zi_handle>(state, kHandleKey());
  }

  // Hands out this same object, so a later _load shows through every such copy.
  vq_sptr<zi_object> _copy() override { return vq_sptr<zi_object>::borrow(this); }
  vq_sptr<zi_dict> _state() const override { return state_; }
  // Nodes compare by id text alone: two versions of a node with different parents or children are
  // equal. A null id sorts before any other.
  int32_t _compare(const vq_sptr<zi_object>& other) const override {
    if (vq_sptr<zi_storynode> node = vq_query<zi_storynode>(other))
      return zi_string::compare(node_id_.get(), node->_node_id().get());
    return zi_object::_compare(other);
  }
  vq_sptr<zi_string> _node_id() const override { return node_id_; }
  vq_sptr<zi_string> _parent_id() const override { return parent_id_; }
  vq_sptr<zi_array> _children() const override { return children_; }
  vq_sptr<zi_handle> _handle() const override { return handle_; }

  // The node id is kept, so the result is a new version of the same node. Its dictionary holds
  // just the entries create writes; others in state_ are not carried over.
  vq_sptr<zi_storynode> _with_parent(const vq_sptr<zi_string>& parent_id) const override {
    return create(node_id_, parent_id, children_, handle_);
  }
  vq_sptr<zi_storynode> _add_child(const vq_sptr<zi_string>& child_id) const override {
    return _insert_child(child_id, ~0ull);
  }
  vq_sptr<zi_storynode> _insert_child(const vq_sptr<zi_string>& child_id, uint64_t index) const override {
    // A child already listed is neither repeated nor moved: with children a, b, inserting b at
    // index 0 returns this very node, order unchanged. Moving it takes a _remove_child first.
    if (children_ && zi_array::find(children_.get(), child_id.get()) != ~0ull) return self();
    vq_sptr<zi_array> base = children_ ? children_ : zi_array::create();
    return create(node_id_, parent_id_, zi_array::insert(base.get(), child_id.get(), index), handle_);
  }
  // Builds a new node even when the id is not listed; a null child list stays null.
  vq_sptr<zi_storynode> _remove_child(const vq_sptr<zi_string>& child_id) const override {
    vq_sptr<zi_array> children = children_ ? zi_array::remove(children_.get(), child_id.get()) : children_;
    return create(node_id_, parent_id_, children, handle_);
  }
  // Deletion is only a mark. The result no longer knows its former parent, and the parent's child
  // list still has to be updated separately.
  vq_sptr<zi_storynode> _mark_deleted() const override { return _with_parent(kDeleteKey()); }
  // Compares text, not pointers, so the mark is also recognised in a loaded state. A null parent
  // id does not count as deleted.
  bool _is_deleted() const override { return zi_string::compare(parent_id_.get(), kDeleteKey().get()) == 0; }

 private:
  vq_sptr<zi_storynode> self() const { return vq_sptr<zi_storynode>::borrow(const_cast<storynode*>(this)); }

  vq_sptr<zi_dict> state_;
  vq_sptr<zi_string> node_id_;
  vq_sptr<zi_string> parent_id_;
  vq_sptr<zi_array> children_;
  vq_sptr<zi_handle> handle_;
};

// A missing state reads as 0, the same as a stored 0.
int32_t state_of(const vq_sptr<zi_dict>& state) {
  vq_sptr<zi_value> value = field<zi_value>(state, zi_tag::kStateKey());
  return value ? value->element_as<int>(0) : 0;
}

class tag final : public zi_tag {
 public:
  explicit tag(const vq_sptr<zi_dict>& state)
      : state_(state),
        name_(field<zi_string>(state, kNameKey())),
        children_(field<zi_array>(state, kChildrenKey())),
        tag_state_(state_of(state)),
        tag_id_(field<zi_string>(state, kTagIdKey())) {}

  vq_sptr<zi_object> _copy() override { return vq_sptr<zi_object>::borrow(this); }
  vq_sptr<zi_dict> _state() const override { return state_; }
  vq_sptr<zi_string> _name() const override { return name_; }
  int32_t _tag_state() const override { return tag_state_; }
  vq_sptr<zi_string> _tag_id() const override { return tag_id_; }
  vq_sptr<zi_array> _children() const override { return children_; }
  vq_sptr<zi_tag> _with_name(const vq_sptr<zi_string>& name) const override {
    return create(name, children_, tag_state_);
  }
  vq_sptr<zi_tag> _with_state(int32_t state) const override { return create(name_, children_, state); }
  // Unlike a story node's _insert_child, this does not look for the child first, so adding a tag
  // twice is not prevented here.
  vq_sptr<zi_tag> _add_child(const vq_sptr<zi_tag>& child) const override {
    vq_sptr<zi_array> base = children_ ? children_ : zi_array::create();
    return create(name_, zi_array::insert(base.get(), child.get(), ~0ull), tag_state_);
  }
  vq_sptr<zi_tag> _remove_child(const vq_sptr<zi_tag>& child) const override {
    return create(name_, children_ ? zi_array::remove(children_.get(), child.get()) : children_, tag_state_);
  }

 private:
  vq_sptr<zi_dict> state_;
  vq_sptr<zi_string> name_;
  vq_sptr<zi_array> children_;
  int32_t tag_state_;
  vq_sptr<zi_string> tag_id_;
};

// The variable exists for its initializer, which runs the registrations.
[[maybe_unused]] const bool declared = [] {
  vq_class_declare<storynode>("zi_storynode", "zi_instance");
  vq_class_declare<tag>("zi_tag", "zi_instance");
  return true;
}();

}  // namespace

vq_sptr<zi_storynode> zi_storynode::create(const vq_sptr<zi_string>& node_id, const vq_sptr<zi_string>& parent_id,
                                           const vq_sptr<zi_array>& children, const vq_sptr<zi_handle>& handle) {
  vq_sptr<zi_dict> state = vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()},
                                       {kNodeIdKey(), node_id},
                                       {kParentIdKey(), parent_id},
                                       {kChildrenKey(), children},
                                       {kHandleKey(), handle}});
  return state ? vq_sptr<zi_storynode>(vq_new<storynode>(state)) : nullptr;
}

vq_sptr<zi_storynode> zi_storynode::create(const vq_sptr<zi_string>& parent_id, const vq_sptr<zi_handle>& handle) {
  // Children start as null rather than an empty array; _insert_child supplies the array when the
  // first child arrives.
  return create(new_uuid_text(true), parent_id, nullptr, handle);
}

vq_sptr<zi_storynode> zi_storynode::create(const vq_sptr<zi_string>& parent_id, const vq_sptr<zi_array>& children,
                                           const vq_sptr<zi_handle>& handle) {
  return create(new_uuid_text(true), parent_id, children, handle);
}

// Draws a new id on every call. The _with_ and child methods of a tag come through here, so their
// results carry a different tag id from the tag they started from; passing an id to the other
// overload keeps it.
vq_sptr<zi_tag> zi_tag::create(const vq_sptr<zi_string>& name, const vq_sptr<zi_array>& children, int32_t state) {
  return create(name, children, state, new_uuid_text(false));
}

vq_sptr<zi_tag> zi_tag::create(const vq_sptr<zi_string>& name, const vq_sptr<zi_array>& children, int32_t state,
                               const vq_sptr<zi_string>& tag_id) {
  // The state is stored as a one-element int value, which state_of reads back at index 0.
  vq_sptr<zi_dict> dict = vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()},
                                      {kNameKey(), name},
                                      {kChildrenKey(), children},
                                      {kStateKey(), vq_value_of<int>({state})},
                                      {kTagIdKey(), tag_id}});
  return dict ? vq_sptr<zi_tag>(vq_new<tag>(dict)) : nullptr;
}
