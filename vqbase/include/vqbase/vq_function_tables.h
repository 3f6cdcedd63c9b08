// The engine's two exported tables of plain functions. The timeline engine and
// the program reach the engine's services by position in them, so a position
// never moves; each position has a typed accessor here so nobody casts by hand.
// Several positions hold the same service under another name.
#pragma once
#include <cstddef>

#include "vqbase/vq_blake2b.h"
#include "vqbase/vq_color_science.h"
#include "vqbase/vq_data.h"
#include "vqbase/vq_device.h"
#include "vqbase/vq_dispatch.h"
#include "vqbase/vq_draw.h"
#include "vqbase/vq_event.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_host_image.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_image_blend.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_matrix.h"
#include "vqbase/vq_md5.h"
#include "vqbase/vq_media.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_movie.h"
#include "vqbase/vq_mp.h"
#include "vqbase/vq_object.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_pbo_loader.h"
#include "vqbase/vq_pixbuf.h"
#include "vqbase/vq_port.h"
#include "vqbase/vq_rect.h"
#include "vqbase/vq_sampler.h"
#include "vqbase/vq_shader.h"
#include "vqbase/vq_solver.h"
#include "vqbase/vq_string.h"
#include "vqbase/vq_text_render.h"
#include "vqbase/vq_texture.h"
#include "vqbase/vq_thread.h"
#include "vqbase/vq_time.h"
#include "vqbase/vq_timecode.h"
#include "vqbase/vq_uniq.h"

// An entry as stored; the accessors give it back its own type.
using vq_table_entry = void (*)();

// One more than the highest position in VQ_PUBLIC_TABLE: the list runs from 0 to 194, so the count
// is 195. It sizes the exported array, and a static_assert below ties it to the list. A new entry
// therefore goes at the end, as position 195, and raises this to 196 in the same change; otherwise
// the header no longer compiles.
inline constexpr std::size_t kVqPublicCount = 195;
// Counts positions, not functions: VQ_PRIVATE_TABLE lists 34 functions at positions 2 to 35, and
// the two positions before them bring the total to 36.
inline constexpr std::size_t kVqPrivateCount = 36;

extern "C" {
// The extern is needed as well as the C linkage. A const object at namespace scope is otherwise
// local to each source file and would need its initializer here, while this line must only declare
// the one shared array. C linkage gives the symbol its plain name, so it can be looked up as
// vq_public. The elements have the untyped entry type, and calling one through that type is
// undefined unless the function really is void(); cast it back first, as the accessors do.
VQ_EXPORT extern const vq_table_entry vq_public[kVqPublicCount];
// Same form and same calling rule as vq_public, but with its own numbering: position 2 here is
// vq_mp_add, while position 2 there is vq_time_to_frames_ceil. An index is only meaningful
// together with its table.
VQ_EXPORT extern const vq_table_entry vq_private[kVqPrivateCount];
// Returns null whatever it is given (public positions 104 and 181).
VQ_EXPORT void* vq_null_entry();
}

