#pragma once
// Printing (the print panel, the screenplay's pages) lives in a module,
// libvqprint.so, loaded with the first print: Qt Print Support is then not
// loaded at start.

#include "kit/VQModule.h"

inline constexpr VQModule VQPrintModule{"libvqprint.so", "Printing"};
