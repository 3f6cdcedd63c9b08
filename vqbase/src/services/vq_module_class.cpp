// Stand-in class records for classes of modules loaded on first use.
#include "vq_module_class.h"

zi_module_class::zi_module_class(const char* name, const char* base, bool (*load)())
    : info_(vq_class_info(name, base, {})), name_(zi_string::create(name)), load_(load) {}

vq_sptr<zi_object> zi_module_class::_create(const vq_sptr<zi_dict>& dict) const {
  if (!load_()) return {};
  const vq_sptr<zi_class> declared = zi_class::find(name_);
  // A module without the class leaves this record in place: nothing to make.
  if (!declared || declared.get() == this) return {};
  return declared->_create(dict);
}

void vq_module_class_declare(const char* name, bool (*load)()) {
  zi_class::declare(vq_new<zi_module_class>(name, "zi_uniq", load).detach());
}