// X(position, accessor, function), in table order.
#define VQ_PUBLIC_TABLE(X) \
  X(0, vq_time_abs, ::vq_time_abs) \
  X(1, vq_time_add, ::vq_time_add) \
  X(2, vq_time_to_frames_ceil, ::vq_time_to_frames_ceil) \
  X(3, vq_time_clamp, ::vq_time_clamp) \
  X(4, vq_time_compare, ::vq_time_compare) \
  X(5, vq_time_div, ::vq_time_div) \
  X(6, vq_time_ratio, ::vq_time_ratio) \
  X(7, vq_time_to_frames_floor, ::vq_time_to_frames_floor) \
  X(8, vq_time_from_nanoseconds, ::vq_time_from_nanoseconds) \
  X(9, vq_time_from_frames, ::vq_time_from_frames) \
  X(10, vq_time_from_seconds, ::vq_time_from_seconds) \
  X(11, vq_time_from_bcd_timecode, ::vq_time_from_bcd_timecode) \
  X(12, vq_timecode_parse, ::vq_timecode_parse) \
  X(13, vq_time_invalid, ::vq_time_invalid) \
  X(14, vq_time_is_not_finite, ::vq_time_is_not_finite) \
  X(15, vq_time_is_invalid, ::vq_time_is_invalid) \
  X(16, vq_time_max, ::vq_time_max) \
  X(17, vq_time_min, ::vq_time_min) \
  X(18, vq_time_mul, ::vq_time_mul) \
  X(19, vq_time_to_nanoseconds, ::vq_time_to_nanoseconds) \
  X(20, vq_time_negate, ::vq_time_negate) \
  X(21, vq_time_to_frames, ::vq_time_to_frames) \
  X(22, vq_time_to_seconds, ::vq_time_to_seconds) \
  X(23, vq_time_to_bcd_timecode, ::vq_time_to_bcd_timecode) \
  X(24, vq_time_sub, ::vq_time_sub) \
  X(25, vq_time_difference, ::vq_time_difference) \
  X(26, vq_timecode_format, ::vq_timecode_format) \
  X(27, vq_time_zero, ::vq_time_zero) \
  X(28, vq_timescale_abs, ::vq_timescale_abs) \
  X(29, vq_timescale_add, ::vq_timescale_add) \
  X(30, vq_timescale_clamp, ::vq_timescale_clamp) \
  X(31, vq_timescale_compare, ::vq_timescale_compare) \
  X(32, vq_timescale_div, ::vq_timescale_div) \
  X(33, vq_timescale_from_double, ::vq_timescale_from_double) \
  X(34, vq_timescale_invalid, ::vq_timescale_invalid) \
  X(35, vq_timescale_is_valid, ::vq_timescale_is_valid) \
  X(36, vq_timescale_max, ::vq_timescale_max) \
  X(37, vq_timescale_min, ::vq_timescale_min) \
  X(38, vq_timescale_mul, ::vq_timescale_mul) \
  X(39, vq_timescale_negate, ::vq_timescale_negate) \
  X(40, vq_timescale_normalize, ::vq_timescale_normalize) \
  X(41, vq_timescale_sub, ::vq_timescale_sub) \
  X(42, vq_timescale_one, ::vq_timescale_one) \
  X(43, vq_timescale_to_double, ::vq_timescale_to_double) \
  X(44, vq_timescale_zero, ::vq_timescale_zero) \
  X(45, vq_duration_minus, ::vq_duration_minus) \
  X(46, vq_duration_add, ::vq_duration_add) \
  X(47, vq_duration_sum, ::vq_duration_sum) \
  X(48, vq_duration_clamp, ::vq_duration_clamp) \
  X(49, vq_duration_compare, ::vq_duration_compare) \
  X(50, vq_duration_div, ::vq_duration_div) \
  X(51, vq_duration_ratio, ::vq_duration_ratio) \
  X(52, vq_duration_from_nanoseconds, ::vq_duration_from_nanoseconds) \
  X(53, vq_duration_from_seconds, ::vq_duration_from_seconds) \
  X(54, vq_duration_invalid, ::vq_duration_invalid) \
  X(55, vq_duration_is_finite, ::vq_duration_is_finite) \
  X(56, vq_duration_is_valid, ::vq_duration_is_valid) \
  X(57, vq_duration_max, ::vq_duration_max) \
  X(58, vq_duration_min, ::vq_duration_min) \
  X(59, vq_duration_mul, ::vq_duration_mul) \
  X(60, vq_duration_to_nanoseconds, ::vq_duration_to_nanoseconds) \
  X(61, vq_duration_negate, ::vq_duration_negate) \
  X(62, vq_duration_to_seconds, ::vq_duration_to_seconds) \
  X(63, vq_duration_sub, ::vq_duration_sub) \
  X(64, vq_duration_difference, ::vq_duration_difference) \
  X(65, vq_duration_zero, ::vq_duration_zero) \
  X(66, vq_pixbuf_copy, ::vq_pixbuf_copy) \
  X(67, vq_cie_cmf_dump, ::vq_cie_cmf_dump) \
  X(68, vq_blackbody_xyz, ::vq_blackbody_xyz) \
  X(69, vq_blackbody_uv, ::vq_blackbody_uv) \
  X(70, vq_blackbody_uv_normal, ::vq_blackbody_uv_normal) \
  X(71, vq_xyz_to_xyY, ::vq_xyz_to_xyY) \
  X(72, vq_xyY_to_xyz, ::vq_xyY_to_xyz) \
  X(73, vq_data_create, ::vq_data_create) \
  X(74, vq_data_range, ::vq_data_range) \
  X(75, vq_file_data, ::vq_file_data) \
  X(76, vq_mutable_data_create, ::vq_mutable_data_create) \
  X(77, vq_report_error, ::vq_report_error) \
  X(78, vq_report_message, ::vq_report_message) \
  X(79, vq_report_fatal, ::vq_report_fatal) \
  X(80, vq_report_warning, ::vq_report_warning) \
  X(81, vq_device_list, ::vq_device_list) \
  X(82, vq_device_gpu_key, ::vq_device_gpu_key) \
  X(83, vq_device_mask_key, ::vq_device_mask_key) \
  X(84, vq_device_number_key, ::vq_device_number_key) \
  X(85, vq_device_opencl_id_key, ::vq_device_opencl_id_key) \
  X(86, vq_device_opencl_name_key, ::vq_device_opencl_name_key) \
  X(87, vq_device_opencl_vendor_key, ::vq_device_opencl_vendor_key) \
  X(88, vq_device_opengl_id_key, ::vq_device_opengl_id_key) \
  X(89, vq_device_opengl_name_key, ::vq_device_opengl_name_key) \
  X(90, vq_device_opengl_vendor_key, ::vq_device_opengl_vendor_key) \
  X(91, vq_device_port, ::vq_device_port) \
  X(92, vq_blake2b, ::vq_blake2b) \
  X(93, vq_blake2b_final, ::vq_blake2b_final) \
  X(94, vq_blake2b_init, ::vq_blake2b_init) \
  X(95, vq_blake2b_update, ::vq_blake2b_update) \
  X(96, vq_md5, ::vq_md5) \
  X(97, vq_md5_final, ::vq_md5_final) \
  X(98, vq_md5_init, ::vq_md5_init) \
  X(99, vq_md5_string, ::vq_md5_string) \
  X(100, vq_md5_update, ::vq_md5_update) \
  X(101, vq_dispatch_create, ::vq_dispatch_create) \
  X(102, vq_dispatch_default, ::vq_dispatch_default) \
  X(103, vq_event_create, ::vq_event_create) \
  X(104, vq_null_entry_104, ::vq_null_entry) \
  X(105, vq_pixel_format, ::vq_pixel_format) \
  X(106, vq_glcontext_create, ::vq_glcontext_create) \
  X(107, vq_icc_profile_builtin, ::vq_icc_profile_builtin) \
  X(108, vq_icc_profile_from_data, ::vq_icc_profile_from_data) \
  X(109, vq_icc_profile_create_rgb, ::vq_icc_profile_create_rgb) \
  X(110, vq_icc_profile_from_tags, ::vq_icc_profile_from_tags) \
  X(111, vq_icc_profile_from_file, ::vq_icc_profile_from_file) \
  X(112, vq_icc_profile_named, ::vq_icc_profile_named) \
  X(113, vq_icc_profile_write_file, ::vq_icc_profile_write_file) \
  X(114, vq_icc_tag_create, ::vq_icc_tag_create) \
  X(115, vq_icc_type_create, ::vq_icc_type_create) \
  X(116, vq_icc_lutAB_create, ::vq_icc_lutAB_create) \
  X(117, vq_icc_lutBA_create, ::vq_icc_lutBA_create) \
  X(118, vq_image_from_pbo, ::vq_image_from_pbo) \
  X(119, vq_image_transform_color, ::vq_image_transform_color) \
  X(120, vq_image_blend, ::vq_image_blend) \
  X(121, vq_image_color_matrix, ::vq_image_color_matrix) \
  X(122, vq_image_crop, ::vq_image_crop) \
  X(123, vq_image_crop_info, ::vq_image_crop_info) \
  X(124, vq_image_xform, ::vq_image_xform) \
  X(125, vq_image_from_scene, ::vq_image_from_scene) \
  X(126, vq_image_from_text, ::vq_image_from_text) \
  X(127, vq_image_empty, ::vq_image_empty) \
  X(128, vq_image_from_media, ::vq_image_from_media) \
  X(129, vq_image_pixel_size, ::vq_image_pixel_size) \
  X(130, vq_image_to_pbo, ::vq_image_to_pbo) \
  X(131, vq_image_to_host_image, ::vq_image_to_host_image) \
  X(132, vq_media_info_create, ::vq_media_info_create) \
  X(133, vq_media_path_create, ::vq_media_path_create) \
  X(134, vq_media_types_default, ::vq_media_types_default) \
  X(135, MediaPathKey, ::MediaPathKey) \
  X(136, MediaTimeKey, ::MediaTimeKey) \
  X(137, MediaTimeRangeKey, ::MediaTimeRangeKey) \
  X(138, MediaTypesKey, ::MediaTypesKey) \
  X(139, MediaTypeAudio, ::MediaTypeAudio) \
  X(140, MediaTypeText, ::MediaTypeText) \
  X(141, MediaTypeVideo, ::MediaTypeVideo) \
  X(142, MediaErrorKey, ::MediaErrorKey) \
  X(143, MediaWarningsKey, ::MediaWarningsKey) \
  X(144, MediaVideoBitsPerComponentKey, ::MediaVideoBitsPerComponentKey) \
  X(145, MediaVideoBoundsKey, ::MediaVideoBoundsKey) \
  X(146, MediaVideoCodecKey, ::MediaVideoCodecKey) \
  X(147, MediaVideoComponentsKey, ::MediaVideoComponentsKey) \
  X(148, MediaVideoDimensionsKey, ::MediaVideoDimensionsKey) \
  X(149, MediaVideoFloatingPointKey, ::MediaVideoFloatingPointKey) \
  X(150, MediaVideoOrientationKey, ::MediaVideoOrientationKey) \
  X(151, MediaVideoOriginKey, ::MediaVideoOriginKey) \
  X(152, MediaVideoPreciseKey, ::MediaVideoPreciseKey) \
  X(153, MediaVideoProfileKey, ::MediaVideoProfileKey) \
  X(154, MediaVideoSurfaceBackedKey, ::MediaVideoSurfaceBackedKey) \
  X(155, MediaVideoTimeScaleKey, ::MediaVideoTimeScaleKey) \
  X(156, MediaAudioBitsPerComponentKey, ::MediaAudioBitsPerComponentKey) \
  X(157, MediaAudioCodecKey, ::MediaAudioCodecKey) \
  X(158, MediaAudioComponentsKey, ::MediaAudioComponentsKey) \
  X(159, MediaAudioFloatingPointKey, ::MediaAudioFloatingPointKey) \
  X(160, MediaAudioTimeScaleKey, ::MediaAudioTimeScaleKey) \
  X(161, MediaSchedulerKey, ::MediaSchedulerKey) \
  X(162, MediaSchedulerTimeKey, ::MediaSchedulerTimeKey) \
  X(163, MediaTimecodeStartKey, ::MediaTimecodeStartKey) \
  X(164, MediaVideoBufferFormatKey, ::MediaVideoBufferFormatKey) \
  X(165, vq_pbo_cast, ::vq_pbo_cast) \
  X(166, vq_media_open, ::vq_media_open) \
  X(167, vq_pbo_load_frame, ::vq_pbo_load_frame) \
  X(168, vq_pbo_region, ::vq_pbo_region) \
  X(169, vq_port_create, ::vq_port_create) \
  X(170, vq_port_current, ::vq_port_current) \
  X(171, vq_recti_make, ::vq_recti_make) \
  X(172, vq_recti_union, ::vq_recti_union) \
  X(173, vq_rectf_make, ::vq_rectf_make) \
  X(174, vq_rectf_union, ::vq_rectf_union) \
  X(175, vq_rectd_make, ::vq_rectd_make) \
  X(176, vq_rectd_union, ::vq_rectd_union) \
  X(177, vq_camera_create, ::vq_camera_create) \
  X(178, vq_drawable_create, ::vq_drawable_create) \
  X(179, vq_drawable_xform_create, ::vq_drawable_xform_create) \
  X(180, zi_material_create_with_shader, ::zi_material::create_with_shader) \
  X(181, vq_null_entry_181, ::vq_null_entry) \
  X(182, vq_model_create, ::vq_model_create) \
  X(183, vq_sampler_create, ::vq_sampler_create) \
  X(184, vq_texture_create, ::vq_texture_create) \
  X(185, vq_texture_cache, ::vq_texture_cache) \
  X(186, vq_text_buffer_create, ::vq_text_buffer_create) \
  X(187, vq_semaphore_create, ::vq_semaphore_create) \
  X(188, vq_thread_pool_submit, ::vq_thread_pool_submit) \
  X(189, vq_thread_current, ::vq_thread_current) \
  X(190, vq_thread_key_set, ::vq_thread_key_set) \
  X(191, vq_thread_key_get, ::vq_thread_key_get) \
  X(192, vq_thread_pool_create, ::vq_thread_pool_create) \
  X(193, vq_uniq_remove, ::vq_uniq_remove) \
  X(194, vq_uniq_digest, ::vq_uniq_digest) \


