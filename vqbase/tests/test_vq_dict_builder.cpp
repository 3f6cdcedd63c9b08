// The builders keep every entry, however many a caller lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vqbase/vq_dict_builder.h"

TEST(DictBuilder, ListsLongerThanTheStackPartKeepEveryEntry) {
  std::vector<vq_sptr<zi_string>> keys;
  for (int k = 0; k < 40; ++k) keys.push_back(zi_string::create(("key" + std::to_string(k)).c_str()));
  // Lists 19 pairs over 18 different keys: keys 0 to 17 once each, then keys[0] again with
  // keys[17] as its value. The repeat stands last, so losing the tail of the list would leave
  // keys[0] with its first value even though the count would still be 18.
  vq_sptr<zi_dict> dict = vq_dict_of({{keys[0], keys[0]},  {keys[1], keys[1]},  {keys[2], keys[2]},  {keys[3], keys[3]},
                                      {keys[4], keys[4]},  {keys[5], keys[5]},  {keys[6], keys[6]},  {keys[7], keys[7]},
                                      {keys[8], keys[8]},  {keys[9], keys[9]},  {keys[10], keys[10]}, {keys[11], keys[11]},
                                      {keys[12], keys[12]}, {keys[13], keys[13]}, {keys[14], keys[14]}, {keys[15], keys[15]},
                                      {keys[16], keys[16]}, {keys[17], keys[17]}, {keys[0], keys[17]}});
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict->_count(), 18u);
  EXPECT_EQ(dict->_value_for_key(keys[0]).get(), static_cast<zi_object*>(keys[17].get()));  // the later duplicate wins

  vq_sptr<zi_array> array = vq_array_from(keys);
  ASSERT_EQ(array->_count(), 40u);
  // The array keeps the vector's order and holds the same objects, checked by address for all 40.
  for (uint64_t k = 0; k < 40; ++k) EXPECT_EQ(array->_items()[k], static_cast<zi_object*>(keys[k].get()));
}
