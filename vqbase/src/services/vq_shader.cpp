// Shader sources read from the resources, and the description records.
#include "vqbase/vq_shader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "vq_dict_fields.h"

// Describes shader sources, shaders, lights, materials and programs as dictionaries and builds an
// object from each one. The static create functions fill a dictionary with a class name and
// fields, and zi_class::create_instance turns it into an object whose constructor reads the same
// fields back. Both sides go through the key functions here, so a key has to change in one place
// only. Sources named by file take one step more: a zi_source_file reads the text while it is
// constructed, and the zi_source made from it carries both the text and the file object.
const vq_sptr<zi_string>& zi_source::kSourceKey() { VQ_KEY_STRING("source"); }
const vq_sptr<zi_string>& zi_source::kTypeKey() { VQ_KEY_STRING("type"); }
const vq_sptr<zi_string>& zi_source::kSrcfileKey() { VQ_KEY_STRING("srcfile"); }
const vq_sptr<zi_string>& zi_source::kPathKey() { VQ_KEY_STRING("path"); }
const vq_sptr<zi_string>& zi_sblk::kUniformsKey() { VQ_KEY_STRING("uniforms"); }
const vq_sptr<zi_string>& zi_sblk::kFuncKey() { VQ_KEY_STRING("func"); }
const vq_sptr<zi_string>& zi_sblk::kFlagsKey() { VQ_KEY_STRING("flags"); }
const vq_sptr<zi_string>& zi_material::kShadersKey() { VQ_KEY_STRING("shaders"); }
const vq_sptr<zi_string>& zi_program::kLightsKey() { VQ_KEY_STRING("lights"); }
const vq_sptr<zi_string>& zi_program::kMaterialsKey() { VQ_KEY_STRING("materials"); }

