#include "library/VQLibraryDifference.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_storynode.h"

#include <functional>

namespace {

// Elements of `to` that are not objects of `from`; both lists usually come in
// the same order, so most elements are matched in place. Nothing when an
// element of `to` has no counterpart in `from` or the counts differ.
template <class T>
std::optional<std::vector<vq_sptr<T>>> changedElements(const vq_sptr<zi_array> &from, const vq_sptr<zi_array> &to,
                                                       const std::function<vq_sptr<T>(const T &)> &counterpart) {
  const uint64_t count = to ? to->_count() : 0;
  if ((from ? from->_count() : 0) != count) return std::nullopt;
  std::vector<vq_sptr<T>> changed;
  for (uint64_t i = 0; i < count; ++i) {
    const vq_sptr<zi_object> element = to->_element(i);
    if (element.get() == from->_element(i).get()) continue;
    const vq_sptr<T> typed = vq_query<T>(element);
    if (!typed) return std::nullopt;
    const vq_sptr<T> before = counterpart(*typed);
    if (!before) return std::nullopt;
    if (before.get() != typed.get()) changed.push_back(typed);
  }
  return changed;
}

} // namespace

std::optional<VQLibraryDifference> VQDifferenceOfLibraries(const zi_library &from, const zi_library &to) {
  const vq_sptr<zi_storynode> rootFrom = from._root(), rootTo = to._root();
  if (!rootFrom || !rootTo || !rootFrom->_node_id() || !rootTo->_node_id() ||
      zi_string::compare(rootFrom->_node_id().get(), rootTo->_node_id().get()) != 0)
    return std::nullopt;
  auto assets = changedElements<zi_asset>(from._assets(), to._assets(),
                                          [&from](const zi_asset &a) { return from._asset(a._handle()); });
  if (!assets) return std::nullopt;
  auto nodes = changedElements<zi_storynode>(from._nodes(), to._nodes(),
                                             [&from](const zi_storynode &n) { return from._node(n._node_id()); });
  if (!nodes) return std::nullopt;
  return VQLibraryDifference{std::move(*assets), std::move(*nodes)};
}
