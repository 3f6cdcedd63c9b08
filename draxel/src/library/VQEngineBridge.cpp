/*
 * Reads a double from an engine object, trying a numeric value first and text second.
 */
#include "library/VQEngineBridge.h"

#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_storynode.h"
#include "vqbase/vq_value.h"

double VQNumberFromEngine(const vq_sptr<zi_object> &object) {
  if (auto value = vq_query<zi_value>(object)) {
    if (value->_count() < 1 || value->_type() == vq_type_strings || value->_type() == vq_type_objects) return 0;
    return value->element_as<double>(0);
  }
  // Text that does not parse as a whole gives 0: " 2.5 " is 2.5, but "2,5" is 0.
  if (auto s = vq_query<zi_string>(object)) return QByteArray(s->_characters()).trimmed().toDouble(); // C locale
  return 0;
}

