/*
 * Checks that the exported arrays vq_public and vq_private hold the right function at each fixed
 * index, and that calls made through those slots match direct calls. kPositions pairs an index
 * with the expected address, and the position test walks it. Later tests either cast a slot to its
 * signature by hand or use the vq_public_fn and vq_private_fn accessors, which return something
 * callable. Callers reach a service by its number, so a change to the table order has to be
 * matched here. The symbol test needs the nm tool and the digest test needs b2sum.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <blake2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gpu_fixtures.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_function_tables.h"

namespace {

namespace pub = vq_public_fn;

// Turns a function of whatever signature into the one pointer type the tables store, so addresses
// can be compared. C++ allows this cast between function pointer types and back, but a call is
// valid only after casting back to the real signature, as the tests below do.
template <typename F>
vq_table_entry entry(F* function) {
  return reinterpret_cast<vq_table_entry>(function);
}

enum table_kind { kPublic, kPrivate };

// One expected slot. The comparison uses table, index and function; name only labels a failure
// message, so a wrong name would not make a test fail.
struct position {
  table_kind table;
  size_t index;
  const char* name;
  vq_table_entry function;
};

// Every position and the exported function it must hold.
const position kPositions[] = {
    {kPublic, 0, "vq_time_abs", entry(&vq_time_abs)},
    {kPublic, 1, "vq_time_add", entry(&vq_time_add)},
    {kPublic, 2, "vq_time_to_frames_ceil", entry(&vq_time_to_frames_ceil)},
    {kPublic, 3, "vq_time_clamp", entry(&vq_time_clamp)},
    {kPublic, 4, "vq_time_compare", entry(&vq_time_compare)},
    {kPublic, 5, "vq_time_div", entry(&vq_time_div)},
    {kPublic, 6, "vq_time_ratio", entry(&vq_time_ratio)},
    {kPublic, 7, "vq_time_to_frames_floor", entry(&vq_time_to_frames_floor)},
    {kPublic, 8, "vq_time_from_nanoseconds", entry(&vq_time_from_nanoseconds)},
    {kPublic, 9, "vq_time_from_frames", entry(&vq_time_from_frames)},
    {kPublic, 10, "vq_time_from_seconds", entry(&vq_time_from_seconds)},
    {kPublic, 11, "vq_time_from_bcd_timecode", entry(&vq_time_from_bcd_timecode)},
    {kPublic, 12, "vq_timecode_parse", entry(&vq_timecode_parse)},
    {kPublic, 13, "vq_time_invalid", entry(&vq_time_invalid)},
    {kPublic, 14, "vq_time_is_not_finite", entry(&vq_time_is_not_finite)},
    {kPublic, 15, "vq_time_is_invalid", entry(&vq_time_is_invalid)},
    {kPublic, 16, "vq_time_max", entry(&vq_time_max)},
    {kPublic, 17, "vq_time_min", entry(&vq_time_min)},
    {kPublic, 18, "vq_time_mul", entry(&vq_time_mul)},
    {kPublic, 19, "vq_time_to_nanoseconds", entry(&vq_time_to_nanoseconds)},
    {kPublic, 20, "vq_time_negate", entry(&vq_time_negate)},
    {kPublic, 21, "vq_time_to_frames", entry(&vq_time_to_frames)},
    {kPublic, 22, "vq_time_to_seconds", entry(&vq_time_to_seconds)},
    {kPublic, 23, "vq_time_to_bcd_timecode", entry(&vq_time_to_bcd_timecode)},
    {kPublic, 24, "vq_time_sub", entry(&vq_time_sub)},
    {kPublic, 25, "vq_time_difference", entry(&vq_time_difference)},
    {kPublic, 26, "vq_timecode_format", entry(&vq_timecode_format)},
    {kPublic, 27, "vq_time_zero", entry(&vq_time_zero)},
    {kPublic, 28, "vq_timescale_abs", entry(&vq_timescale_abs)},
    {kPublic, 29, "vq_timescale_add", entry(&vq_timescale_add)},
    {kPublic, 30, "vq_timescale_clamp", entry(&vq_timescale_clamp)},
    {kPublic, 31, "vq_timescale_compare", entry(&vq_timescale_compare)},
    {kPublic, 32, "vq_timescale_div", entry(&vq_timescale_div)},
    {kPublic, 33, "vq_timescale_from_double", entry(&vq_timescale_from_double)},
    {kPublic, 34, "vq_timescale_invalid", entry(&vq_timescale_invalid)},
    {kPublic, 35, "vq_timescale_is_valid", entry(&vq_timescale_is_valid)},
    {kPublic, 36, "vq_timescale_max", entry(&vq_timescale_max)},
    {kPublic, 37, "vq_timescale_min", entry(&vq_timescale_min)},
    {kPublic, 38, "vq_timescale_mul", entry(&vq_timescale_mul)},
    {kPublic, 39, "vq_timescale_negate", entry(&vq_timescale_negate)},
    {kPublic, 40, "vq_timescale_normalize", entry(&vq_timescale_normalize)},
    {kPublic, 41, "vq_timescale_sub", entry(&vq_timescale_sub)},
    {kPublic, 42, "vq_timescale_one", entry(&vq_timescale_one)},
    {kPublic, 43, "vq_timescale_to_double", entry(&vq_timescale_to_double)},
    {kPublic, 44, "vq_timescale_zero", entry(&vq_timescale_zero)},
    {kPublic, 45, "vq_duration_minus", entry(&vq_duration_minus)},
    {kPublic, 46, "vq_duration_add", entry(&vq_duration_add)},
    {kPublic, 47, "vq_duration_sum", entry(&vq_duration_sum)},
    {kPublic, 48, "vq_duration_clamp", entry(&vq_duration_clamp)},
    {kPublic, 49, "vq_duration_compare", entry(&vq_duration_compare)},
    {kPublic, 50, "vq_duration_div", entry(&vq_duration_div)},
    {kPublic, 51, "vq_duration_ratio", entry(&vq_duration_ratio)},
    {kPublic, 52, "vq_duration_from_nanoseconds", entry(&vq_duration_from_nanoseconds)},
    {kPublic, 53, "vq_duration_from_seconds", entry(&vq_duration_from_seconds)},
    {kPublic, 54, "vq_duration_invalid", entry(&vq_duration_invalid)},
    {kPublic, 55, "vq_duration_is_finite", entry(&vq_duration_is_finite)},
    {kPublic, 56, "vq_duration_is_valid", entry(&vq_duration_is_valid)},
    {kPublic, 57, "vq_duration_max", entry(&vq_duration_max)},
    {kPublic, 58, "vq_duration_min", entry(&vq_duration_min)},
    {kPublic, 59, "vq_duration_mul", entry(&vq_duration_mul)},
    {kPublic, 60, "vq_duration_to_nanoseconds", entry(&vq_duration_to_nanoseconds)},
    {kPublic, 61, "vq_duration_negate", entry(&vq_duration_negate)},
    {kPublic, 62, "vq_duration_to_seconds", entry(&vq_duration_to_seconds)},
    {kPublic, 63, "vq_duration_sub", entry(&vq_duration_sub)},
    {kPublic, 64, "vq_duration_difference", entry(&vq_duration_difference)},
    {kPublic, 65, "vq_duration_zero", entry(&vq_duration_zero)},
    {kPublic, 66, "vq_pixbuf_copy", entry(&vq_pixbuf_copy)},
    {kPublic, 67, "vq_cie_cmf_dump", entry(&vq_cie_cmf_dump)},
    {kPublic, 68, "vq_blackbody_xyz", entry(&vq_blackbody_xyz)},
    {kPublic, 69, "vq_blackbody_uv", entry(&vq_blackbody_uv)},
    {kPublic, 70, "vq_blackbody_uv_normal", entry(&vq_blackbody_uv_normal)},
    {kPublic, 71, "vq_xyz_to_xyY", entry(&vq_xyz_to_xyY)},
    {kPublic, 72, "vq_xyY_to_xyz", entry(&vq_xyY_to_xyz)},
    {kPublic, 73, "vq_data_create", entry(&vq_data_create)},
    {kPublic, 74, "vq_data_range", entry(&vq_data_range)},
    {kPublic, 75, "vq_file_data", entry(&vq_file_data)},
    {kPublic, 76, "vq_mutable_data_create", entry(&vq_mutable_data_create)},
    {kPublic, 77, "vq_report_error", entry(&vq_report_error)},
    {kPublic, 78, "vq_report_message", entry(&vq_report_message)},
    {kPublic, 79, "vq_report_fatal", entry(&vq_report_fatal)},
    {kPublic, 80, "vq_report_warning", entry(&vq_report_warning)},
    {kPublic, 81, "vq_device_list", entry(&vq_device_list)},
    {kPublic, 82, "vq_device_gpu_key", entry(&vq_device_gpu_key)},
    {kPublic, 83, "vq_device_mask_key", entry(&vq_device_mask_key)},
    {kPublic, 84, "vq_device_number_key", entry(&vq_device_number_key)},
    {kPublic, 85, "vq_device_opencl_id_key", entry(&vq_device_opencl_id_key)},
    {kPublic, 86, "vq_device_opencl_name_key", entry(&vq_device_opencl_name_key)},
    {kPublic, 87, "vq_device_opencl_vendor_key", entry(&vq_device_opencl_vendor_key)},
    {kPublic, 88, "vq_device_opengl_id_key", entry(&vq_device_opengl_id_key)},
    {kPublic, 89, "vq_device_opengl_name_key", entry(&vq_device_opengl_name_key)},
    {kPublic, 90, "vq_device_opengl_vendor_key", entry(&vq_device_opengl_vendor_key)},
    {kPublic, 91, "vq_device_port", entry(&vq_device_port)},
    {kPublic, 92, "vq_blake2b", entry(&vq_blake2b)},
    {kPublic, 93, "vq_blake2b_final", entry(&vq_blake2b_final)},
    {kPublic, 94, "vq_blake2b_init", entry(&vq_blake2b_init)},
    {kPublic, 95, "vq_blake2b_update", entry(&vq_blake2b_update)},
    {kPublic, 96, "vq_md5", entry(&vq_md5)},
    {kPublic, 97, "vq_md5_final", entry(&vq_md5_final)},
    {kPublic, 98, "vq_md5_init", entry(&vq_md5_init)},
    {kPublic, 99, "vq_md5_string", entry(&vq_md5_string)},
    {kPublic, 100, "vq_md5_update", entry(&vq_md5_update)},
    {kPublic, 101, "vq_dispatch_create", entry(&vq_dispatch_create)},
    {kPublic, 102, "vq_dispatch_default", entry(&vq_dispatch_default)},
    {kPublic, 103, "vq_event_create", entry(&vq_event_create)},
    {kPublic, 104, "vq_null_entry", entry(&vq_null_entry)},
    {kPublic, 105, "vq_pixel_format", entry(&vq_pixel_format)},
    {kPublic, 106, "vq_glcontext_create", entry(&vq_glcontext_create)},
    {kPublic, 107, "vq_icc_profile_builtin", entry(&vq_icc_profile_builtin)},
    {kPublic, 108, "vq_icc_profile_from_data", entry(&vq_icc_profile_from_data)},
    {kPublic, 109, "vq_icc_profile_create_rgb", entry(&vq_icc_profile_create_rgb)},
    {kPublic, 110, "vq_icc_profile_from_tags", entry(&vq_icc_profile_from_tags)},
    {kPublic, 111, "vq_icc_profile_from_file", entry(&vq_icc_profile_from_file)},
    {kPublic, 112, "vq_icc_profile_named", entry(&vq_icc_profile_named)},
    {kPublic, 113, "vq_icc_profile_write_file", entry(&vq_icc_profile_write_file)},
    {kPublic, 114, "vq_icc_tag_create", entry(&vq_icc_tag_create)},
    {kPublic, 115, "vq_icc_type_create", entry(&vq_icc_type_create)},
    {kPublic, 116, "vq_icc_lutAB_create", entry(&vq_icc_lutAB_create)},
    {kPublic, 117, "vq_icc_lutBA_create", entry(&vq_icc_lutBA_create)},
    {kPublic, 118, "vq_image_from_pbo", entry(&vq_image_from_pbo)},
    {kPublic, 119, "vq_image_transform_color", entry(&vq_image_transform_color)},
    {kPublic, 120, "vq_image_blend", entry(&vq_image_blend)},
    {kPublic, 121, "vq_image_color_matrix", entry(&vq_image_color_matrix)},
    {kPublic, 122, "vq_image_crop", entry(&vq_image_crop)},
    {kPublic, 123, "vq_image_crop_info", entry(&vq_image_crop_info)},
    {kPublic, 124, "vq_image_xform", entry(&vq_image_xform)},
    {kPublic, 125, "vq_image_from_scene", entry(&vq_image_from_scene)},
    {kPublic, 126, "vq_image_from_text", entry(&vq_image_from_text)},
    {kPublic, 127, "vq_image_empty", entry(&vq_image_empty)},
    {kPublic, 128, "vq_image_from_media", entry(&vq_image_from_media)},
    {kPublic, 129, "vq_image_pixel_size", entry(&vq_image_pixel_size)},
    {kPublic, 130, "vq_image_to_pbo", entry(&vq_image_to_pbo)},
    {kPublic, 131, "vq_image_to_host_image", entry(&vq_image_to_host_image)},
    {kPublic, 132, "vq_media_info_create", entry(&vq_media_info_create)},
    {kPublic, 133, "vq_media_path_create", entry(&vq_media_path_create)},
    {kPublic, 134, "vq_media_types_default", entry(&vq_media_types_default)},
    {kPublic, 135, "MediaPathKey", entry(&MediaPathKey)},
    {kPublic, 136, "MediaTimeKey", entry(&MediaTimeKey)},
    {kPublic, 137, "MediaTimeRangeKey", entry(&MediaTimeRangeKey)},
    {kPublic, 138, "MediaTypesKey", entry(&MediaTypesKey)},
    {kPublic, 139, "MediaTypeAudio", entry(&MediaTypeAudio)},
    {kPublic, 140, "MediaTypeText", entry(&MediaTypeText)},
    {kPublic, 141, "MediaTypeVideo", entry(&MediaTypeVideo)},
    {kPublic, 142, "MediaErrorKey", entry(&MediaErrorKey)},
    {kPublic, 143, "MediaWarningsKey", entry(&MediaWarningsKey)},
    {kPublic, 144, "MediaVideoBitsPerComponentKey", entry(&MediaVideoBitsPerComponentKey)},
    {kPublic, 145, "MediaVideoBoundsKey", entry(&MediaVideoBoundsKey)},
    {kPublic, 146, "MediaVideoCodecKey", entry(&MediaVideoCodecKey)},
    {kPublic, 147, "MediaVideoComponentsKey", entry(&MediaVideoComponentsKey)},
    {kPublic, 148, "MediaVideoDimensionsKey", entry(&MediaVideoDimensionsKey)},
    {kPublic, 149, "MediaVideoFloatingPointKey", entry(&MediaVideoFloatingPointKey)},
    {kPublic, 150, "MediaVideoOrientationKey", entry(&MediaVideoOrientationKey)},
    {kPublic, 151, "MediaVideoOriginKey", entry(&MediaVideoOriginKey)},
    {kPublic, 152, "MediaVideoPreciseKey", entry(&MediaVideoPreciseKey)},
    {kPublic, 153, "MediaVideoProfileKey", entry(&MediaVideoProfileKey)},
    {kPublic, 154, "MediaVideoSurfaceBackedKey", entry(&MediaVideoSurfaceBackedKey)},
    {kPublic, 155, "MediaVideoTimeScaleKey", entry(&MediaVideoTimeScaleKey)},
    {kPublic, 156, "MediaAudioBitsPerComponentKey", entry(&MediaAudioBitsPerComponentKey)},
    {kPublic, 157, "MediaAudioCodecKey", entry(&MediaAudioCodecKey)},
    {kPublic, 158, "MediaAudioComponentsKey", entry(&MediaAudioComponentsKey)},
    {kPublic, 159, "MediaAudioFloatingPointKey", entry(&MediaAudioFloatingPointKey)},
    {kPublic, 160, "MediaAudioTimeScaleKey", entry(&MediaAudioTimeScaleKey)},
    {kPublic, 161, "MediaSchedulerKey", entry(&MediaSchedulerKey)},
    {kPublic, 162, "MediaSchedulerTimeKey", entry(&MediaSchedulerTimeKey)},
    {kPublic, 163, "MediaTimecodeStartKey", entry(&MediaTimecodeStartKey)},
    {kPublic, 164, "MediaVideoBufferFormatKey", entry(&MediaVideoBufferFormatKey)},
    {kPublic, 165, "vq_pbo_cast", entry(&vq_pbo_cast)},
    {kPublic, 166, "vq_media_open", entry(&vq_media_open)},
    {kPublic, 167, "vq_pbo_load_frame", entry(&vq_pbo_load_frame)},
    {kPublic, 168, "vq_pbo_region", entry(&vq_pbo_region)},
    {kPublic, 169, "vq_port_create", entry(&vq_port_create)},
    {kPublic, 170, "vq_port_current", entry(&vq_port_current)},
    {kPublic, 171, "vq_recti_make", entry(&vq_recti_make)},
    {kPublic, 172, "vq_recti_union", entry(&vq_recti_union)},
    {kPublic, 173, "vq_rectf_make", entry(&vq_rectf_make)},
    {kPublic, 174, "vq_rectf_union", entry(&vq_rectf_union)},
    {kPublic, 175, "vq_rectd_make", entry(&vq_rectd_make)},
    {kPublic, 176, "vq_rectd_union", entry(&vq_rectd_union)},
    {kPublic, 177, "vq_camera_create", entry(&vq_camera_create)},
    {kPublic, 178, "vq_drawable_create", entry(&vq_drawable_create)},
    {kPublic, 179, "vq_drawable_xform_create", entry(&vq_drawable_xform_create)},
    {kPublic, 180, "zi_material::create_with_shader", entry(&zi_material::create_with_shader)},
    {kPublic, 181, "vq_null_entry", entry(&vq_null_entry)},
    {kPublic, 182, "vq_model_create", entry(&vq_model_create)},
    {kPublic, 183, "vq_sampler_create", entry(&vq_sampler_create)},
    {kPublic, 184, "vq_texture_create", entry(&vq_texture_create)},
    {kPublic, 185, "vq_texture_cache", entry(&vq_texture_cache)},
    {kPublic, 186, "vq_text_buffer_create", entry(&vq_text_buffer_create)},
    {kPublic, 187, "vq_semaphore_create", entry(&vq_semaphore_create)},
    {kPublic, 188, "vq_thread_pool_submit", entry(&vq_thread_pool_submit)},
    {kPublic, 189, "vq_thread_current", entry(&vq_thread_current)},
    {kPublic, 190, "vq_thread_key_set", entry(&vq_thread_key_set)},
    {kPublic, 191, "vq_thread_key_get", entry(&vq_thread_key_get)},
    {kPublic, 192, "vq_thread_pool_create", entry(&vq_thread_pool_create)},
    {kPublic, 193, "vq_uniq_remove", entry(&vq_uniq_remove)},
    {kPublic, 194, "vq_uniq_digest", entry(&vq_uniq_digest)},
    {kPrivate, 2, "vq_mp_add", entry(&vq_mp_add)},
    {kPrivate, 3, "vq_mp_cmp", entry(&vq_mp_cmp)},
    {kPrivate, 4, "vq_mp_cmp_digit", entry(&vq_mp_cmp_digit)},
    {kPrivate, 5, "vq_mp_copy", entry(&vq_mp_copy)},
    {kPrivate, 6, "vq_mp_div", entry(&vq_mp_div)},
    {kPrivate, 7, "vq_mp_div_digit", entry(&vq_mp_div_digit)},
    {kPrivate, 8, "vq_mp_mod", entry(&vq_mp_mod)},
    {kPrivate, 9, "vq_mp_mod_digit", entry(&vq_mp_mod_digit)},
    {kPrivate, 10, "vq_mp_bits", entry(&vq_mp_bits)},
    {kPrivate, 11, "vq_mp_mul", entry(&vq_mp_mul)},
    {kPrivate, 12, "vq_mp_mul_digit", entry(&vq_mp_mul_digit)},
    {kPrivate, 13, "vq_mp_mod_exp", entry(&vq_mp_mod_exp)},
    {kPrivate, 14, "vq_mp_shl", entry(&vq_mp_shl)},
    {kPrivate, 15, "vq_mp_shr", entry(&vq_mp_shr)},
    {kPrivate, 16, "vq_mp_sub", entry(&vq_mp_sub)},
    {kPrivate, 17, "vq_mp_zero", entry(&vq_mp_zero)},
    {kPrivate, 18, "vq_matrix_add_scaled", entry(&vq_matrix_add_scaled)},
    {kPrivate, 19, "vq_matrix_add_diagonal", entry(&vq_matrix_add_diagonal)},
    {kPrivate, 20, "vq_matrix_copy", entry(&vq_matrix_copy)},
    {kPrivate, 21, "vq_matrix_identity", entry(&vq_matrix_identity)},
    {kPrivate, 22, "vq_matrix_is_identity", entry(&vq_matrix_is_identity)},
    {kPrivate, 23, "vq_matrix_lu_decompose", entry(&vq_matrix_lu_decompose)},
    {kPrivate, 24, "vq_matrix_from_float", entry(&vq_matrix_from_float)},
    {kPrivate, 25, "vq_matrix_from_resized", entry(&vq_matrix_from_resized)},
    {kPrivate, 26, "vq_matrix_mul", entry(&vq_matrix_mul)},
    {kPrivate, 27, "vq_matrix_mul_vec", entry(&vq_matrix_mul_vec)},
    {kPrivate, 28, "vq_matrix_invert", entry(&vq_matrix_invert)},
    {kPrivate, 29, "vq_matrix_lu_solve", entry(&vq_matrix_lu_solve)},
    {kPrivate, 30, "vq_matrix_to_float", entry(&vq_matrix_to_float)},
    {kPrivate, 31, "vq_matrix_copy_resized", entry(&vq_matrix_copy_resized)},
    {kPrivate, 32, "vq_matrix_invert_transpose", entry(&vq_matrix_invert_transpose)},
    {kPrivate, 33, "vq_matrix_transpose", entry(&vq_matrix_transpose)},
    {kPrivate, 34, "vq_matrix_print", entry(&vq_matrix_print)},
    {kPrivate, 35, "vq_hermite_segment", entry(&vq_hermite_segment)},
};

// Lowercase, two digits a byte and no separators, the same form b2sum prints, so that the two
// strings can be compared directly.
std::string hex(const uint8_t* bytes, size_t n) {
  std::string s;
  // Two digits plus the terminating zero that snprintf writes.
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  return s;
}

// Runs a shell command and returns what it wrote to standard output. A pipe that cannot be opened
// gives an empty string, and the exit status is not looked at, so a failed command shows up as
// text that does not match in the caller.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  // fgets returns at most 511 characters at a time. A longer line arrives in several pieces, which
  // the appending joins again.
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  pclose(pipe);
  return out;
}

TEST(FunctionTables, AreExportedDataSymbols) {
  // A lookup by name succeeds only if the symbol is in the dynamic symbol table. The address must
  // also be that of the array this test was linked against, or there would be two copies of the
  // table.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "vq_public"), static_cast<const void*>(vq_public));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "vq_private"), static_cast<const void*>(vq_private));
  // dladdr reports which loaded binary contains the array, so the nm check below examines the
  // right file whether the table lives in a shared library or in the test program. It returns 0 on
  // failure, unlike most C calls.
  Dl_info info{};
  ASSERT_NE(dladdr(static_cast<const void*>(vq_public), &info), 0);
  // The quotes keep a path with spaces in one piece for the shell.
  const std::string symbols = run(std::string("nm -D --defined-only '") + info.dli_fname + "'");
  // D marks a global symbol in the initialised data section; a function would be listed as T and
  // read-only data as R. The leading space and the closing newline make the match cover the whole
  // name, so a longer name with the same beginning does not count.
  EXPECT_NE(symbols.find(" D vq_public\n"), std::string::npos) << info.dli_fname;
  EXPECT_NE(symbols.find(" D vq_private\n"), std::string::npos) << info.dli_fname;
}

TEST(FunctionTables, EveryPositionHoldsItsFunction) {
  // Indexes 0 to 194 make 195 entries, and 0 to 35 make 36. An added entry changes these sizes,
  // the counters below and kPositions together.
  EXPECT_EQ(sizeof vq_public / sizeof vq_public[0], 195u);
  EXPECT_EQ(sizeof vq_private / sizeof vq_private[0], 36u);
  // The first two private slots are empty, which is why the private rows of kPositions begin at
  // index 2.
  EXPECT_EQ(vq_private[0], nullptr);
  EXPECT_EQ(vq_private[1], nullptr);
  // One counter for each slot. They check kPositions itself: a forgotten row would leave a slot
  // untested, and a repeated index would hide a gap elsewhere.
  std::vector<int> seen_public(195), seen_private(36);
  for (const position& p : kPositions) {
    const vq_table_entry* table = p.table == kPublic ? vq_public : vq_private;
    EXPECT_EQ(table[p.index], p.function) << (p.table == kPublic ? "public " : "private ") << p.index << " "
                                          << p.name;
    // The conditional yields a reference to one of the two vectors, so the increment changes the
    // real counter and not a copy.
    ++(p.table == kPublic ? seen_public : seen_private)[p.index];
  }
  // Exactly one row for each slot: 0 means a missing row, 2 means a repeated one.
  for (size_t i = 0; i < 195; ++i) EXPECT_EQ(seen_public[i], 1) << i;
  // Starts at 2 because slots 0 and 1 are null and have no row.
  for (size_t i = 2; i < 36; ++i) EXPECT_EQ(seen_private[i], 1) << i;
  // The positions callers know by heart.
  EXPECT_EQ(vq_public[21], entry(&vq_time_to_frames));
  EXPECT_EQ(vq_public[169], entry(&vq_port_create));
  EXPECT_EQ(vq_public[194], entry(&vq_uniq_digest));
  EXPECT_EQ(vq_private[35], entry(&vq_hermite_segment));
}

// Positions holding one service under several names answer alike.
TEST(FunctionTables, DuplicatePositionsGiveEqualResults) {
  using unary = double (*)(double);
  using binary = double (*)(double, double);
  // NaN takes part in the inputs because it is also what the invalid value functions return, as
  // checked further down.
  const double nan = std::nan("");
  const struct {
    // Slot numbers whose functions must agree, with the inputs to try on them. The first slot of a
    // group supplies the reference result for the others.
    std::vector<size_t> group;
    std::vector<double> a;
  } unary_groups[] = {
      {{0, 28}, {-2.5, 3, nan}},
      {{10, 22, 33, 43, 53, 62}, {-2.5, 0, nan}},
      {{20, 39, 45, 61}, {-2.5, 1.25, 0, nan}},
  };
  for (const auto& g : unary_groups)
    for (double a : g.a) {
      // The slot is cast back to the signature of the function it holds. Only slots that take one
      // double and return a double may be listed in these groups, since a call through another
      // type is undefined behaviour.
      const double first = reinterpret_cast<unary>(vq_public[g.group[0]])(a);
      for (size_t i : g.group) {
        const double got = reinterpret_cast<unary>(vq_public[i])(a);
        // NaN is not equal to itself, so two NaN results need the second test. The sign of a zero
        // is not compared, because 0.0 == -0.0 is true; negating 0 therefore passes with either
        // sign.
        EXPECT_TRUE(got == first || (std::isnan(got) && std::isnan(first))) << i << " " << a;
      }
    }
  // In order: addition, division, maximum, minimum, multiplication and subtraction, as the rows of
  // kPositions show. The time, timescale and duration versions are grouped together.
  const std::vector<size_t> binary_groups[] = {
      {1, 29, 46, 47}, {5, 6, 32, 50, 51}, {16, 36, 57}, {17, 37, 58}, {18, 38, 59}, {24, 25, 41, 63, 64}};
  // The pair (1, 0) makes the division group agree on a zero divisor. NaN appears once on each
  // side because a maximum or minimum built on a comparison can give a different answer when its
  // arguments change places.
  const std::pair<double, double> pairs[] = {{7.5, 2.5}, {-3, 4}, {1, 0}, {nan, 2}, {2, nan}};
  for (const auto& g : binary_groups)
    for (auto [a, b] : pairs) {
      // Both arguments go in the same order to every slot of the group, which matters for division
      // and subtraction.
      const double first = reinterpret_cast<binary>(vq_public[g[0]])(a, b);
      for (size_t i : g) {
        const double got = reinterpret_cast<binary>(vq_public[i])(a, b);
        EXPECT_TRUE(got == first || (std::isnan(got) && std::isnan(first))) << i << " " << a << " " << b;
      }
    }
  // The quotient entries and the negation.
  for (size_t i : {5, 6, 32, 50, 51}) EXPECT_EQ(reinterpret_cast<binary>(vq_public[i])(7.5, 2.5), 3.0) << i;
  // Despite its name, vq_duration_minus takes a single argument and changes its sign. It therefore
  // belongs with the negate slots, not with the subtractions.
  EXPECT_EQ(vq_public_fn::vq_duration_minus()(1.5), vq_public_fn::vq_duration_negate()(1.5));
  EXPECT_EQ(vq_public_fn::vq_duration_minus()(1.5), -1.5);

  // The compare functions return an int, so they need their own cast. The result is negative one
  // when the first argument is smaller, here 1 against 2.
  for (size_t i : {4, 31, 49}) EXPECT_EQ(reinterpret_cast<int (*)(double, double)>(vq_public[i])(1, 2), -1) << i;
  // The arguments are value, lower limit and upper limit: 5 held within 0 to 2 becomes 2.
  for (size_t i : {3, 30, 48})
    EXPECT_EQ(reinterpret_cast<double (*)(double, double, double)>(vq_public[i])(5, 0, 2), 2.0) << i;
  // The invalid time, timescale and duration are all NaN, so they have to be tested with isnan; an
  // equality check would fail even on the right value.
  for (size_t i : {13, 34, 54}) EXPECT_TRUE(std::isnan(reinterpret_cast<double (*)()>(vq_public[i])())) << i;
  for (size_t i : {27, 44, 65}) EXPECT_EQ(reinterpret_cast<double (*)()>(vq_public[i])(), 0.0) << i;
  // Times are doubles counted in seconds: 1500000000 ns becomes 1.5. The next line makes the trip
  // in the other direction, and since 1.5 is exact in binary, both can be compared without a
  // tolerance.
  for (size_t i : {8, 52}) EXPECT_EQ(reinterpret_cast<double (*)(int64_t)>(vq_public[i])(1500000000), 1.5) << i;
  for (size_t i : {19, 60}) EXPECT_EQ(reinterpret_cast<int64_t (*)(double)>(vq_public[i])(1.5), 1500000000) << i;
  // These two answer with an int used as a truth value: an ordinary number such as 24 is valid,
  // NaN is not.
  for (size_t i : {35, 56}) {
    EXPECT_TRUE(reinterpret_cast<int (*)(double)>(vq_public[i])(24)) << i;
    EXPECT_FALSE(reinterpret_cast<int (*)(double)>(vq_public[i])(nan)) << i;
  }
}

// One service of each family, called through its position as the timeline
// engine and the program will, against the direct call.
TEST(FunctionTables, CallsBehaveLikeDirectCalls) {
  // The first pair of parentheses fetches the function from the table, the second calls it. All
  // three numbers are sums of powers of two, so exact equality holds.
  EXPECT_EQ(pub::vq_time_add()(1.25, 0.5), 1.75);
  EXPECT_EQ(pub::vq_time_to_frames()(2.0, 24.0), vq_time_to_frames(2.0, 24.0));

  // Both structs start zeroed and are compared byte by byte, so the two calls must give identical
  // bits and not merely close values.
  vq_xyz via{}, direct{};
  pub::vq_blackbody_xyz()(&via, 6504);
  vq_blackbody_xyz(&direct, 6504);
  EXPECT_EQ(std::memcmp(&via, &direct, sizeof via), 0);

  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  vq_sptr<zi_data> data = pub::vq_data_create()(bytes, sizeof bytes, nullptr);
  ASSERT_TRUE(data);
  // Offset 1 and length 3 select the bytes 2, 3 and 4 out of the five.
  vq_sptr<zi_data> range = pub::vq_data_range()(data, 1, 3);
  ASSERT_TRUE(range);
  EXPECT_EQ(std::vector<uint8_t>(range->_bytes(), range->_bytes() + range->_length()),
            (std::vector<uint8_t>{2, 3, 4}));

  EXPECT_EQ(std::string(pub::vq_device_gpu_key()()->_characters()), "gpu");
  // Compares the objects, not the characters: both routes have to hand out the same string.
  EXPECT_EQ(pub::vq_device_gpu_key()().get(), ::vq_device_gpu_key().get());

  const vq_md5_digest m1 = pub::vq_md5()("abc", 3), m2 = ::vq_md5("abc", 3);
  // The well-known MD5 digest of "abc". Checking against it, and not only against the direct call,
  // also catches an error that both routes would share.
  EXPECT_EQ(hex(m1.bytes, 16), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hex(m2.bytes, 16), hex(m1.bytes, 16));

  EXPECT_EQ(pub::vq_dispatch_default()(), ::vq_dispatch_default());
  EXPECT_TRUE(pub::vq_event_create()());
  EXPECT_EQ(pub::vq_pixel_format()(0x11, 1, 0), ::vq_pixel_format(0x11, 1, 0));
  EXPECT_EQ(pub::vq_icc_profile_builtin()(1), ::vq_icc_profile_builtin(1));
  // A number with no built-in profile gives null, not a default profile.
  EXPECT_EQ(pub::vq_icc_profile_builtin()(8), nullptr);

  // Entry 135 twice: one string object.
  const zi_string* path_key = pub::MediaPathKey()().get();
  // The raw pointer is kept after the temporary smart pointer is gone, so this relies on the key
  // string having another owner that keeps it alive.
  EXPECT_EQ(path_key, pub::MediaPathKey()().get());
  EXPECT_EQ(std::string(path_key->_characters()), "MediaPathKey");
  EXPECT_EQ(std::string(pub::MediaVideoBufferFormatKey()()->_characters()), "MediaVideoBufferFormatKey");
  vq_sptr<zi_array> types = pub::vq_media_types_default()();
  ASSERT_TRUE(types);
  EXPECT_EQ(types->_count(), 2u);

  vq_sptr<zi_port> port = pub::vq_port_create()(1, 0, zi_string::create("table port"));
  EXPECT_TRUE(port);
  // Creating a port does not make it current: the port above exists, yet this thread still has
  // none.
  EXPECT_EQ(pub::vq_port_current()(), nullptr);

  vq_rectd a{}, b{}, u{};
  pub::vq_rectd_make()(&a, 0, 0, 2, 2);
  // Position first, then size: this one covers x from 1 to 5 and y from -1 to 0. Together with the
  // square from 0 to 2 the union spans x 0 to 5 and y -1 to 2, so it is 5 wide and 3 high.
  pub::vq_rectd_make()(&b, 1, -1, 4, 1);
  pub::vq_rectd_union()(&u, &a, &b);
  EXPECT_EQ(u.x, 0);
  EXPECT_EQ(u.y, -1);
  EXPECT_EQ(u.width, 5);
  EXPECT_EQ(u.height, 3);

  vq_sptr<zi_sbuf> text = pub::vq_text_buffer_create()();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->_append("ab", 2), 0);

  static vq_thread_key key{};
  int value = 7;
  EXPECT_EQ(pub::vq_thread_key_set()(&key, &value), 0);
  // Compares addresses: the key stores the pointer it was given, not a copy of the integer.
  EXPECT_EQ(pub::vq_thread_key_get()(&key), &value);

  // The digest comes in two halves. Joining them with a bitwise or gives 0 only if both are 0,
  // which is the result for this data object.
  EXPECT_EQ(pub::vq_uniq_digest()(data.get()).first | pub::vq_uniq_digest()(data.get()).second, 0u);
  // The same function fills slots 104 and 181, so the accessors carry the slot number in their
  // names to stay distinct.
  EXPECT_EQ(pub::vq_null_entry_104()(), nullptr);
  EXPECT_EQ(pub::vq_null_entry_181()(), nullptr);

  double m[9], p[9];
  vq_private_fn::vq_matrix_identity()(m, 3);
  EXPECT_TRUE(vq_private_fn::vq_matrix_is_identity()(m, 3));
  m[1] = 2;
  // The output comes first, then the size, then the two factors. With m the identity plus a 2 at
  // index 1, the product at that place is 1 * 2 + 2 * 1 = 4. The result goes to a separate array,
  // so the factors are not overwritten while they are read.
  vq_private_fn::vq_matrix_mul()(p, 3, m, m);
  EXPECT_EQ(p[1], 4);

  // The least significant word comes first. 0xffffffff + 1 leaves 0 in the low word and carries 1
  // into the next, giving 1 + 0 + 1 = 2. The returned value is the carry out of the last word,
  // here 0.
  uint32_t x[2] = {0xffffffffu, 1}, y[2] = {1, 0}, sum[2];
  EXPECT_EQ(vq_private_fn::vq_mp_add()(sum, x, y, 2), 0u);
  EXPECT_EQ(sum[0], 0u);
  EXPECT_EQ(sum[1], 2u);
}

// Writes bytes to a file in the test's temporary folder and returns its path.
std::string write_file(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before the path is returned, so another process can read the full content at once. Binary
  // mode keeps the bytes unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

TEST(FunctionTables, Blake2bMatchesKnownDigests) {
  uint8_t out[64];
  // Both pointers and the null key come first, then the lengths in the same order: 64 bytes out, 3
  // bytes in, no key.
  ASSERT_EQ(pub::vq_blake2b()(out, "abc", nullptr, 64, 3, 0), 0);
  EXPECT_EQ(hex(out, 64),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
            "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");

  // The process id in the file name keeps test runs at the same time from overwriting each other's
  // files; the content size tells the three files of one run apart.
  const std::string pid = std::to_string(getpid());
  std::string big(100000, '\0');
  // i * 31 alone would repeat every 256 bytes. The slowly growing i / 7 breaks that period, so
  // blocks that are swapped or hashed twice change the digest.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 31 + i / 7);
  for (const std::string& content : {std::string(), std::string("abc"), big}) {
    const std::string path = write_file("vq_b2_" + pid + "_" + std::to_string(content.size()), content);
    blake2b_state state;
    // Init, any number of updates, then final, on a fresh state for each content. Pieces of 4099
    // bytes are 32 blocks of 128 and 3 bytes over, so they cross block borders; the large content
    // takes 25 updates, the last with 1624 bytes. The empty content gets no update at all.
    ASSERT_EQ(pub::vq_blake2b_init()(&state), 0);
    // Fed in uneven pieces, as a reader would.
    for (size_t at = 0; at < content.size(); at += 4099)
      ASSERT_EQ(pub::vq_blake2b_update()(&state, content.data() + at, std::min<size_t>(4099, content.size() - at)), 0);
    const vq_blake2b_digest digest = pub::vq_blake2b_final()(&state);
    // The option counts bits: 128 bits are 16 bytes or 32 hex digits, which b2sum prints before
    // the file name. BLAKE2b mixes the output length into its start state, so this is not the
    // beginning of the 64-byte digest, and the length must match the one used by init.
    const std::string expected = run("b2sum -l 128 '" + path + "'").substr(0, 32);
    EXPECT_EQ(hex(digest.bytes, 16), expected) << content.size();
    std::filesystem::remove(path);
  }
  // A null state is reported with -1 and is not dereferenced.
  EXPECT_EQ(pub::vq_blake2b_init()(nullptr), -1);
  EXPECT_EQ(pub::vq_blake2b_update()(nullptr, "a", 1), -1);
}

// Shared by the source buffer, the sampler and the requested output, so that the bytes can be
// compared without a format conversion between them. The test counts four bytes a pixel for it.
const uint64_t kFunctionTablesRGBA8 = vq_pixel_format(0x11, 1, 0);

// The GPU entries on the test machine's renderer: a camera, a sampler, a
// texture, and an image read back through entry 130.
TEST(FunctionTables, GpuEntriesDrawLikeDirectCalls) {
  EXPECT_EQ(pub::vq_camera_create()({0, 0, 2}, {0, 0, 0}, {0, 1, 0}, 60, 10, 10, 0.1, 100),
            ::vq_camera_create({0, 0, 2}, {0, 0, 0}, {0, 1, 0}, 60, 10, 10, 0.1, 100));

  const vq_v2u size{4, 2};
  std::vector<uint8_t> bytes(size.width * size.height * 4);
  // Every fourth byte is 255, full alpha, so multiplying colour by alpha would leave the colours
  // as they are. The other values wrap at 256: n = 24 gives 269, stored as 13.
  for (size_t n = 0; n < bytes.size(); ++n) bytes[n] = (n % 4 == 3) ? 255 : uint8_t(n * 11 + 5);
  // The description points into bytes and does not own them, so the vector has to stay alive and
  // unchanged while the buffer is in use. Rows are 4 * 4 = 16 bytes apart, with no padding.
  const vq_pixbuf b{bytes.data(), uint64_t(size.width) * 4, kFunctionTablesRGBA8, 0, 0, size.width, size.height};
  vq_sptr<zi_image> image = pub::vq_image_from_pbo()(vq_pbo_from_buffer(&b, {}).get());
  ASSERT_TRUE(image);

  vq_sptr<zi_sampler> sampler = pub::vq_sampler_create()(image.get(), {0, 0}, size, kFunctionTablesRGBA8, 0, 0, 0, 0);
  // Asking twice with equal arguments has to give equal samplers, whichever route is taken.
  EXPECT_EQ(sampler, ::vq_sampler_create(image.get(), {0, 0}, size, kFunctionTablesRGBA8, 0, 0, 0, 0));
  vq_sptr<zi_texture> texture = pub::vq_texture_create()(sampler.get(), gpu_fixtures::device().get());
  ASSERT_TRUE(texture);
  vq_sptr<zi_pbo> read_back = texture->_pbo();
  const vq_pixbuf t = read_back->_buffer();
  ASSERT_TRUE(t.data);
  // An exact match over 16 * 2 = 32 bytes: the read-back must have unpadded rows, in the same
  // order as the source.
  EXPECT_EQ(std::vector<uint8_t>(t.data, t.data + t.row_bytes * t.height), bytes);
  EXPECT_EQ(pub::vq_texture_cache()(gpu_fixtures::device().get()), ::vq_texture_cache(gpu_fixtures::device().get()));

  vq_sptr<zi_pbo> out = pub::vq_image_to_pbo()(
      image.get(), size, vq_dict_of({{pub::MediaVideoBufferFormatKey()(), vq_value_of<uint64_t>({kFunctionTablesRGBA8})}}));
  ASSERT_TRUE(out);
  const vq_pixbuf r = out->_buffer();
  ASSERT_TRUE(r.data);
  // Rows are addressed through row_bytes because the output may be padded, while the source is
  // tightly packed. Drawing may round a component, so a difference of 1 is accepted here, unlike
  // in the texture check above.
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t i = 0; i < size.width * 4; ++i)
      EXPECT_NEAR(r.data[y * r.row_bytes + i], bytes[y * size.width * 4 + i], 1) << y << " " << i;
  EXPECT_EQ(pub::vq_image_pixel_size()(image.get()).width, ::vq_image_pixel_size(image.get()).width);
}

}  // namespace
