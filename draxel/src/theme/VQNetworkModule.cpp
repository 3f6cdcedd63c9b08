/*
 * Looks up an entry function in the network module, calls it and returns its pointer, or logs the
 * reason and returns null.
 */
#include "theme/VQNetworkModule.h"

#include "vqbase/vq_module.h"

#include <QtDebug>

namespace VQNetworkModule {

const void *table(const char *entry) {
  std::string why;
  auto address = reinterpret_cast<const void *(*)()>(vq_module_symbol("libvqnetwork.so", entry, &why));
  if (!address) {
    qWarning().noquote() << "The network cannot be used:" << QString::fromStdString(why);
    return nullptr;
  }
  return address();
}

} // namespace VQNetworkModule
