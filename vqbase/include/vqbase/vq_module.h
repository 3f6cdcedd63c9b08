// Modules: parts of the engine or of a program that lie beside the engine
// library and are loaded when first needed, so that what they link is not
// loaded when the program starts.
#pragma once
#include <string>

#include "vqbase/vq_host.h"

// Loads the module file from the engine library's folder; it stays loaded for
// the process's life. Null, with the loader's reason in *why, when it cannot be.
VQ_EXPORT void* vq_module_open(const char* file, std::string* why);
// The address of symbol in the module file, loading it first; null, with the
// reason in *why, when either is missing.
VQ_EXPORT void* vq_module_symbol(const char* file, const char* symbol, std::string* why);
