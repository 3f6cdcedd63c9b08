#include "vq_text_module.h"

#include "vqbase/vq_module.h"

const vq_text_module* vq_text_module_load() {
  static const vq_text_module* const loaded = []() -> const vq_text_module* {
    std::string why;
    // Kept for the whole process: its layouts are shared with any thread.
    auto entry = reinterpret_cast<const vq_text_module* (*)()>(vq_module_symbol("libvqtext.so", VQ_TEXT_MODULE_ENTRY, &why));
    if (entry) return entry();
    vq_error("titles cannot be drawn: %s\n", why.c_str());
    return nullptr;
  }();
  return loaded;
}
