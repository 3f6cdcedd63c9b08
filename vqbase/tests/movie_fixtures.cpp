/*
 * Makes movies and stills on disk for tests, alters chosen fields inside them, and gives back
 * ffmpeg's frames and packet times to compare with. The movie patches load a whole file into a
 * string, walk its nested atoms from moov down with child(), overwrite bytes in place and write
 * the string back. No patch changes a length, so atom sizes and the offsets stored in the file
 * stay valid. Colour fixtures chain together: the bytes from cmyk_profile() can be embedded by
 * write_cmyk_jpeg(), write_still() or remux_with_icc(). Nothing is kept between calls except the
 * files.
 */
#include "movie_fixtures.h"

#include <OpenImageIO/imageio.h>
#include <lcms2.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace movie_fixtures {

namespace {

// The caller must make sure that four bytes exist at this position. Each byte is widened before
// its shift, so a top byte of 0x80 or more does not overflow a signed int.
uint32_t be32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data()) + at;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void put_be32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (24 - 8 * i));
}

// The first child atom of [begin, end) of that type: its body and end.
bool child(const std::string& s, size_t begin, size_t end, const char* type, size_t* body, size_t* child_end) {
  while (begin + 8 <= end) {
    const size_t size = be32(s, begin);
    // The size counts its own 8-byte header. A size of 0 would loop here forever, and one past the
    // end would leave the parent, so either ends the search. The format's special sizes 0 (to the
    // end) and 1 (64-bit size follows) end it too.
    if (size < 8 || begin + size > end) return false;
    if (std::memcmp(s.data() + begin + 4, type, 4) == 0) {
      *body = begin + 8;
      *child_end = begin + size;
      return true;
    }
    // Jumps over the whole sibling without looking inside it, so nested atoms are found only by
    // calling again with the parent's body and end.
    begin += size;
  }
  return false;
}

// The first video track of s: its trak body and end.
bool video_track(const std::string& s, size_t* trak, size_t* trak_end) {
  size_t moov, moov_end;
  if (!child(s, 0, s.size(), "moov", &moov, &moov_end)) return false;
  // A track that is not video hands its end to the next search, which then resumes at the
  // following sibling. On success the outputs still hold the matching track.
  for (size_t at = moov; child(s, at, moov_end, "trak", trak, trak_end); at = *trak_end) {
    size_t mdia, mdia_end, hdlr, hdlr_end;
    // The hdlr body has 4 bytes of version and flags and 4 more before the handler type, hence the
    // 8.
    if (child(s, *trak, *trak_end, "mdia", &mdia, &mdia_end) && child(s, mdia, mdia_end, "hdlr", &hdlr, &hdlr_end) &&
        std::memcmp(s.data() + hdlr + 8, "vide", 4) == 0)
      return true;
  }
  return false;
}

}  // namespace

std::string make(const scratch_dir& dir, const std::string& name, std::vector<std::string> args) {
  const std::string path = dir.file(name);
  args.push_back(path);
  return media_fixtures::run_ffmpeg(args) ? path : std::string();
}

std::vector<std::string> make_each(const scratch_dir& dir, const std::vector<std::string>& input,
                                   const std::vector<output>& outputs) {
  // ffmpeg applies options to the output named after them, so each output's options go in just
  // before its path. Two outputs give: input, options 1, path 1, options 2, path 2.
  std::vector<std::string> args = input, paths;
  for (const output& o : outputs) {
    args.insert(args.end(), o.options.begin(), o.options.end());
    paths.push_back(dir.file(o.name));
    args.push_back(paths.back());
  }
  return media_fixtures::run_ffmpeg(args) ? paths : std::vector<std::string>();
}

