#include "nodes/VQPin.h"

VQPin::VQPin(const vq_sptr<zi_pin> &pin, const QVariantMap &data) : VQObject(vq_sptr<zi_object>(pin)), data_(data) {}

std::shared_ptr<VQPin> VQPin::initWithPin(const vq_sptr<zi_pin> &pin, const QVariantMap &data) {
  return std::make_shared<VQPin>(pin, data);
}
