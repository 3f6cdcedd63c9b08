// Story nodes (entries of a project's story and media tree) and tags (the user's labels).
// Both are values: every edit returns a new object.
#pragma once
#include "vqbase/vq_asset.h"
#include "vqbase/vq_array.h"

class VQ_EXPORT zi_storynode : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0x5f830e5e1b25195dull, 0xe8cc2ce3a350b66cull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_storynode"
  static const vq_sptr<zi_string>& kNodeIdKey();       // "nodeId"
  static const vq_sptr<zi_string>& kParentIdKey();     // "parentId"
  static const vq_sptr<zi_string>& kChildrenKey();     // "children"
  static const vq_sptr<zi_string>& kHandleKey();       // "handle"
  static const vq_sptr<zi_string>& kDeleteKey();       // "delete.me": the parent id of a deleted node

  // Exactly these fields.
  static vq_sptr<zi_storynode> create(const vq_sptr<zi_string>& node_id, const vq_sptr<zi_string>& parent_id,
                                      const vq_sptr<zi_array>& children, const vq_sptr<zi_handle>& handle);
  // A new node id (lower-case UUID text) under parent_id, no children.
  static vq_sptr<zi_storynode> create(const vq_sptr<zi_string>& parent_id, const vq_sptr<zi_handle>& handle);
  static vq_sptr<zi_storynode> create(const vq_sptr<zi_string>& parent_id, const vq_sptr<zi_array>& children,
                                      const vq_sptr<zi_handle>& handle);

  virtual vq_sptr<zi_string> _node_id() const = 0;
  virtual vq_sptr<zi_string> _parent_id() const = 0;
  virtual vq_sptr<zi_array> _children() const = 0;
  virtual vq_sptr<zi_handle> _handle() const = 0;
  virtual vq_sptr<zi_storynode> _with_parent(const vq_sptr<zi_string>& parent_id) const = 0;
  // The node itself when an equal id is already a child.
  virtual vq_sptr<zi_storynode> _add_child(const vq_sptr<zi_string>& child_id) const = 0;
  virtual vq_sptr<zi_storynode> _insert_child(const vq_sptr<zi_string>& child_id, uint64_t index) const = 0;
  // Always a new node, also when the id was absent.
  virtual vq_sptr<zi_storynode> _remove_child(const vq_sptr<zi_string>& child_id) const = 0;
  virtual vq_sptr<zi_storynode> _mark_deleted() const = 0;
  virtual bool _is_deleted() const = 0;
  // (Re)initialises this node from a state dictionary: the dictionary is kept and
  // each field read by its key (null when missing or of another type). For a
  // node not yet shared with other threads.
  virtual void _load(const vq_sptr<zi_dict>& state) = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};

class VQ_EXPORT zi_tag : public zi_instance {
 public:
  static constexpr vq_v2lu kId{0x7befc5385be1b17aull, 0xbfb4ecb88aef2d21ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_tag"
  static const vq_sptr<zi_string>& kNameKey();         // "name"
  static const vq_sptr<zi_string>& kChildrenKey();     // "children"
  static const vq_sptr<zi_string>& kStateKey();        // "state"
  static const vq_sptr<zi_string>& kTagIdKey();        // "tagId"

  // A new tag id (upper-case UUID text).
  static vq_sptr<zi_tag> create(const vq_sptr<zi_string>& name, const vq_sptr<zi_array>& children, int32_t state);
  static vq_sptr<zi_tag> create(const vq_sptr<zi_string>& name, const vq_sptr<zi_array>& children, int32_t state,
                                const vq_sptr<zi_string>& tag_id);

  virtual vq_sptr<zi_string> _name() const = 0;
  virtual int32_t _tag_state() const = 0;
  virtual vq_sptr<zi_string> _tag_id() const = 0;
  virtual vq_sptr<zi_array> _children() const = 0;
  // Each edit gives a tag with a new id.
  virtual vq_sptr<zi_tag> _with_name(const vq_sptr<zi_string>& name) const = 0;
  virtual vq_sptr<zi_tag> _with_state(int32_t state) const = 0;
  virtual vq_sptr<zi_tag> _add_child(const vq_sptr<zi_tag>& child) const = 0;
  virtual vq_sptr<zi_tag> _remove_child(const vq_sptr<zi_tag>& child) const = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};