// Same row format as VQ_PUBLIC_TABLE, with rows starting at position 2. The last row of each list
// ends in a backslash, so the blank line after it is what ends the macro; without that line the
// next source line would be pulled into the list. Both lists are expanded twice, once to check the
// positions and once to generate the accessors, so a row changed here changes both.
#define VQ_PRIVATE_TABLE(X) \
  X(2, vq_mp_add, ::vq_mp_add) \
  X(3, vq_mp_cmp, ::vq_mp_cmp) \
  X(4, vq_mp_cmp_digit, ::vq_mp_cmp_digit) \
  X(5, vq_mp_copy, ::vq_mp_copy) \
  X(6, vq_mp_div, ::vq_mp_div) \
  X(7, vq_mp_div_digit, ::vq_mp_div_digit) \
  X(8, vq_mp_mod, ::vq_mp_mod) \
  X(9, vq_mp_mod_digit, ::vq_mp_mod_digit) \
  X(10, vq_mp_bits, ::vq_mp_bits) \
  X(11, vq_mp_mul, ::vq_mp_mul) \
  X(12, vq_mp_mul_digit, ::vq_mp_mul_digit) \
  X(13, vq_mp_mod_exp, ::vq_mp_mod_exp) \
  X(14, vq_mp_shl, ::vq_mp_shl) \
  X(15, vq_mp_shr, ::vq_mp_shr) \
  X(16, vq_mp_sub, ::vq_mp_sub) \
  X(17, vq_mp_zero, ::vq_mp_zero) \
  X(18, vq_matrix_add_scaled, ::vq_matrix_add_scaled) \
  X(19, vq_matrix_add_diagonal, ::vq_matrix_add_diagonal) \
  X(20, vq_matrix_copy, ::vq_matrix_copy) \
  X(21, vq_matrix_identity, ::vq_matrix_identity) \
  X(22, vq_matrix_is_identity, ::vq_matrix_is_identity) \
  X(23, vq_matrix_lu_decompose, ::vq_matrix_lu_decompose) \
  X(24, vq_matrix_from_float, ::vq_matrix_from_float) \
  X(25, vq_matrix_from_resized, ::vq_matrix_from_resized) \
  X(26, vq_matrix_mul, ::vq_matrix_mul) \
  X(27, vq_matrix_mul_vec, ::vq_matrix_mul_vec) \
  X(28, vq_matrix_invert, ::vq_matrix_invert) \
  X(29, vq_matrix_lu_solve, ::vq_matrix_lu_solve) \
  X(30, vq_matrix_to_float, ::vq_matrix_to_float) \
  X(31, vq_matrix_copy_resized, ::vq_matrix_copy_resized) \
  X(32, vq_matrix_invert_transpose, ::vq_matrix_invert_transpose) \
  X(33, vq_matrix_transpose, ::vq_matrix_transpose) \
  X(34, vq_matrix_print, ::vq_matrix_print) \
  X(35, vq_hermite_segment, ::vq_hermite_segment) \