bool patch_sample_durations(const std::string& path, uint32_t delta) {
  std::string s = media_fixtures::read_file(path);
  size_t trak, trak_end, mdia, mdia_end, minf, minf_end, stbl, stbl_end, stts, stts_end;
  if (!video_track(s, &trak, &trak_end) || !child(s, trak, trak_end, "mdia", &mdia, &mdia_end) ||
      !child(s, mdia, mdia_end, "minf", &minf, &minf_end) || !child(s, minf, minf_end, "stbl", &stbl, &stbl_end) ||
      !child(s, stbl, stbl_end, "stts", &stts, &stts_end))
    return false;
  // The stts body is version and flags, the entry count at 4, then 8-byte pairs of sample count
  // and duration from 8 on. Entry 1 starts at 16 and its duration is at 20. Only durations are
  // replaced, so the number of samples stays the same. The second loop condition keeps a count
  // that is too large from writing past the atom.
  const uint32_t entries = be32(s, stts + 4);
  for (uint32_t i = 0; i < entries && stts + 8 + 8 * i + 8 <= stts_end; ++i) put_be32(s, stts + 8 + 8 * i + 4, delta);
  media_fixtures::write_file(path, s);
  return true;
}

bool patch_media_time_scale(const std::string& path, uint32_t scale) {
  std::string s = media_fixtures::read_file(path);
  size_t trak, trak_end, mdia, mdia_end, mdhd, mdhd_end;
  if (!video_track(s, &trak, &trak_end) || !child(s, trak, trak_end, "mdia", &mdia, &mdia_end) ||
      !child(s, mdia, mdia_end, "mdhd", &mdhd, &mdhd_end))
    return false;
  // Version 1 stores the two dates before the scale in 8 bytes each, version 0 in 4: 4 + 8 + 8 =
  // 20 against 4 + 4 + 4 = 12. The sample durations are not rescaled, so halving the scale doubles
  // the playing time of each sample.
  put_be32(s, mdhd + (s[mdhd] == 1 ? 20 : 12), scale);
  media_fixtures::write_file(path, s);
  return true;
}

bool zero_atom(const std::string& path, const char* type) {
  std::string s = media_fixtures::read_file(path);
  const size_t at = s.find(type);
  if (at == std::string::npos || at < 4) return false;
  // The size field sits just before the type bytes. With the type found at 104 and a size of 24,
  // the atom spans 100 to 124 and bytes 108 to 123 are cleared. The header survives, so a reader
  // can still step over the atom.
  const size_t size = be32(s, at - 4);
  if (size < 8 || at - 4 + size > s.size()) return false;
  std::fill(s.begin() + long(at + 4), s.begin() + long(at - 4 + size), '\0');
  media_fixtures::write_file(path, s);
  return true;
}

bool patch_track_matrix(const std::string& path, double a, double b, double c, double d) {
  std::string s = media_fixtures::read_file(path);
  size_t trak, trak_end, tkhd, tkhd_end;
  if (video_track(s, &trak, &trak_end) && child(s, trak, trak_end, "tkhd", &tkhd, &tkhd_end)) {
    // Version 1 has 8-byte dates and duration where version 0 has 4-byte ones, which moves the
    // matrix by 12 bytes.
    const size_t matrix = tkhd + (s[tkhd] == 1 ? 52 : 40);
    const double values[4] = {a, b, c, d};
    // The matrix is stored by rows of three, so the third value of the first row, at 8, is skipped
    // and left as it was.
    const size_t offsets[4] = {0, 4, 12, 16};
    // 1.0 becomes 0x00010000 and -1.0 becomes 0xffff0000. The step through int32_t is needed
    // because converting a negative double straight to unsigned is undefined.
    for (int i = 0; i < 4; ++i) put_be32(s, matrix + offsets[i], uint32_t(int32_t(values[i] * 65536.0)));
    media_fixtures::write_file(path, s);
    return true;
  }
  return false;
}

