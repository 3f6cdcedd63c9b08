// The session's documents as the project side's own type: compiled with the
// project side, which the programs that ask for it link whole.
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQStartup.h"

namespace VQStartup {

VQProjectFrontEnd &Session::frontEnd() {
  loadProjectSide();
  return *static_cast<VQProjectFrontEnd *>(frontEnd_.get());
}

} // namespace VQStartup