// Private positions 0 and 1 stay empty.
inline constexpr std::size_t kVqPrivateFirstEntry = 2;

namespace vq_table_layout {
// Keeps the first column of a row and drops the other two. The comma after position turns the
// expanded rows into an initializer list, and the comma left after the last row is allowed there.
#define VQ_TABLE_POSITION(position, accessor, function) position,
// Expands to {0, 1, 2, ..., 194,}. The array length is left to the initializer on purpose: it then
// equals the number of rows really listed, which is what the size check below compares with
// kVqPublicCount. Writing the count between the brackets would make that check compare the
// constant with itself.
inline constexpr std::size_t kPublicPositions[] = {VQ_PUBLIC_TABLE(VQ_TABLE_POSITION)};
// Expands to {2, 3, ..., 35,}, which is 34 elements. Element i holds position i + 2, so an index
// into this array is not an index into vq_private.
inline constexpr std::size_t kPrivatePositions[] = {VQ_PRIVATE_TABLE(VQ_TABLE_POSITION)};
#undef VQ_TABLE_POSITION

// Every position listed once, in order, with no gap.
template <std::size_t N>
constexpr bool positions_in_order(const std::size_t (&positions)[N], std::size_t first) {
  // Each row must hold exactly its index plus first, so one pass finds gaps, repeats and swapped
  // rows alike. With first = 0, listing 7 twice puts 7 at index 8, where 8 is expected, and the
  // result is false. With first = 2, index 0 must hold 2 and index 33 must hold 35.
  for (std::size_t i = 0; i < N; ++i)
    if (positions[i] != first + i) return false;
  // True says only that the N listed rows are consecutive from first. A list cut short at its end
  // also gets here, so the length has to be checked separately.
  return true;
}
// Catches what the order check cannot: if the last row were dropped, 0 to 193 would still be in
// order, but the size would be 194 instead of 195.
static_assert(std::size(kPublicPositions) == kVqPublicCount);
// Together with the size check this proves that the positions are exactly 0 to 194, so the index
// used by every public accessor lies inside vq_public. Only the numbers are compared: two rows
// that exchanged their functions but kept their positions would still pass, so a function must be
// matched to its position by hand.
static_assert(positions_in_order(kPublicPositions, 0));
// The unlisted leading positions have to be added before comparing: 2 + 34 = 36. Comparing the
// list size alone with the count would fail.
static_assert(kVqPrivateFirstEntry + std::size(kPrivatePositions) == kVqPrivateCount);
// The expected numbering starts at 2 rather than 0, so the last row must be 2 + 33 = 35, the last
// valid index of vq_private.
static_assert(positions_in_order(kPrivatePositions, kVqPrivateFirstEntry));
}  // namespace vq_table_layout

