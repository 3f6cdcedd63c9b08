// A class record standing in for a class that a module loaded on first use
// declares: creating an object of it loads the module, whose own declaration
// then takes the name over, and makes the object through that.
#pragma once
#include "vqbase/vq_class.h"

class zi_module_class final : public zi_class {
 public:
  // load: loads the module once and says whether it is there.
  zi_module_class(const char* name, const char* base, bool (*load)());

  vq_sptr<zi_dict> _info() const override { return info_; }
  vq_sptr<zi_object> _create(const vq_sptr<zi_dict>& dict) const override;

 private:
  vq_sptr<zi_dict> info_;
  vq_sptr<zi_string> name_;
  bool (*load_)();
};

// Declares a stand-in for name (base "zi_uniq") until the module declares it.
void vq_module_class_declare(const char* name, bool (*load)());
