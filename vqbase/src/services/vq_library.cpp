// The asset library and its sorted asset arrays.
#include "vqbase/vq_library.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vqbase/vq_dict_builder.h"

// Answers lookups by handle from a sorted view of the assets and keeps assets and story nodes in a
// state dictionary. Apart from _load, a change leaves the library as it is: with() merges the
// changed entry into the state and makes a new library_object, while an edit found to change
// nothing may hand back the same library. Lookups go through sorted(), which supplies the view,
// and search(), which finds the place and the run of versions sharing a unique id. Asset edits use
// that result to fill a new sorted block through block_writer, so the next library finds its view
// ready-made. An asset without an object stands for a removal.
const vq_sptr<zi_string>& zi_library::kClassNameValue() { VQ_KEY_STRING("zi_library"); }
const vq_sptr<zi_string>& zi_library::kVersionKey() { VQ_KEY_STRING("version"); }
const vq_sptr<zi_string>& zi_library::kAssetsKey() { VQ_KEY_STRING("assets"); }
const vq_sptr<zi_string>& zi_library::kRootKey() { VQ_KEY_STRING("root"); }
const vq_sptr<zi_string>& zi_library::kNodesKey() { VQ_KEY_STRING("nodes"); }
const vq_sptr<zi_string>& zi_library::kAliasesKey() { VQ_KEY_STRING("$aliases"); }

vq_sptr<zi_object> zi_library::_query(vq_v2lu id) { return vq_query_as<zi_library, zi_instance>(this, id); }

// -- sorted asset arrays

zi_saa::~zi_saa() {
  // Only an owning array gives back a reference per element; a borrowing one, as sorted() builds,
  // leaves them to the array they came from.
  if (owning_)
    for (uint64_t i = 0; i < count_; ++i) vq_release(block_[i]);
  // The block is freed in both modes, so whoever constructs the array must hand over memory from
  // malloc.
  std::free(block_);
}

vq_sptr<zi_object> zi_saa::_element(uint64_t index) const {
  return index < count_ ? vq_sptr<zi_object>::borrow(block_[index]) : nullptr;
}

vq_sptr<zi_object> zi_saa::_query(vq_v2lu id) { return vq_query_as<zi_saa, zi_array>(this, id); }

