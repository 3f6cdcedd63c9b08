/*
 * Recognises three consecutive shader calls that differ only in a channel uniform counting 0, 1,
 * 2. The call at i is the reference, and each of the three, itself included, is held against it
 * for source, function name, channel and remaining uniforms. Nothing is modified or kept between
 * calls.
 */
#include "vq_channel_runs.h"

#include <cstring>

#include "vqbase/vq_value.h"

namespace {

// Null past the end, so a run cut short by the end of the array is refused.
vq_sptr<zi_shader> shader_at(const zi_array& shaders, uint64_t i) {
  return i < shaders._count() ? vq_query<zi_shader>(shaders._element(i)) : nullptr;
}

bool ends_with_c(const zi_string* name) {
  const char* text = name ? name->_characters() : nullptr;
  const size_t n = text ? strlen(text) : 0;
  // A bare "_c" does not count: something must be left once the suffix is dropped.
  return n > 2 && strcmp(text + n - 2, "_c") == 0;
}

int32_t channel_of(const zi_dict& uniforms) {
  const vq_sptr<zi_value> v = uniforms.value_as<zi_value>(zi_string::create(vq_channel_uniform()));
  // Stays -1, which matches no channel, when the uniform is missing, not int32 or not a single
  // value.
  int32_t channel = -1;
  if (v && v->_type() == vq_type_int32 && v->_count() == 1) zi_value::copy_values(v.get(), vq_type_int32, 0, &channel, 1);
  return channel;
}

// Every uniform but the channel equal, key for key.
bool same_but_channel(const zi_dict& a, const zi_dict& b) {
  const vq_sptr<zi_array> keys = a._keys();
  // With equal counts, finding each key of a in b leaves no room for extra keys in b. The skipped
  // channel key is covered by the caller, which checks channel_of() first.
  if (!keys || a._count() != b._count()) return false;
  for (uint64_t k = 0; k < keys->_count(); ++k) {
    const vq_sptr<zi_string> key = vq_query<zi_string>(keys->_element(k));
    if (!key) return false;
    if (strcmp(key->_characters(), vq_channel_uniform()) == 0) continue;
    const vq_sptr<zi_object> mine = a._value_for_key(key), theirs = b._value_for_key(key);
    if (!mine || !theirs || mine->_compare(theirs) != 0) return false;
  }
  return true;
}

}  // namespace

const char* vq_channel_uniform() { return "channel"; }

bool vq_is_channel_run(const zi_array& shaders, uint64_t i) {
  const vq_sptr<zi_shader> first = shader_at(shaders, i);
  if (!first || !ends_with_c(first->func().get()) || !first->uniforms()) return false;
  for (int32_t c = 0; c < 3; ++c) {
    const vq_sptr<zi_shader> s = shader_at(shaders, i + uint64_t(c));
    if (!s || !s->uniforms() || s->source() != first->source() || !s->func() ||
        zi_string::compare(s->func().get(), first->func().get()) != 0)
      return false;
    if (channel_of(*s->uniforms()) != c || !same_but_channel(*first->uniforms(), *s->uniforms())) return false;
  }
  return true;
}
