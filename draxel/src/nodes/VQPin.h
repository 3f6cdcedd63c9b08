#pragma once
// One engine pin with its state read as program values (name, value, range,
// keyframes...), as the inspector and value conversion hand it around.

#include "library/VQObject.h"

#include "vqbase/vq_graph.h"

#include <QVariantMap>

class VQPin : public VQObject {
public:
  VQPin(const vq_sptr<zi_pin> &pin, const QVariantMap &data);
  static std::shared_ptr<VQPin> initWithPin(const vq_sptr<zi_pin> &pin, const QVariantMap &data);

  vq_sptr<zi_pin> pin() const { return vq_query<zi_pin>(base()); }
  const QVariantMap &data() const { return data_; }

private:
  const QVariantMap data_;
};

Q_DECLARE_METATYPE(std::shared_ptr<VQPin>)
