/*
 * Feeds each fuzz input to the edit-list importer as ".xml".
 */
#include "edl_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return import_edit_list_bytes(data, size, ".xml");
}