namespace {

// The message names _replace_assets, so the check fits that method only. The do/while makes it one
// statement, usable under an unbraced if.
#define VQ_LIBRARY_CHECK(condition)                                                                      \
  do {                                                                                                   \
    if (!(condition)) vq_fatal("_replace_assets: services/vq_library: assertion failed: %s\n", #condition); \
  } while (0)

// Negative when the asset sorts before h, positive when it sorts after; search() relies on this
// argument order.
int handle_order(const zi_asset* a, const zi_handle* h) { return zi_handle::compare(a->handle(), h); }
// A missing handle on either side gives false, so an asset without a handle never joins a run.
bool same_uid(const zi_asset* a, const zi_handle* h) {
  return a->handle() && h && a->handle()->uid_text() == h->uid_text();
}

// i is the match when found, otherwise the place where the handle would be inserted. [b, e) is the
// run with the same unique id around i, empty when there is none. With A1 A2 B1 stored in that
// order, a search for A3 gives found = false, i = 2, b = 0, e = 2.
struct search_result {
  bool found = false;
  uint64_t i = 0, b = 0, e = 0;
};

// Binary search for h in a sorted view, with the run of h's unique id around the place found.
search_result search(const zi_saa* s, const zi_handle* h) {
  search_result r;
  // A null view counts as empty, so callers may pass on what sorted() returned without checking
  // it.
  uint64_t n = s ? s->_count() : 0;
  if (n > 0) {
    int c = handle_order(s->at(0), h);
    // Testing both ends first settles every handle at or beyond them, so the loop below can start
    // with element 0 before h and element n - 1 after it.
    if (c >= 0) {
      r.found = c == 0;
    } else if (n == 1) {
      r.i = 1;
    } else if ((c = handle_order(s->at(n - 1), h)) <= 0) {
      r.found = c == 0;
      r.i = c == 0 ? n - 1 : n;
    } else {
      uint64_t lo = 0, hi = n - 1;
      r.i = ~0ull;
      // Each pass keeps element lo before h and element hi after it; once they are neighbours, h
      // belongs at lo + 1. With n = 4 and h between elements 1 and 2, mid = 1 raises lo to 1, mid
      // = 2 lowers hi to 2, and i becomes 2.
      while (hi > lo + 1) {
        uint64_t mid = lo + (hi - lo) / 2;
        c = handle_order(s->at(mid), h);
        if (c == 0) {
          r.found = true;
          r.i = mid;
          break;
        }
        (c > 0 ? hi : lo) = mid;
      }
      if (!r.found) r.i = lo + 1;
    }
  }
  // Widening step by step from i finds the whole run only because the order keeps versions of one
  // unique id adjacent.
  r.b = r.e = r.i;
  while (r.b > 0 && same_uid(s->at(r.b - 1), h)) --r.b;
  while (r.e < n && same_uid(s->at(r.e), h)) ++r.e;
  return r;
}

// A new meta means a new asset around the same handle and object, because the stored asset may
// also be held by the library being changed.
vq_sptr<zi_asset> with_meta(const zi_asset* a, zi_dict* meta) {
  return zi_asset::create(vq_sptr<zi_handle>::borrow(a->handle()), vq_sptr<zi_dict>::borrow(meta),
                          vq_sptr<zi_instance>::borrow(a->object()));
}

// Fills the element block of a new owning sorted array, one held asset at a time.
class block_writer {
 public:
  // At least one slot is requested, since malloc(0) may return null and ok() would take that for a
  // failure.
  explicit block_writer(uint64_t capacity)
      : block_(static_cast<zi_asset**>(std::malloc(std::max<uint64_t>(1, capacity) * sizeof(zi_asset*)))),
        capacity_(capacity) {}
  ~block_writer() {
    if (!block_) return;
    for (uint64_t k = 0; k < count_; ++k) vq_release(block_[k]);
    std::free(block_);
  }
  bool ok() const { return block_ != nullptr; }
  uint64_t count() const { return count_; }
  zi_asset*& operator[](uint64_t k) { return block_[k]; }
  // Takes over a reference the caller owns.
  void adopt(vq_sptr<zi_asset> asset) {
    // detach moves the reference into the block without another retain. Past the capacity the
    // asset is not stored, and its reference goes with the parameter.
    if (count_ < capacity_) block_[count_++] = asset.detach();
  }
  void copy(zi_asset* const* from, uint64_t n) {
    n = std::min(n, capacity_ - count_);
    std::memcpy(block_ + count_, from, n * sizeof(zi_asset*));
    // The copied pointers are still owned by the source array, so the new block needs a reference
    // of its own to each.
    for (uint64_t k = 0; k < n; ++k) vq_retain(from[k]);
    count_ += n;
  }
  // The array now owns the block and its references.
  vq_sptr<zi_saa> finish() {
    // If the array cannot be made, block_ stays set and the destructor releases the elements and
    // the memory; clearing it on success prevents a second release.
    vq_sptr<zi_saa> array = vq_new<zi_saa>(block_, count_, true);
    if (array) block_ = nullptr;
    return array;
  }

 private:
  zi_asset** block_;
  uint64_t capacity_;
  uint64_t count_ = 0;
};

class library_object final : public zi_library {
 public:
  explicit library_object(const vq_sptr<zi_dict>& state) { library_object::_load(state); }
  ~library_object() override { vq_release(view_.load()); }

  void _load(const vq_sptr<zi_dict>& state) override {
    state_ = state;
    assets_ = state ? state->value_as<zi_array>(kAssetsKey()) : nullptr;
    nodes_ = state ? state->value_as<zi_dict>(kNodesKey()) : nullptr;
    root_ = state ? state->value_as<zi_string>(kRootKey()) : nullptr;
    // An array that is already sorted is its own view; otherwise the view is built on first need.
    vq_sptr<zi_saa> sorted = vq_query<zi_saa>(assets_);
    // The view's reference moves into view_ and the previous view is released. A borrowing view
    // may by now point at assets the old array let go, but its destructor frees only the block.
    vq_release(view_.exchange(sorted.detach()));
  }

  // The copy shares the state dictionary but not a view built by sorted(); it builds its own when
  // needed.
  vq_sptr<zi_object> _copy() override { return vq_new<library_object>(state_); }
  vq_sptr<zi_dict> _state() const override { return state_; }

  vq_sptr<zi_asset> _asset(const vq_sptr<zi_handle>& handle) const override {
    if (!handle) return {};
    const zi_saa* s = sorted();
    search_result r = search(s, handle.get());
    return r.found ? vq_sptr<zi_asset>::borrow(s->at(r.i)) : nullptr;
  }

  vq_sptr<zi_array> _assets() const override { return assets_; }

  vq_sptr<zi_dict> _aliases(const vq_sptr<zi_handle>& handle) const override {
    vq_sptr<zi_asset> asset = _asset(handle);
    return asset && asset->meta() ? asset->meta()->value_as<zi_dict>(kAliasesKey()) : nullptr;
  }

  vq_sptr<zi_array> _versions(const vq_sptr<zi_handle>& handle) const override {
    if (!handle) return {};
    zi_saa* s = sorted();
    search_result r = search(s, handle.get());
    // The exact handle must be stored: other versions of its unique id alone give null. This
    // return also covers a null view, which is dereferenced below.
    if (!r.found) return {};
    // A view that only borrows its assets must not outlive this library: hand out held copies.
    if (!s->owns_elements()) return zi_array::create(s->_items() + r.b, r.e - r.b);
    return zi_array::create(vq_sptr<zi_array>::borrow(s), r.b, r.e - r.b);
  }

  vq_sptr<zi_library> _add_asset(const vq_sptr<zi_asset>& asset) const override;
  vq_sptr<zi_library> _replace_assets(const vq_sptr<zi_array>& assets) const override;

  vq_sptr<zi_array> _nodes() const override { return nodes_ ? nodes_->_values() : nullptr; }
  vq_sptr<zi_storynode> _node(const vq_sptr<zi_string>& node_id) const override {
    return nodes_ && node_id ? nodes_->value_as<zi_storynode>(node_id) : nullptr;
  }
  vq_sptr<zi_storynode> _root() const override { return _node(root_); }
  // Only the node's id is stored. _root() looks it up among the nodes, so the node itself must be
  // entered separately.
  vq_sptr<zi_library> _with_root(const vq_sptr<zi_storynode>& node) const override {
    if (!node) return self();
    return with(kRootKey(), node->_node_id());
  }
  vq_sptr<zi_library> _with_node(const vq_sptr<zi_storynode>& node) const override {
    if (!node || !node->_node_id()) return self();
    vq_sptr<zi_dict> entry = vq_dict_of({{node->_node_id(), node}});
    return with(kNodesKey(), nodes_ ? nodes_->_merge(entry) : entry);
  }
  vq_sptr<zi_library> _with_nodes(const vq_sptr<zi_array>& nodes) const override;

 private:
  vq_sptr<zi_library> self() const { return vq_sptr<zi_library>::borrow(const_cast<library_object*>(this)); }
  // A new library: this state with one entry changed.
  vq_sptr<zi_library> with(const vq_sptr<zi_string>& key, const vq_sptr<zi_object>& value) const {
    // A library without state starts from an empty dictionary.
    vq_sptr<zi_dict> base = state_ ? state_ : zi_dict::create();
    vq_sptr<zi_dict> state = base->_merge(vq_dict_of({{key, value}}));
    return state ? vq_sptr<zi_library>(vq_new<library_object>(state)) : nullptr;
  }
  // The sorted view, built once on first need.
  zi_saa* sorted() const;

  vq_sptr<zi_dict> state_;
  vq_sptr<zi_array> assets_;
  vq_sptr<zi_dict> nodes_;
  vq_sptr<zi_string> root_;
  // Holds one counted reference, released by the destructor or by _load. It is mutable because
  // const lookups fill it, and atomic because several threads may do so at once.
  mutable std::atomic<zi_saa*> view_{nullptr};
};

zi_saa* library_object::sorted() const {
  if (zi_saa* view = view_.load(std::memory_order_acquire)) return view;
  uint64_t n = assets_ ? assets_->_count() : 0;
  auto** block = static_cast<zi_asset**>(std::malloc(std::max<uint64_t>(1, n) * sizeof(zi_asset*)));
  if (block == nullptr) return nullptr;
  uint64_t count = 0;
  for (uint64_t k = 0; k < n; ++k) {
    zi_object* element = assets_->_items()[k];
    // Elements that are not assets are skipped, so the view can be shorter than assets_. The
    // pointers are stored without a retain; assets_ keeps them alive, hence the false for owning
    // below.
    if (vq_sptr<zi_asset> asset = vq_query<zi_asset>(element)) block[count++] = asset.get();
  }
  std::sort(block, block + count,
            [](const zi_asset* a, const zi_asset* b) { return zi_handle::compare(a->handle(), b->handle()) < 0; });
  vq_sptr<zi_saa> built = vq_new<zi_saa>(block, count, false);
  if (!built) {
    std::free(block);
    return nullptr;
  }
  zi_saa* expected = nullptr;
  // On success detach leaves the reference to view_. On failure expected holds the winner's view,
  // and acquire ordering makes its contents visible here.
  if (view_.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel)) return built.detach();
  return expected;  // another thread installed its view first; ours is dropped
}

// Inserts or replaces an asset, or removes the stored one when the given asset has no object. Null
// is returned only when building the new library fails.
vq_sptr<zi_library> library_object::_add_asset(const vq_sptr<zi_asset>& asset) const {
  if (!asset || !asset->handle()) return self();
  zi_handle* h = asset->handle();
  zi_dict* m = asset->meta();
  zi_instance* o = asset->object();
  const zi_saa* s = sorted();
  uint64_t n = s ? s->_count() : 0;
  if (n == 0) {
    if (o == nullptr) return self();
    zi_object* only = asset.get();
    return with(kAssetsKey(), zi_array::create(&only, 1));
  }
  search_result r = search(s, h);
  if (!r.found && o == nullptr) return self();
  // Meta and object are compared by pointer, so an equal but separate meta dictionary still counts
  // as a change.
  if (r.found && o != nullptr && s->at(r.i)->meta() == m && s->at(r.i)->object() == o) return self();

  // Room for the largest outcome, an insertion; a replacement fills n slots and a removal n - 1.
  block_writer block(n + 1);
  if (!block.ok()) return {};
  zi_asset* const* items = reinterpret_cast<zi_asset* const*>(s->_items());
  if (r.found && o == nullptr) {  // removal: nothing else changes
    block.copy(items, r.i);
    block.copy(items + r.i + 1, n - r.i - 1);
  } else {
    // Every version of the unique id (the new asset included) takes the new meta.
    block.copy(items, r.b);
    for (uint64_t k = r.b; k < r.i; ++k) block.adopt(with_meta(items[k], m));
    block.adopt(with_meta(asset.get(), m));
    // A replaced asset is stepped over, while an insertion leaves the one at i to be restyled.
    // With a run at 2 to 4 and i = 3, a replacement continues at 4, an insertion at 3.
    uint64_t after = r.found ? r.i + 1 : r.i;
    for (uint64_t k = after; k < r.e; ++k) block.adopt(with_meta(items[k], m));
    block.copy(items + r.e, n - r.e);
  }
  vq_sptr<zi_saa> sorted_block = block.finish();
  return sorted_block ? with(kAssetsKey(), sorted_block) : nullptr;
}

// One entry of the batch with its place in the current view. meta is a bare pointer that may come
// from another record's asset, so the records vector must outlive the entries copied from it.
struct record {
  vq_sptr<zi_asset> asset;
  zi_dict* meta;
  uint64_t ordinal;
  search_result where;
  bool removal;
};

vq_sptr<zi_library> library_object::_replace_assets(const vq_sptr<zi_array>& assets) const {
  if (!assets) return self();
  uint64_t count = assets->_count();
  if (count < 2) {
    vq_sptr<zi_asset> only = vq_query<zi_asset>(assets->_element(0));
    return only ? _add_asset(only) : self();
  }
  auto report = [&](uint64_t k) {
    std::printf("object %p at index %lu is not an asset\n", static_cast<void*>(assets->_items()[k]),
                static_cast<unsigned long>(k));
  };
  const zi_saa* s = sorted();
  uint64_t len = s ? s->_count() : 0;
  if (len == 0) {
    // With nothing stored the given array becomes the assets as it is; elements that are not
    // assets are reported but stay in it, and sorted() passes over them.
    for (uint64_t k = 0; k < count; ++k)
      if (!vq_query<zi_asset>(assets->_items()[k])) report(k);
    return with(kAssetsKey(), assets);
  }

  std::vector<record> records;
  for (uint64_t k = 0; k < count; ++k) {
    vq_sptr<zi_asset> asset = vq_query<zi_asset>(assets->_items()[k]);
    if (!asset) {
      report(k);
      continue;
    }
    search_result where = search(s, asset->handle());
    // A removal gets an empty run, so by itself it leaves the meta of the other versions alone.
    if (asset->object() == nullptr) where.b = where.e = where.i;
    bool removal = asset->object() == nullptr && where.found;
    zi_dict* meta = asset->meta();
    records.push_back({std::move(asset), meta, records.size(), where, removal});
  }
  if (records.empty()) return self();
  if (records.size() == 1) return _add_asset(records[0].asset);

  // Stability matters: records of one handle stay in batch order, which lets the collapse below
  // treat the later one as the winner.
  std::stable_sort(records.begin(), records.end(), [](const record& a, const record& b) {
    return zi_handle::compare(a.asset->handle(), b.asset->handle()) < 0;
  });

  // Collapse the records of each handle: the later one wins.
  auto no_op = [&](const record& r) {
    if (!r.where.found) return r.asset->object() == nullptr;
    const zi_asset* stored = s->at(r.where.i);
    return stored->object() == r.asset->object() && stored->meta() == r.meta;
  };
  std::vector<record> kept;
  kept.push_back(records[0]);
  for (size_t k = 1; k < records.size(); ++k) {
    record& last = kept.back();
    record& r = records[k];
    // A record that would change nothing gives up its slot to the next one, whatever that one's
    // handle.
    if (no_op(last)) {
      last = r;
    } else if (zi_handle::compare(r.asset->handle(), last.asset->handle()) != 0) {
      kept.push_back(r);
    } else if (r.asset->object() != nullptr) {
      last = r;
    } else if (!last.removal) {
      // A stored version that is first given a new meta and then removed must still pass that meta
      // to its sibling versions, so the removal inherits the earlier record's meta and run.
      search_result run = last.where;
      zi_dict* meta = last.meta;
      last = r;
      last.removal = true;
      last.meta = meta;
      last.where.b = run.b;
      last.where.e = run.e;
    }  // a removal after a removal adds nothing
  }
  // Only the last entry can still be without effect, as the loop tests each one before adding
  // another behind it.
  if (no_op(kept.back())) kept.pop_back();
  if (kept.empty()) return self();
  if (kept.size() == 1) return _add_asset(kept[0].asset);

  uint64_t nn = 0, rn = 0;
  for (record& r : kept) {
    // Only found and i are refreshed; b and e keep what was set above, such as a removal's empty
    // or inherited run.
    search_result again = search(s, r.asset->handle());
    r.where.found = again.found;
    r.where.i = again.i;
    if (!r.where.found && !r.removal) ++nn;
    if (r.where.found && r.removal) ++rn;
  }
  // Guards the unsigned subtraction below against wrapping. With 5 stored, 2 new and 1 removed, nl
  // is 6.
  VQ_LIBRARY_CHECK(len + nn >= rn);
  uint64_t nl = len + nn - rn;

  // Each changed unique id ends with the meta of its last record.
  for (size_t k = kept.size() - 1; k >= 1; --k) {
    record& later = kept[k];
    record& earlier = kept[k - 1];
    if (earlier.asset->handle()->uid_text() == later.asset->handle()->uid_text()) {
      earlier.meta = later.meta;
      // Runs are cut so that each stored version is restyled once. With a run at 4 to 7, a removal
      // at 6 and a replacement at 7, the removal's run becomes [4, 7): it restyles 4 and 5, drops
      // 6 and leaves 7 to the replacement.
      earlier.where.e = later.where.i;
      // A removal's own run is empty; the versions before it still take the new meta.
      earlier.where.b = std::min(earlier.where.b, later.where.b);
    }
  }

  block_writer block(nl);
  if (!block.ok()) return {};
  zi_asset* const* items = reinterpret_cast<zi_asset* const*>(s->_items());
  uint64_t p = 0;
  auto restyle = [&](uint64_t from, uint64_t to, zi_dict* meta) {
    for (uint64_t x = from; x < to; ++x) block.adopt(with_meta(items[x], meta));
  };
  // p is the next stored asset not yet dealt with and never moves back, so overlapping runs write
  // nothing twice. Each record copies the untouched assets before its run, restyles up to its
  // place, steps over the stored match, writes its own asset unless it is a removal, then restyles
  // the rest.
  for (const record& r : kept) {
    if (p < r.where.b) {
      block.copy(items + p, r.where.b - p);
      p = r.where.b;
    }
    restyle(std::max(p, r.where.b), r.where.i, r.meta);
    p = std::max(p, r.where.i);
    if (r.where.found) ++p;
    if (!r.removal) {
      block.adopt(zi_asset::create(vq_sptr<zi_handle>::borrow(r.asset->handle()), vq_sptr<zi_dict>::borrow(r.meta),
                                   vq_sptr<zi_instance>::borrow(r.asset->object())));
    }
    restyle(p, r.where.e, r.meta);
    p = std::max(p, r.where.e);
  }
  if (p < len) block.copy(items + p, len - p);
  uint64_t di = block.count();
  VQ_LIBRARY_CHECK(di == nl);
  vq_sptr<zi_saa> sorted_block = block.finish();
  return sorted_block ? with(kAssetsKey(), sorted_block) : nullptr;
}

vq_sptr<zi_library> library_object::_with_nodes(const vq_sptr<zi_array>& nodes) const {
  if (!nodes || nodes->_count() == 0) return self();
  // The last entry for an id decides, as if each were entered in turn; one merge
  // keeps a batch of many nodes linear. The array keeps the nodes (and ids) alive.
  std::unordered_map<std::string_view, zi_storynode*> last;
  // Ids in order of first appearance, so the result does not depend on the hash map's iteration
  // order.
  std::vector<std::string_view> order;
  for (uint64_t k = 0, n = nodes->_count(); k < n; ++k) {
    vq_sptr<zi_storynode> node = vq_query<zi_storynode>(nodes->_items()[k]);
    vq_sptr<zi_string> id = node ? node->_node_id() : nullptr;
    if (!id) continue;
    std::string_view key(id->_characters(), id->_length());
    auto [at, fresh] = last.try_emplace(key, node.get());
    if (fresh) order.push_back(key);
    else at->second = node.get();
  }
  std::vector<zi_string*> keys;
  std::vector<zi_object*> values;
  std::vector<vq_sptr<zi_string>> removed;
  for (std::string_view key : order) {
    // For a, b, then a deleted a, the map holds the deleted node for a: b is merged in and a is
    // taken out.
    zi_storynode* node = last[key];
    if (node->_is_deleted()) {
      removed.push_back(node->_node_id());
    } else {
      keys.push_back(node->_node_id().get());  // the node's state keeps the id
      values.push_back(node);
    }
  }
  vq_sptr<zi_dict> d = nodes_;
  if (!keys.empty()) {
    vq_sptr<zi_dict> entries = zi_dict::create(keys.data(), values.data(), keys.size());
    d = d ? d->_merge(entries) : entries;
  }
  // Removing the last entry gives the empty dictionary: the removal is kept.
  for (const vq_sptr<zi_string>& id : removed)
    if (d) d = d->_without_key(id);
  // Without a node dictionary, a batch of nothing but removals has nothing to remove from.
  if (!d) return self();
  return with(kNodesKey(), d);
}

// The constant exists for its initialiser, which declares the class during static initialisation
// without being called from elsewhere.
[[maybe_unused]] const bool declared = [] {
  vq_class_declare<library_object>(
      "zi_library", "zi_instance",
      vq_dict_of({{zi_instance::kClassNameKey(), zi_library::kClassNameValue()},
                  {zi_library::kVersionKey(), zi_string::create("1.0.0")}}));
  return true;
}();

}  // namespace

