#pragma once
// A played frame that is one movie picture shown as it is (no effect, no
// placement but filling the frame, the picture already in the video's
// colours): its decoded planes can go straight to the screen, skipping the
// scene render and its full-size passes.

#include "vqbase/vq_image.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_rect.h"
#include "vqbase/vq_ycbcr_planes.h"

// The buffer holding the frame's planes, which are described in planes to
// give the video's colours at once; null when the frame is anything more
// than such a picture filling a target of the given size.
vq_sptr<zi_pbo> VQPlainMoviePlanes(const vq_sptr<zi_image> &video, vq_v2u target, vq_ycbcr::planes *planes);

// The planes of a composite's bottom layer when it is such a picture filling
// the composite and laid over nothing, its image in under (what of the scene
// the viewer draws itself); null otherwise.
vq_sptr<zi_pbo> VQPlainMovieUnder(const vq_sptr<zi_image> &composite, vq_v2u target, vq_ycbcr::planes *planes,
                                  vq_sptr<zi_image> *under);

// A played composite (a blend, a scene) converted into the video's colours
// and nothing more: the composite itself, which the viewer's draw encodes
// (see VQViewerEncoding.h), sparing a full-size pass. Null for anything else.
vq_sptr<zi_image> VQCompositeBeforeEncoding(const vq_sptr<zi_image> &video);