bool remux_with_icc(const std::string& in, const std::string& out, const std::string& icc) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, in.c_str(), nullptr, nullptr) < 0) return false;
  AVFormatContext* output = nullptr;
  bool ok = avformat_find_stream_info(input, nullptr) >= 0 &&
            avformat_alloc_output_context2(&output, nullptr, "mov", out.c_str()) >= 0;
  // Output streams are made in input order, one for each, so a packet's stream_index is valid on
  // both sides in the copy loop below.
  for (unsigned i = 0; ok && i < input->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(output, nullptr);
    ok = s && avcodec_parameters_copy(s->codecpar, input->streams[i]->codecpar) >= 0;
    if (!ok) break;
    s->codecpar->codec_tag = input->streams[i]->codecpar->codec_tag;
    s->time_base = input->streams[i]->time_base;
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      // The stream owns this buffer and frees it with the output context.
      uint8_t* side = av_stream_new_side_data(s, AV_PKT_DATA_ICC_PROFILE, icc.size());
      ok = side != nullptr;
      if (ok) std::memcpy(side, icc.data(), icc.size());
    }
  }
  AVDictionary* options = nullptr;
  // These flags make the mov writer emit a colr atom and take the ICC profile from the side data
  // in preference to the plain colour tags.
  av_dict_set(&options, "movflags", "+write_colr+prefer_icc", 0);
  // The file must be open before the header is written. Writing the header may also change the
  // time bases of the output streams, so packets are rescaled only after it.
  ok = ok && avio_open(&output->pb, out.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(output, &options) >= 0;
  av_dict_free(&options);
  AVPacket* packet = av_packet_alloc();
  while (ok && av_read_frame(input, packet) >= 0) {
    av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base,
                         output->streams[packet->stream_index]->time_base);
    // The byte position belonged to the input file; -1 marks it as unknown.
    packet->pos = -1;
    ok = av_interleaved_write_frame(output, packet) >= 0;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // The trailer may only follow a header that was written, which ok guarantees here.
  if (ok) ok = av_write_trailer(output) >= 0;
  if (output) {
    avio_closep(&output->pb);
    avformat_free_context(output);
  }
  avformat_close_input(&input);
  return ok;
}

std::string ffmpeg_frames(const std::string& path, const char* pix_fmt) {
  const std::string out = path + "." + pix_fmt + ".raw";
  // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate. The raw
  // output has no headers, so frame n starts at n times the frame size.
  if (!media_fixtures::run_ffmpeg(
          {"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-pix_fmt", pix_fmt, "-f", "rawvideo", out}))
    return {};
  return media_fixtures::read_file(out);
}

std::vector<double> frame_times(const std::string& path) {
  std::vector<double> times;
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return times;
  const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  // Packets are read without decoding and arrive in decode order. With reordered frames the times
  // may come as 0, 0.3, 0.1, 0.2, which is why they are sorted at the end. Packets without a
  // presentation time are left out.
  while (video >= 0 && av_read_frame(input, packet) >= 0) {
    if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE)
      times.push_back(double(packet->pts) * av_q2d(input->streams[video]->time_base));
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&input);
  std::sort(times.begin(), times.end());
  return times;
}

std::string cmyk_profile(double gamma) {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 2.1);  // a plain lut16 table
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* to_lab = cmsPipelineAlloc(nullptr, 4, 3);
  // Five grid points on each of four inks make 625 nodes, and the sampler below runs once for each
  // of them.
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
  // Ink to Lab through the naive RGB of each grid point.
  cmsStageSampleCLut16bit(
      table,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
        const double k = in[3] / 65535.0, power = *static_cast<const double*>(cargo);
        double rgb[3];
        // With c and k at 0.5, gamma 1 gives 0.25 and gamma 2 gives 0.0625.
        for (int i = 0; i < 3; ++i) rgb[i] = std::pow((1 - in[i] / 65535.0) * (1 - k), power);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsCIELab value;
        cmsDoTransform(t, rgb, &value, 1);
        cmsDeleteTransform(t);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgb);
        cmsFloat2LabEncoded(out, &value);
        return 1;
      },
      &gamma, 0);
  // The pipeline takes over the table, so freeing the pipeline also frees the table. Writing the
  // tag stores a copy, which allows the free right after it.
  cmsPipelineInsertStage(to_lab, cmsAT_BEGIN, table);
  cmsWriteTag(profile, cmsSigAToB0Tag, to_lab);
  cmsPipelineFree(to_lab);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Test CMYK");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsUInt32Number size = 0;
  // Without a buffer this call only reports the size needed; the second call fills the string.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

