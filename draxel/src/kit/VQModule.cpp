#include "kit/VQModule.h"

#include "vqbase/vq_module.h"

#include <QtDebug>

const void *VQModule::table(const char *entry) const {
  std::string why;
  auto address = reinterpret_cast<const void *(*)()>(vq_module_symbol(file, entry, &why));
  if (!address) {
    qWarning().noquote() << usage << "cannot be used:" << QString::fromStdString(why);
    return nullptr;
  }
  return address();
}
