// The asset library: a project's assets (sorted by handle order), its story and
// media tree and the id of the tree's root. Immutable; every edit returns a new library.
#pragma once
#include "vqbase/vq_storynode.h"

// An array of assets in handle order; owns its elements when an edit made it.
class VQ_EXPORT zi_saa final : public zi_array {
 public:
  static constexpr vq_v2lu kId{0x47a61444f01ad9d4ull, 0xf871c268cfc47484ull};

  // Adopts block (malloc'd, count assets in handle order); owning: the elements are
  // references this array now holds; otherwise they are borrowed.
  zi_saa(zi_asset** block, uint64_t count, bool owning) : block_(block), count_(count), owning_(owning) {}
  ~zi_saa() override;

  vq_sptr<zi_object> _element(uint64_t index) const override;
  zi_object* const* _items() const override { return reinterpret_cast<zi_object* const*>(block_); }
  uint64_t _count() const override { return count_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override;

  zi_asset* at(uint64_t index) const { return block_[index]; }
  bool owns_elements() const { return owning_; }

 private:
  zi_asset** block_;
  uint64_t count_;
  bool owning_;
};

class VQ_EXPORT zi_library : public zi_catalog {
 public:
  static constexpr vq_v2lu kId{0x8df5b5307337d172ull, 0x145897b7fac2a7f3ull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_library"
  static const vq_sptr<zi_string>& kVersionKey();      // "version"
  static const vq_sptr<zi_string>& kAssetsKey();       // "assets"
  static const vq_sptr<zi_string>& kRootKey();         // "root"
  static const vq_sptr<zi_string>& kNodesKey();        // "nodes"
  static const vq_sptr<zi_string>& kAliasesKey();      // "$aliases" (inside an asset's meta)

  // The empty library.
  static vq_sptr<zi_library> create();
  // A new asset whose meta's "$aliases" is merged with / replaced by aliases.
  static vq_sptr<zi_asset> add_aliases(const vq_sptr<zi_asset>& asset, const vq_sptr<zi_dict>& aliases);
  static vq_sptr<zi_asset> replace_aliases(const vq_sptr<zi_asset>& asset, const vq_sptr<zi_dict>& aliases);

  // The stored "assets" array.
  virtual vq_sptr<zi_array> _assets() const = 0;
  virtual vq_sptr<zi_dict> _aliases(const vq_sptr<zi_handle>& handle) const = 0;
  // All stored versions of a stored handle's unique id, in version order; null when not stored.
  virtual vq_sptr<zi_array> _versions(const vq_sptr<zi_handle>& handle) const = 0;
  // One asset added, replaced (with all its versions taking its meta) or, without object, removed.
  virtual vq_sptr<zi_library> _add_asset(const vq_sptr<zi_asset>& asset) const = 0;
  // A batch of such edits; the later of two assets for one handle wins.
  virtual vq_sptr<zi_library> _replace_assets(const vq_sptr<zi_array>& assets) const = 0;
  virtual vq_sptr<zi_array> _nodes() const = 0;
  virtual vq_sptr<zi_storynode> _node(const vq_sptr<zi_string>& node_id) const = 0;
  virtual vq_sptr<zi_storynode> _root() const = 0;
  virtual vq_sptr<zi_library> _with_root(const vq_sptr<zi_storynode>& node) const = 0;
  virtual vq_sptr<zi_library> _with_node(const vq_sptr<zi_storynode>& node) const = 0;
  // Enters every node; nodes marked deleted are removed.
  virtual vq_sptr<zi_library> _with_nodes(const vq_sptr<zi_array>& nodes) const = 0;
  // (Re)initialises this library from a state dictionary: the dictionary is kept
  // and "assets", "root" and "nodes" are read from it (null when missing or of
  // another type). For a library not yet shared with other threads.
  virtual void _load(const vq_sptr<zi_dict>& state) = 0;

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};