bool write_cmyk_jpeg(const std::string& path, int width, int height, const uint8_t ink[4], const std::string& icc) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  // The defaults depend on in_color_space, so it has to be set before this call.
  jpeg_set_defaults(&c);  // writes the Adobe marker for CMYK
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  // The profile goes into markers that must come after the start of compression and before the
  // first scanline.
  if (!icc.empty())
    jpeg_write_icc_profile(&c, reinterpret_cast<const JOCTET*>(icc.data()), static_cast<unsigned>(icc.size()));
  std::vector<uint8_t> row(size_t(width) * 4);
  // An ink of 200 is stored as 55, and no ink as 255. The picture is one flat colour, so this row
  // serves for every line.
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(255 - ink[i % 4]);
  for (int y = 0; y < height; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(file) == 0;
}

namespace {

// Sets the photometric interpretation of a little-endian TIFF's first image.
bool patch_tiff_photometric(const std::string& path, uint16_t value) {
  std::string s = media_fixtures::read_file(path);
  auto le = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
  };
  // The length is given because the signature ends in a NUL byte, which a plain C string would
  // drop.
  if (s.size() < 8 || s.compare(0, 4, std::string("II*\0", 4)) != 0) return false;
  const size_t ifd = le(4, 4);
  if (ifd + 2 > s.size()) return false;
  const uint32_t entries = le(ifd, 2);
  for (uint32_t i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= s.size(); ++i) {
    // An entry is 12 bytes: tag, type, count, then the value at 8. With the directory at 8, entry
    // 1 starts at 22 and its value at 30. A 16-bit value fills the first two bytes of that field.
    const size_t entry = ifd + 2 + 12 * i;
    if (le(entry, 2) != 262) continue;
    s[entry + 8] = char(value & 0xff);
    s[entry + 9] = char(value >> 8);
    media_fixtures::write_file(path, s);
    return true;
  }
  return false;
}

}  // namespace

bool write_still(const std::string& path, const still& s) {
  using namespace OIIO;
  std::unique_ptr<ImageOutput> out = ImageOutput::create(path);
  if (!out) return false;
  // An unknown type name falls through to 8-bit.
  const TypeDesc type = s.type == "uint16" ? TypeDesc::UINT16
                        : s.type == "half" ? TypeDesc::HALF
                        : s.type == "float" ? TypeDesc::FLOAT
                                            : TypeDesc::UINT8;
  ImageSpec spec(s.width, s.height, s.channels, type);
  // In a CMYK still the fourth channel is black, so it must not be marked as alpha.
  if (s.channels == 4 && !s.cmyk) spec.alpha_channel = 3;
  // Values are written as given, not taken as premultiplied.
  spec.attribute("oiio:UnassociatedAlpha", 1);
  if (s.cmyk) {
    spec.channelnames = {"C", "M", "Y", "K"};
    spec.attribute("tiff:ColorSpace", "CMYK");
  }
  if (s.lab) spec.attribute("compression", "none");
  if (s.orientation) spec.attribute("Orientation", s.orientation);
  if (!s.icc.empty()) spec.attribute("ICCProfile", TypeDesc(TypeDesc::UINT8, int(s.icc.size())), s.icc.data());
  // The values are read through a bare pointer, so there must be width x height x channels of
  // them. OpenImageIO converts the floats to the file's type.
  const bool ok = out->open(path, spec) && out->write_image(TypeDesc::FLOAT, s.values.data()) && out->close();
  // Fetching the pending global error also clears it, so it does not linger into later calls.
  if (!ok) OIIO::geterror();
  // The tag is patched only after close() has completed the file.
  return ok && (!s.lab || patch_tiff_photometric(path, 8));
}

}  // namespace movie_fixtures
