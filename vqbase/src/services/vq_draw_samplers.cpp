/*
 * Walks from each item's material through its shaders and their uniform values to the samplers
 * held there, and tests whether a list of items forms blended layers.
 */
#include "vq_draw_samplers.h"

#include <algorithm>

#include "vqbase/vq_shader.h"
#include "vqbase/vq_value.h"

std::vector<vq_sptr<zi_sampler>> vq_draw_item_samplers(const std::vector<vq_draw_item>& items) {
  std::vector<vq_sptr<zi_sampler>> seen;
  for (const vq_draw_item& item : items) {
    const vq_sptr<zi_array> shaders = item.material ? item.material->_shaders() : nullptr;
    for (uint64_t i = 0; shaders && i < shaders->_count(); ++i) {
      const vq_sptr<zi_sblk> block = vq_query<zi_sblk>(shaders->_element(i));
      const vq_sptr<zi_array> values = block && block->uniforms() ? block->uniforms()->_values() : nullptr;
      for (uint64_t k = 0; values && k < values->_count(); ++k) {
        const vq_sptr<zi_value> value = vq_query<zi_value>(values->_element(k));
        // Numeric uniforms drop out here, so the copy below reads only object values, and only
        // their first object.
        if (!value || value->_type() != vq_type_objects) continue;
        vq_sptr<zi_object> object;
        zi_value::copy_values(value.get(), vq_type_objects, 0, &object, 1);
        vq_sptr<zi_sampler> sampler = vq_query<zi_sampler>(object);
        // The linear search keeps first-seen order without a second container.
        if (sampler && std::find(seen.begin(), seen.end(), sampler) == seen.end()) seen.push_back(std::move(sampler));
      }
    }
  }
  return seen;
}

bool vq_draw_items_laid_over(const std::vector<vq_draw_item>& items) {
  // The size test matters because all_of is true for an empty list; an item without a material
  // makes the answer false.
  return items.size() >= 2 && std::all_of(items.begin(), items.end(), [](const vq_draw_item& item) {
    return item.material && (item.material->_flags() & kVqMaterialBlend);
  });
}
