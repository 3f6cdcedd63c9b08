// CIE colorimetry on doubles: black-body chromaticities with the CIE 1964
// 10-degree observer, chromaticity conversions, chromatic adaptation between
// white points and RGB-to-XYZ matrices of a set of primaries.
// (x, y) is CIE 1931; (u, v) is the CIE 1960 UCS (v = 6Y / (X + 15Y + 3Z)).
// A white (x, y) stands for the tristimulus values (x/y, 1, (1 - x - y)/y).
// 3x3 matrices are nine doubles, row-major, acting on column vectors.
#pragma once
#include <cstdint>
#include "vqbase/vq_host.h"

struct vq_xyz { double X, Y, Z; };
struct vq_xyY { double x, y, Y; };
struct vq_xy { double x, y; };
struct vq_uv { double u, v; };
struct vq_lab { double L, a, b; };
struct vq_luv { double L, u, v; };

// Cone-response matrices of the chromatic adaptation; other numbers scale
// X, Y and Z directly.
enum : int32_t { vq_adaptation_bradford = 1, vq_adaptation_cmccat97 = 2, vq_adaptation_cat02 = 3 };

extern "C" {
// Writes the colour-matching table to the message output, one row per line.
VQ_EXPORT void vq_cie_cmf_dump();
// Unscaled tristimulus values of a Planck radiator; returns out.
VQ_EXPORT vq_xyz* vq_blackbody_xyz(vq_xyz* out, double kelvin);
VQ_EXPORT vq_uv vq_blackbody_uv(double kelvin);
// Unit normal to the Planckian locus in (u, v), a quarter turn
// counter-clockwise from the direction towards lower temperatures.
VQ_EXPORT vq_uv vq_blackbody_uv_normal(double kelvin);
VQ_EXPORT vq_xyY vq_xyz_to_xyY(double X, double Y, double Z);
VQ_EXPORT vq_xyz vq_xyY_to_xyz(double x, double y, double Y);
}

VQ_EXPORT vq_xy vq_uv_to_xy(double u, double v);
VQ_EXPORT vq_uv vq_xy_to_uv(double x, double y);
VQ_EXPORT vq_uv vq_xyz_to_uv(double X, double Y, double Z);
VQ_EXPORT vq_lab vq_xyz_to_lab(double X, double Y, double Z, vq_xyz white);
VQ_EXPORT vq_luv vq_xyz_to_luv(double X, double Y, double Z, vq_xyz white);
// The matrix that takes colours seen under the source white to the
// destination white (forward) and its inverse; either output may be null.
// Whites within 2^-10 relative on both coordinates give identities. Returns 0.
VQ_EXPORT int32_t vq_white_point_adaptation(double* inverse, double* forward, int32_t method, vq_xy source,
                                            vq_xy destination);
// The matrix taking linear RGB of these primaries to XYZ, white (1, 1, 1)
// going to the white's tristimulus values, and its inverse. Returns 0.
VQ_EXPORT int32_t vq_rgb_to_xyz_matrix(double* inverse, double* forward, double xr, double yr, double xg, double yg,
                                       double xb, double yb, double xw, double yw);
