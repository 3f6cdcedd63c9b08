#pragma once
// One inspector parameter: a record over its parameter-info dictionary
// (keys in VQParamKeys.h), plus the typed builders every producer uses so
// that records of one control type always have the same shape.
//
// Records are plain values (no QObject): node wrappers build them on the
// inspector's background queues.

#include "nodes/VQParamKeys.h"

#include "vqbase/vq_graph.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class VQPin;
class VQParam;
using VQParamPtr = std::shared_ptr<VQParam>;
using VQPinPtr = std::shared_ptr<VQPin>;

class VQParam {
public:
  VQParam() = default;
  explicit VQParam(const QVariantMap &data) : data_(data) {}

  // {"name", "value", "type": the name in lower case}.
  static VQParamPtr paramWithName(const QString &name, const QVariant &value);
  static VQParamPtr paramWithName(const QString &name, const QVariant &value, const QString &type);
  static VQParamPtr initWithData(const QVariantMap &data) { return std::make_shared<VQParam>(data); }

  QString name() const { return data_.value(VQParamKey::name).toString(); }
  QString type() const { return data_.value(VQParamKey::type).toString(); }
  QVariant value() const { return data_.value(VQParamKey::value); }
  QString parentName() const { return data_.value(VQParamKey::parentName).toString(); }
  // An invalid value removes the entry.
  void setValue(const QVariant &value) { put(VQParamKey::value, value); }
  void setParentName(const QString &name) { put(VQParamKey::parentName, name.isNull() ? QVariant() : name); }

  QVariantMap &data() { return data_; }
  const QVariantMap &data() const { return data_; }
  void setData(const QVariantMap &data) { data_ = data; }
  const QList<VQParamPtr> &children() const { return children_; }
  void setChildren(const QList<VQParamPtr> &children) { children_ = children; }

  // Shorthand for producers: data()[key] = value.
  void set(const QString &key, const QVariant &value) { data_.insert(key, value); }

  // Parameters of animated inputs change with the playhead: the retimer reads
  // their values and keyframe state again at `delta` seconds from the time
  // they were built at, into `values` (only the entries that follow time),
  // without building the rest of the list.
  using Retimer = std::function<void(QVariantMap &values, double delta)>;
  void setRetimer(Retimer retimer) {
    retimer_ = retimer ? std::make_shared<const Retimer>(std::move(retimer)) : nullptr;
  }
  bool followsTime() const { return bool(retimer_); }
  // The entries that follow time, at `delta` seconds from the build time;
  // empty when it does not follow time.
  QVariantMap timeValues(double delta) const;
  // A copy at `delta` seconds from the build time (this one when it does not follow time).
  VQParamPtr retimed(double delta) const;

private:
  void put(const QString &key, const QVariant &value);

  QVariantMap data_;
  QList<VQParamPtr> children_;
  // Shared by a record's retimed copies: copying a record copies no closure.
  std::shared_ptr<const Retimer> retimer_;
};

using VQParamList = QList<VQParamPtr>;

// What a playhead step changes in one shown record: the entries that follow
// time, with the name and type that find the record's control.
struct VQParamTimeValues {
  QString name;
  QString type;
  QVariantMap values;
};

// Value converters: four doubles ("{?=dddd}") or four 32-bit integers
// ("{?=iiii}") from a number (vectorSize 1) or a vector of 2 to 4 elements,
// read by its own element type; other sizes give four zeros.
QVariant vector4dValue(const QVariant &value, int vectorSize);
QVariant vector4iValue(const QVariant &value, int vectorSize);
// Four doubles as the vector value of records.
QVariant vector4d(double x, double y, double z, double w);

VQParamPtr typedParam(const QString &name, const QVariant &value, const QString &type, const QString &uiName);
VQParamPtr stringParam(const QString &name, const QVariant &value, bool editable, const QString &uiName);
VQParamPtr readOnlyStringParam(const QString &name, const QVariant &value, const QString &uiName);
VQParamPtr fancyStringParam(const QString &name, const QVariant &value, bool editable, const QString &uiName);
VQParamPtr timecodeParam(const QString &name, const QVariant &value, const QVariant &labels, const QVariant &timeunit,
                         const QVariant &timescale, int vectorSize, bool editable);
VQParamPtr sliderParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName,
                       const QVariant &minValue, const QVariant &maxValue, const QVariant &defaultValue,
                       const QString &unit, bool editable);
VQParamPtr colourDialParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName,
                           const QString &label, const QImage &bg, const QVariant &defaultValue);
VQParamPtr colourCheckboxSliderParam(const VQPinPtr &switchPin, const VQPinPtr &colourPin, const VQPinPtr &amountPin,
                                     const vq_sptr<zi_context> &context, const QString &uiName, const QString &label);
VQParamPtr dateParam(const QString &name, const QVariant &value, const QString &uiName);
VQParamPtr framingParam(const QString &name, const QVariant &value, const QString &uiName,
                        const QVariant &defaultValue);
VQParamPtr menuParam(const QString &name, const QVariant &value, const QString &uiName,
                     const QStringList &valueOptions);
VQParamPtr menuIconButtonParam(const QString &name, const QVariant &value, const QString &uiName,
                               const QStringList &valueOptions, const QVariant &defaultValue);
VQParamPtr fontMenuParam(const VQPinPtr &familyPin, const VQPinPtr &weightPin, const vq_sptr<zi_context> &context,
                         const QString &uiName);
VQParamPtr indexRatingParam(const QString &name, const QVariant &value, const QVariant &rating);
VQParamPtr indexVersionRatingParam(const QString &name, const QVariant &value, const QVariant &version,
                                   const QVariant &rating, const QStringList &valueOptions);
VQParamPtr menuRatingParam(const QString &name, const QVariant &value, const QVariant &rating,
                           const QStringList &valueOptions);
VQParamPtr plotPointParam(const QString &uiName, const QVariant &value, const QVariant &value2, const QVariant &labels,
                          const QVariant &value3);
VQParamPtr tokenParam(const QString &name, const QVariant &value, const QStringList &valueOptions);
VQParamPtr tagParam(const QString &name, const QVariant &value, const QStringList &valueOptions);
VQParamPtr segmentedParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName);
VQParamPtr scriptParam(const QString &name, const QVariant &value);
VQParamPtr frameRateParam(const QString &name, const QVariant &value, const QVariant &editable, bool withCustom);
VQParamPtr videoFormatParam(const QString &name, const QVariant &value, const QString &uiName,
                            const QVariant &editable);
VQParamPtr staticVector4dParam(const QString &name, const QVariant &value, const QString &uiName, int vectorSize,
                               const QVariant &defaultValue);
VQParamPtr vector4dParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName, int vectorSize,
                         const QVariant &defaultValue);
VQParamPtr vector4iParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName, int vectorSize,
                         const QVariant &defaultValue);
VQParamPtr rectParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName,
                     const QVariant &defaultValue);
VQParamPtr groupParam(const QString &name, const QString &type, const QString &layout);
VQParamPtr gridGroupParam(const QString &name, int rows, int columns);