// A new library has only its class name and version; with no assets, nodes or root entry, lookups
// give null until a library derived from it has them.
vq_sptr<zi_library> zi_library::create() {
  return vq_new<library_object>(vq_dict_of({{zi_instance::kClassNameKey(), kClassNameValue()},
                                            {kVersionKey(), zi_string::create("1.0.0")}}));
}

// Merges into the aliases already there and keeps the other meta entries. The result is a new
// asset that no library knows until it is passed to _add_asset or _replace_assets.
vq_sptr<zi_asset> zi_library::add_aliases(const vq_sptr<zi_asset>& asset, const vq_sptr<zi_dict>& aliases) {
  if (!asset) return {};
  vq_sptr<zi_dict> meta = asset->_meta();
  vq_sptr<zi_dict> current = meta ? meta->value_as<zi_dict>(kAliasesKey()) : nullptr;
  vq_sptr<zi_dict> merged = current ? current->_merge(aliases) : aliases;
  vq_sptr<zi_dict> entry = vq_dict_of({{kAliasesKey(), merged}});
  return zi_asset::create(asset->_handle(), meta ? meta->_merge(entry) : entry, asset->_object());
}

// Puts aliases in place of the whole entry instead of merging into it. An asset without meta is
// returned unchanged.
vq_sptr<zi_asset> zi_library::replace_aliases(const vq_sptr<zi_asset>& asset, const vq_sptr<zi_dict>& aliases) {
  if (!asset || !asset->_meta()) return asset;
  return zi_asset::create(asset->_handle(), asset->_meta()->_merge(vq_dict_of({{kAliasesKey(), aliases}})),
                          asset->_object());
}
