// A count that moves whenever a class is declared or forgotten: a caller may
// keep what a lookup by name answered for as long as the count stays.
#pragma once
#include <cstdint>

uint64_t vq_class_generation();
