// The CIE 1964 10-degree colour-matching functions, compiled into the library.
#pragma once

namespace vq_cie1964 {
constexpr int kRows = 471;              // 360 to 830 nm
constexpr double kFirstWavelength = 360.0;  // nanometres, 1 nm apart
extern const double kCmf[kRows][3];     // x10, y10, z10
}  // namespace vq_cie1964