namespace {

// Indexed by the source type, 0 to 5, so the order is part of the contract: zi_light::create
// passes 2 and gets .zls, the shader functions pass 3 and get .zss.
constexpr const char* kExtensions[6] = {".zds", ".zgs", ".zls", ".zss", ".zvs", ".zas"};
// Most bytes read from one file; a longer file is cut to its first 65535 bytes.
constexpr size_t kMaxText = 65535;

const vq_sptr<zi_string>& kSourceFileClass() { VQ_KEY_STRING("zi_source_file"); }
const vq_sptr<zi_string>& kSourceClass() { VQ_KEY_STRING("zi_source"); }
const vq_sptr<zi_string>& kShaderClass() { VQ_KEY_STRING("zi_shader"); }
const vq_sptr<zi_string>& kLightClass() { VQ_KEY_STRING("zi_light"); }
// Names the concrete class below, not the zi_material interface, and must stay equal to the string
// given to material_factory.
const vq_sptr<zi_string>& kMaterialClass() { VQ_KEY_STRING("_zi_material"); }
const vq_sptr<zi_string>& kProgramClass() { VQ_KEY_STRING("zi_program"); }
const vq_sptr<zi_string>& kTexUniform() { VQ_KEY_STRING("tex"); }
// A shader's "flags": its uniforms are written in as constants.
constexpr uint32_t kFixedUniformsFlag = 0x1;

// Each failure ends in an empty string rather than null, so a caller that must tell a missing file
// from an empty one cannot do so from the result.
vq_sptr<zi_string> read_text(const char* path) {
  struct stat st;
  // The size only rules out empty files; how much is read is decided by the loop below.
  if (lstat(path, &st) != 0 || st.st_size <= 0) {
    const char* slash = strrchr(path, '/');
    vq_error("shader file not found: %s\n", slash ? slash + 1 : path);
    return zi_string::create("");
  }
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return zi_string::create("");
  // One byte more than the loop can fill, all zero, so the text is terminated even when the full
  // 65535 bytes arrive.
  std::vector<char> text(kMaxText + 1, 0);
  size_t got = 0;
  // One read may return less than asked for, so it repeats. After 4096 bytes the next call asks
  // for at most 61439 at offset 4096. End of file and an error both stop the loop, and what has
  // arrived so far is kept.
  while (got < kMaxText) {
    const ssize_t n = read(fd, text.data() + got, kMaxText - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  return zi_string::create(text.data());  // ends at the first NUL
}

// Concrete material behind the zi_material interface. Flags and shader array are taken out of the
// dictionary once, at construction, and the accessors only return them.
class _zi_material final : public zi_material {
 public:
  static constexpr vq_v2lu kId{0x3b1f0c9e44a1d208ull, 0x9d2c4e7a0b5f6a18ull};
  explicit _zi_material(const vq_sptr<zi_dict>& d)
      : zi_material(d),
        flags_(vq::field_as<uint32_t>(d.get(), zi_sblk::kFlagsKey())),
        shaders_(d ? d->value_as<zi_array>(kShadersKey()) : nullptr) {}
  uint32_t _flags() const override { return flags_; }
  vq_sptr<zi_array> _shaders() const override { return shaders_; }
  vq_sptr<zi_object> _query(vq_v2lu id) override { return vq_query_as<_zi_material, zi_material>(this, id); }

 private:
  uint32_t flags_;
  vq_sptr<zi_array> shaders_;
};

// The class-name entry decides which class is built; T is only the type the result is queried for,
// as with zi_material for a _zi_material record. Callers write ::create because inside the classes
// a plain create finds their own static functions.
template <class T>
vq_sptr<T> create(std::initializer_list<vq_dict_entry> entries) {
  return vq_query<T>(zi_class::create_instance(vq_dict_of(entries)));
}

// The pointers are not read again; what counts is the call made during static initialization. Each
// string must equal the class name that the create functions put in their dictionaries.
[[maybe_unused]] zi_factory* const source_file_factory = vq_uniq_declare<zi_source_file>("zi_source_file");
[[maybe_unused]] zi_factory* const source_factory = vq_uniq_declare<zi_source>("zi_source");
[[maybe_unused]] zi_factory* const sblk_factory = vq_uniq_declare<zi_sblk>("zi_sblk");
[[maybe_unused]] zi_factory* const shader_factory = vq_uniq_declare<zi_shader>("zi_shader");
[[maybe_unused]] zi_factory* const light_factory = vq_uniq_declare<zi_light>("zi_light");
[[maybe_unused]] zi_factory* const material_factory = vq_uniq_declare<_zi_material>("_zi_material");
[[maybe_unused]] zi_factory* const program_factory = vq_uniq_declare<zi_program>("zi_program");

}  // namespace

// Built on the first call and then reused. The pointer leads to static storage, so callers must
// not free it.
const char* vq_shader_resource_dir() {
  static char dir[2048];
  // An empty first character means not built yet. This works because the finished text contains at
  // least part of the base path or "/Resources/" and so is never empty.
  if (dir[0] == '\0') {
    const char* base = vq_host_getpath(0);
    snprintf(dir, sizeof dir, "%s/Resources/", base ? base : "");
  }
  return dir;
}

// The file is read right here, from path_, so path_ must stay declared before text_ in the class.
// Without a path the empty name fails in read_text and the text is empty.
zi_source_file::zi_source_file(const vq_sptr<zi_dict>& d)
    : zu_uniq<zi_source_file>(d),
      path_(d ? d->value_as<zi_string>(zi_source::kPathKey()) : nullptr),
      type_(vq::field_as<int32_t>(d.get(), zi_source::kTypeKey())),
      text_(read_text(path_ ? path_->_characters() : "")) {}

zi_source::zi_source(const vq_sptr<zi_dict>& d)
    : zu_uniq<zi_source>(d),
      type_(vq::field_as<int32_t>(d.get(), kTypeKey())),
      text_(d ? d->value_as<zi_string>(kSourceKey()) : nullptr) {
  // A missing source entry becomes an empty string, so users of text_ need no null case for it.
  if (!text_) text_ = zi_string::create("");
}

// Takes the type as given; the 0 to 5 check is made only in create_from_file, where the type is an
// index.
vq_sptr<zi_source> zi_source::create(int32_t type, const char* text, uint64_t length) {
  return ::create<zi_source>({{zi_instance::kClassNameKey(), kSourceClass()},
                              {kSourceKey(), zi_string::create(text, length)},
                              {kTypeKey(), vq_value_of<int32_t>({type})}});
}

// The name comes without extension. Type 3 and "vq_default" give vq_default.zss in the resource
// directory, while type 2 and "./blur" give "./blur.zls" as it stands. A file that cannot be read
// still yields a source, with empty text.
vq_sptr<zi_source> zi_source::create_from_file(int32_t type, const char* name) {
  // Must come before the table lookup below, which has no bounds check of its own.
  if (!name || !*name || type < 0 || type > 5) return {};
  std::string path = name;
  path += kExtensions[type];
  if (name[0] != '.' && name[0] != '/') path = vq_shader_resource_dir() + path;
  vq_sptr<zi_source_file> file = ::create<zi_source_file>({{zi_instance::kClassNameKey(), kSourceFileClass()},
                                                           {kPathKey(), zi_string::create(path.c_str())},
                                                           {kTypeKey(), vq_value_of<int32_t>({type})}});
  if (!file) return {};
  // The text is handed over from the file object, which stays reachable under the srcfile key.
  return ::create<zi_source>({{zi_instance::kClassNameKey(), kSourceClass()},
                              {kSourceKey(), file->text()},
                              {kSrcfileKey(), file},
                              {kTypeKey(), vq_value_of<int32_t>({type})}});
}

// Under the "source" key a block holds a zi_source object, whereas a zi_source holds its text
// string under the same key.
zi_sblk::zi_sblk(const vq_sptr<zi_dict>& d)
    : zi_uniq(d),
      source_(d ? d->value_as<zi_source>(zi_source::kSourceKey()) : nullptr),
      uniforms_(d ? d->value_as<zi_dict>(kUniformsKey()) : nullptr) {}

// Only the lowest flag bit is looked at: flags 3 fix the uniforms, flags 2 do not.
zi_shader::zi_shader(const vq_sptr<zi_dict>& d)
    : zi_sblk(d),
      func_(d ? d->value_as<zi_string>(kFuncKey()) : nullptr),
      fixed_uniforms_((vq::field_as<uint32_t>(d.get(), kFlagsKey()) & kFixedUniformsFlag) != 0) {}

// Without a function name the source name serves for both, so "blur" alone means function blur in
// blur.zss.
vq_sptr<zi_shader> zi_shader::create(const char* source_name, const char* function, const vq_sptr<zi_dict>& uniforms) {
  return ::create<zi_shader>({{zi_instance::kClassNameKey(), kShaderClass()},
                              {kFuncKey(), zi_string::create(function ? function : source_name)},
                              {zi_source::kSourceKey(), zi_source::create_from_file(3, source_name)},
                              {kUniformsKey(), uniforms}});
}

// Differs from create only in the flags entry, which is what makes the constructor set
// fixed_uniforms_.
vq_sptr<zi_shader> zi_shader::create_fixed(const char* source_name, const char* function,
                                          const vq_sptr<zi_dict>& uniforms) {
  return ::create<zi_shader>({{zi_instance::kClassNameKey(), kShaderClass()},
                              {kFuncKey(), zi_string::create(function ? function : source_name)},
                              {zi_source::kSourceKey(), zi_source::create_from_file(3, source_name)},
                              {kUniformsKey(), uniforms},
                              {kFlagsKey(), vq_value_of<uint32_t>({kFixedUniformsFlag})}});
}

// There is no source name to fall back on here, so a missing function is refused instead of
// defaulted.
vq_sptr<zi_shader> zi_shader::create_from_source(const vq_sptr<zi_source>& source, const char* function,
                                                const vq_sptr<zi_dict>& uniforms) {
  if (!source || !function) return {};
  return ::create<zi_shader>({{zi_instance::kClassNameKey(), kShaderClass()},
                              {kFuncKey(), zi_string::create(function)},
                              {zi_source::kSourceKey(), source},
                              {kUniformsKey(), uniforms}});
}

// A null sampler selects the plain "image" function. The sampler is borrowed, so the caller keeps
// its own reference.
vq_sptr<zi_shader> zi_shader::create_image(zi_sampler* sampler) {
  const bool rect = sampler && sampler->_target() == 1;
  return create("vq_default", rect ? "image_rect" : "image",
                vq_dict_of({{kTexUniform(), vq_object_value(vq_sptr<zi_object>::borrow(sampler))}}));
}

// The two shaders belong in this order: the offset moves black and neutral chroma to zero, then
// the matrix scales. Kinds other than 1 give null.
vq_sptr<zi_array> zi_shader::create_ycbcr_to_rgb(int32_t kind) {
  if (kind != 1) return {};
  // BT.601 video range; samples arrive as (Cr, Y, Cb). 16/256, not 16/255.
  const vq_sptr<zi_shader> offset =
      create("vq_default", "offset", vq_dict_of({{zi_string::create("offset"), vq_value_of<float>({-0.5f, -0.0625f, -0.5f})}}));
  // Each group of three holds one output channel's weights for (Cr, Y, Cb). Neutral chroma with Y
  // 0.5625 is (0, 0.5, 0) after the offset, and about 0.582 in red, green and blue.
  const vq_sptr<zi_shader> matrix = create(
      "vq_default", "mult_matrix33",
      vq_dict_of({{zi_string::create("mat"), vq_value_of<float>({1.596027f, 1.164383f, 0.f, -0.812968f, 1.164383f,
                                                                 -0.391762f, 0.f, 1.164383f, 2.017232f})}}));
  return vq_array_of({offset, matrix});
}

// Keeps the whole flags word, where a shader reduces its own to one bit.
zi_light::zi_light(const vq_sptr<zi_dict>& d)
    : zi_sblk(d),
      flags_(vq::field_as<uint32_t>(d.get(), kFlagsKey())),
      func_(d ? d->value_as<zi_string>(kFuncKey()) : nullptr) {}

vq_sptr<zi_light> zi_light::create(const char* source_name, const char* function, uint32_t flags,
                                   const vq_sptr<zi_dict>& uniforms) {
  return ::create<zi_light>({{zi_instance::kClassNameKey(), kLightClass()},
                             {kFlagsKey(), vq_value_of<uint32_t>({flags})},
                             {kFuncKey(), zi_string::create(function ? function : source_name)},
                             {zi_source::kSourceKey(), zi_source::create_from_file(2, source_name)},
                             {kUniformsKey(), uniforms}});
}

// Queried as zi_material, since callers see only the interface.
vq_sptr<zi_material> zi_material::create(const vq_sptr<zi_array>& shaders, uint32_t flags) {
  return ::create<zi_material>({{zi_instance::kClassNameKey(), kMaterialClass()},
                                {zi_sblk::kFlagsKey(), vq_value_of<uint32_t>({flags})},
                                {kShadersKey(), shaders}});
}

vq_sptr<zi_material> zi_material::create_with_shader(const char* source_name, const char* function, uint32_t flags,
                                                     const vq_sptr<zi_dict>& uniforms) {
  return create(vq_array_of({zi_shader::create(source_name, function, uniforms)}), flags);
}

// The "materials" key holds a single zi_material despite its plural, while "lights" holds an
// array.
zi_program::zi_program(const vq_sptr<zi_dict>& d)
    : zu_uniq<zi_program>(d),
      flags_(vq::field_as<uint32_t>(d.get(), zi_sblk::kFlagsKey())),
      lights_(d ? d->value_as<zi_array>(kLightsKey()) : nullptr),
      material_(d ? d->value_as<zi_material>(kMaterialsKey()) : nullptr) {}

vq_sptr<zi_program> zi_program::create(const vq_sptr<zi_material>& material, const vq_sptr<zi_array>& lights,
                                       uint32_t flags) {
  return ::create<zi_program>({{zi_instance::kClassNameKey(), kProgramClass()},
                               {zi_sblk::kFlagsKey(), vq_value_of<uint32_t>({flags})},
                               {kLightsKey(), lights},
                               {kMaterialsKey(), material}});
}
