#include "vqbase/vq_function_tables.h"

// Constant data: filled by the linker's relocations, no start-up code.
#define VQ_TABLE_ENTRY(position, accessor, function) reinterpret_cast<vq_table_entry>(&function),
extern "C" {
const vq_table_entry vq_public[kVqPublicCount] = {VQ_PUBLIC_TABLE(VQ_TABLE_ENTRY)};
const vq_table_entry vq_private[kVqPrivateCount] = {nullptr, nullptr, VQ_PRIVATE_TABLE(VQ_TABLE_ENTRY)};
}
#undef VQ_TABLE_ENTRY

void* vq_null_entry() { return nullptr; }
