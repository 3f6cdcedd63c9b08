// Archives written by hand outside this project, each beside the tree it must
// read back as and the lines the reader must report. The tree notation: a
// JSON string is a string object, null is absent, {"array": [...]},
// {"dict": [[key, value], ...]}, {"objects": [...]} (a value of object
// references), {"instance": {"class", "standin", "state"}}, {"uniq": state} (a
// unique object), {"weak": target} (a weak reference, resolved when checked)
// and {"same": N}: the object of node N met again, nodes numbered from 1 in the
// order they are written, null and "same" nodes left out.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "object_fixtures.h"
#include "vqbase/vq_coder.h"
#include "vqbase/vq_data.h"
#include "vqbase/vq_uniq.h"
#include "vqbase/vq_value.h"

using namespace fixtures;

namespace {

// The class the stand-in case's unknown class names as its base.
zi_class* const probe_node_class = vq_class_declare<test_node>("vqprobe_node", "zi_instance");

// Binary mode keeps line-ending translation away from the archive bytes. A file that can't be
// opened reads as an empty string, which the test catches: the archive by its emptiness check, the
// expectation because empty text is a JSON parse error.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The newline after the last line adds no extra entry, and empty text gives no lines, so an empty
// "stderr" list demands a silent reader.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Walks the expected tree beside the decoded objects and reports every difference with its path.
class tree_check {
 public:
  // An object takes its number before its children are matched, so numbers run parent first. A
  // failed ASSERT leaves only the current call: siblings are still compared, but the subtree it
  // cut short adds no more numbers, so later "same" nodes may report follow-on differences.
  void match(const rapidjson::Value& want, const vq_sptr<zi_object>& got, const std::string& path) {
    if (want.IsNull()) {
      EXPECT_FALSE(got) << path << ": expected absent";
      return;
    }
    if (want.IsString()) {
      number(got);
      EXPECT_EQ(text(got), want.GetString()) << path;
      return;
    }
    ASSERT_TRUE(want.IsObject() && want.MemberCount() == 1) << path << ": bad expectation";
    const std::string kind = want.MemberBegin()->name.GetString();
    const rapidjson::Value& inner = want.MemberBegin()->value;
    // Handled before number(got), since a repeat takes no new number. With {"array": ["a",
    // {"same": 2}, "b"]} at the root, the array is 1, "a" is 2 and "b" is 3.
    if (kind == "same") {
      const size_t node = inner.GetUint();
      ASSERT_TRUE(node >= 1 && node <= numbered_.size()) << path << ": no node " << node << " yet";
      // Compares addresses, so an equal copy fails. A parent is already numbered while its
      // children are matched, so a cycle can be written as "same" too.
      EXPECT_EQ(got.get(), numbered_[node - 1]) << path << ": expected the object of node " << node;
      return;
    }
    ASSERT_TRUE(got) << path << ": expected " << kind << ", got absent";
    number(got);
    if (kind == "array") return match_array(inner, got, path);
    if (kind == "dict") return match_dict(inner, got, path);
    if (kind == "objects") return match_objects(inner, got, path);
    if (kind == "instance") return match_instance(inner, got, path);
    if (kind == "uniq") {
      const vq_sptr<zi_uniq> uniq = vq_query<zi_uniq>(got);
      ASSERT_TRUE(uniq) << path << ": expected a unique object";
      return match(inner, uniq->_state(), path + ".uniq");
    }
    if (kind == "weak") {
      auto* weak = dynamic_cast<zi_weak*>(got.get());
      ASSERT_TRUE(weak) << path << ": expected a weak reference";
      // An empty result from _lock() matches only an expected null; a target met earlier in the
      // tree is written as "same".
      return match(inner, weak->_lock(), path + ".weak");
    }
    FAIL() << path << ": unknown kind " << kind;
  }

 private:
  void number(const vq_sptr<zi_object>& got) { numbered_.push_back(got.get()); }

  void match_array(const rapidjson::Value& want, const vq_sptr<zi_object>& got, const std::string& path) {
    const vq_sptr<zi_array> array = vq_query<zi_array>(got);
    ASSERT_TRUE(array) << path << ": expected an array";
    // Equal counts are required first, so the loop can't index past the end of either list.
    ASSERT_EQ(array->_count(), want.Size()) << path;
    for (rapidjson::SizeType i = 0; i < want.Size(); ++i)
      match(want[i], array->_element(i), path + "[" + std::to_string(i) + "]");
  }

