/*
 * Makes the identities that tell export runs apart, along with the port the exports share. Each
 * identity is created from a descriptor dictionary holding its class name and a counter, and
 * counterOf() reads that counter back from the object's state.
 */
#include "export/zi_export_uid.h"

#include "vqbase/vq_dict_builder.h"

#include <atomic>

namespace {
const vq_sptr<zi_string> &kUidClassName() { VQ_KEY_STRING("zi_export_uid"); }
const vq_sptr<zi_string> &kCounterKey() { VQ_KEY_STRING("counter"); }
std::atomic<uint32_t> g_exportUidCounter{0};

// Declared at load, so the class is registered before any export. The export
// port starts its thread with the first export, not with the program.
zi_class *const g_factory = export_uid_factory();
} // namespace

zi_class *export_uid_factory() {
  static zi_factory *const factory = vq_uniq_declare<zi_export_uid>("zi_export_uid");
  return factory;
}

zi_port *export_port() {
  static zi_port *const port = vq_port_create(1, 0, zi_string::create("velmora.export")).detach();
  return port;
}

vq_sptr<zi_export_uid> export_uid_create() {
  // The class must be declared before create_instance() looks it up by name, even if this runs
  // during static initialisation.
  export_uid_factory();
  // fetch_add returns the old value, so the first identity gets 1 and 0 stays free for "none".
  const uint32_t counter = g_exportUidCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
  const vq_sptr<zi_dict> descriptor = vq_dict_of(
      {{zi_instance::kClassNameKey(), kUidClassName()}, {kCounterKey(), vq_value_of<uint32_t>({counter})}});
  return vq_query<zi_export_uid>(zi_class::create_instance(descriptor));
}

uint32_t zi_export_uid::counterOf(const zi_export_uid *uid) {
  if (!uid) return 0;
  const vq_sptr<zi_dict> state = uid->_state();
  const vq_sptr<zi_value> value = vq_query<zi_value>(state ? state->_value_for_key(kCounterKey()) : nullptr);
  uint32_t c = 0;
  if (value) value->_copy_values(vq_type_of<uint32_t>::value, 0, &c, 1);
  return c;
}