// vq_public_fn::vq_time_add() is the function at that name's position, typed.
namespace vq_public_fn {
// The stored pointer is cast back to the type taken from the function's own declaration, so a
// changed signature reaches callers without an edit here. Taking decltype of the address requires
// a name with a single overload; a static member such as zi_material::create_with_shader works
// because its address is an ordinary function pointer. The leading :: in the function column
// matters, since inside this namespace the bare name would find the accessor itself. The cast is
// not allowed in a constant expression, so the accessor cannot be used in one.
#define VQ_TABLE_ACCESSOR(position, accessor, function) \
  inline decltype(&function) accessor() noexcept { return reinterpret_cast<decltype(&function)>(vq_public[position]); }
// Row 1 becomes an inline function vq_time_add() that returns vq_public[1] with the type of
// ::vq_time_add. Calling the accessor only fetches the pointer; a second pair of parentheses, with
// the arguments, calls the service. Accessor names must be unique within the namespace, which is
// why the two rows sharing vq_null_entry carry their position in the name. Being inline lets many
// source files include these definitions.
VQ_PUBLIC_TABLE(VQ_TABLE_ACCESSOR)
#undef VQ_TABLE_ACCESSOR
}  // namespace vq_public_fn

namespace vq_private_fn {
// Differs from the public macro only in the array it reads. The #undef after the public expansion
// is required, because redefining a macro with a different body is an error.
#define VQ_TABLE_ACCESSOR(position, accessor, function) \
  inline decltype(&function) accessor() noexcept { return reinterpret_cast<decltype(&function)>(vq_private[position]); }
// Generates accessors for positions 2 to 35 only; none exists for the two leading positions. The
// separate namespace keeps the tables apart at the call site, so vq_private_fn::vq_matrix_mul()
// can only read position 26 of vq_private.
VQ_PRIVATE_TABLE(VQ_TABLE_ACCESSOR)
#undef VQ_TABLE_ACCESSOR
}  // namespace vq_private_fn