  // Pairs are compared in the order _keys() gives them, so the expectation must list them that
  // way. Each key is numbered before its value, and the key array itself gets no number.
  void match_dict(const rapidjson::Value& want, const vq_sptr<zi_object>& got, const std::string& path) {
    const vq_sptr<zi_dict> dict = vq_query<zi_dict>(got);
    ASSERT_TRUE(dict) << path << ": expected a dictionary";
    const vq_sptr<zi_array> keys = dict->_keys();
    ASSERT_EQ(keys->_count(), want.Size()) << path;
    for (rapidjson::SizeType i = 0; i < want.Size(); ++i) {
      const vq_sptr<zi_object> key = keys->_element(i);
      match(want[i][0], key, path + ".key" + std::to_string(i));
      match(want[i][1], dict->_value_for_key(vq_query<zi_string>(key)), path + "." + text(key));
    }
  }

  void match_objects(const rapidjson::Value& want, const vq_sptr<zi_object>& got, const std::string& path) {
    const vq_sptr<zi_value> value = vq_query<zi_value>(got);
    // The type is checked first because the cast of _elements() below checks nothing itself.
    ASSERT_TRUE(value && value->_type() == vq_type_objects) << path << ": expected a value of objects";
    ASSERT_EQ(value->_count(), want.Size()) << path;
    const auto* elements = static_cast<const vq_sptr<zi_object>*>(value->_elements());
    for (rapidjson::SizeType i = 0; i < want.Size(); ++i)
      match(want[i], elements[i], path + "<" + std::to_string(i) + ">");
  }

  void match_instance(const rapidjson::Value& want, const vq_sptr<zi_object>& got, const std::string& path) {
    const vq_sptr<zi_instance> instance = vq_query<zi_instance>(got);
    ASSERT_TRUE(instance) << path << ": expected an instance";
    const vq_sptr<zi_class> record = zi_class::find(instance.get());
    ASSERT_TRUE(record) << path << ": no class record";
    EXPECT_EQ(text(record->_info()->_value_for_key(zi_class::kNameKey())), want["class"].GetString()) << path;
    EXPECT_EQ(dynamic_cast<zi_standin*>(record.get()) != nullptr, want["standin"].GetBool()) << path;
    match(want["state"], instance->_state(), path + ".state");
  }

  // Raw pointers kept for identity only and never dereferenced; index N - 1 holds node N.
  std::vector<zi_object*> numbered_;
};

class ArchiveCases : public testing::TestWithParam<const char*> {};

TEST_P(ArchiveCases, ReadBackAsTheirExpectedTree) {
  ASSERT_TRUE(probe_node_class);
  const std::string stem = std::string(VQ_ARCHIVE_CASES_DIR "/") + GetParam();
  const std::string archive = file_text(stem + ".zic");
  ASSERT_FALSE(archive.empty()) << stem;
  rapidjson::Document expected;
  expected.Parse(file_text(stem + ".expect.json").c_str());
  ASSERT_FALSE(expected.HasParseError()) << stem;

  // The capture covers the decoding alone, and no ASSERT stands inside it, so an early return
  // can't leave stderr captured.
  testing::internal::CaptureStderr();
  const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
  vq_sptr<zi_object> root = zi_coder::decode_object(vq_data_create(bytes, archive.size(), nullptr));
  const std::string reported = testing::internal::GetCapturedStderr();

  std::vector<std::string> wanted_lines;
  for (const rapidjson::Value& line : expected["stderr"].GetArray()) wanted_lines.push_back(line.GetString());
  EXPECT_EQ(lines_of(reported), wanted_lines);
  tree_check().match(expected["tree"], root, "root");
}

// Each name stands for a .zic and an .expect.json file in VQ_ARCHIVE_CASES_DIR; a new case needs
// both files and its name here.
INSTANTIATE_TEST_SUITE_P(HandMade, ArchiveCases,
                         testing::Values("standin_class", "unique_class_instance", "weak_references"));

}  // namespace
