// Story structure from Fountain text: a Show at the root, a sequence per section
// (nested by section depth) and a scene per scene heading, each node with its
// asset (story group and metadata). Every result is {"library", "node"}.
#pragma once
#include "vqbase/vq_library.h"

// The file's lines parsed as below; an unreadable file reads as empty text.
VQ_EXPORT vq_sptr<zi_dict> import_fountain_withstructure(const vq_sptr<zi_string>& path,
                                                         const vq_sptr<zi_array>& structure,
                                                         const vq_sptr<zi_string>& level_name, double frame_rate);
// import_fountain_withstructure(path, null, null, 29.97002997002997).
VQ_EXPORT vq_sptr<zi_dict> import_fountain(const vq_sptr<zi_string>& path);
// structure: story levels from the root down (may be null); level_name: the level of
// sequences past the structure (null: "Story Group"); frame_rate: frames per second
// (not finite or not above 0: 30000/1001). "node" is the Show.
VQ_EXPORT vq_sptr<zi_dict> parse_fountain_withstructure(const vq_sptr<zi_array>& lines,
                                                        const vq_sptr<zi_array>& structure,
                                                        const vq_sptr<zi_string>& level_name, double frame_rate);
// The story of elements under a new root (no metadata; its text all the elements).
VQ_EXPORT vq_sptr<zi_dict> __parse_elements(const vq_sptr<zi_array>& elements, const vq_sptr<zi_array>& levels,
                                            double frame_rate);
// One sequence (elements starting at its section line) under parent_id; "node" is the sequence.
VQ_EXPORT vq_sptr<zi_dict> _screenplay_sequence_from_elements(const vq_sptr<zi_array>& elements,
                                                              const vq_sptr<zi_array>& levels,
                                                              const vq_sptr<zi_string>& parent_id);
// One scene under parent_id; "node" is the scene.
VQ_EXPORT vq_sptr<zi_dict> _screenplay_scene_library(const vq_sptr<zi_array>& elements,
                                                     const vq_sptr<zi_string>& parent_id);
// The scene asset (new handle, scene metadata, scene story group) of lines or elements.
VQ_EXPORT vq_sptr<zi_asset> read_screenplay_scene(const vq_sptr<zi_array>& lines);
VQ_EXPORT vq_sptr<zi_asset> _screenplay_scene_from_elements(const vq_sptr<zi_array>& elements);
