// The project module's entry: the program's documents and the engine's end.
#include "kit/VQModule.h"
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQProjectModule.h"

#include "vqbase/vq_device.h"

namespace {
QObject *makeFrontEnd(VQAppDelegate *delegate) { return new VQProjectFrontEnd(delegate); }

const VQProjectModuleTable kTable{&makeFrontEnd, &vq_device_ports_close};
} // namespace

VQ_MODULE_ENTRY(vq_project_module, kTable)
