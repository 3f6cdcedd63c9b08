// Colour profiles as surface-shader stages: the conversion of a profile's
// colours into the working space (CIE XYZ) and back, as "vq_default"
// functions drawn one after the other.
#pragma once
#include "vqbase/vq_icc.h"
#include "vqbase/vq_shader.h"

// From the profile's space into the working space: the lutAtoB curves and
// matrix of 'A2B1', else the tone curves and colorant matrix. Null (with a
// warning) for a profile that is neither.
VQ_EXPORT vq_sptr<zi_array> profile_input_stages(const zi_icc_profile* profile);
// From the working space into the profile's: the inverse colorant matrix, then
// the inverse tone curves. A tone curve that cannot be inverted is warned
// about and left out. Null (with a warning) for a profile without tone curves.
VQ_EXPORT vq_sptr<zi_array> profile_output_stages(const zi_icc_profile* profile);
