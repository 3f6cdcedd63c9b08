#pragma once
// One engine pin with its state read as program values (name, value, range,
// keyframes...), as the inspector and value conversion hand it around. It
// answers a pin's value and where a time stands among its keyframes.

#include "library/VQObject.h"

#include "vqbase/vq_graph.h"

#include <QAction>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

class VQPin : public VQObject {
public:
  VQPin(const vq_sptr<zi_pin> &pin, const QVariantMap &data);
  static std::shared_ptr<VQPin> initWithPin(const vq_sptr<zi_pin> &pin, const QVariantMap &data);
  // The engine bridge's wrapper of the pin (state converted); null for a null
  // reference or an object that is no pin.
  static std::shared_ptr<VQPin> newWithPin(const vq_sptr<zi_pin> &pin);
  // The same as newWithPin, but one wrapper per engine pin among the pins read
  // recently, shared by every caller (engine pins never change, so neither
  // does their converted state): the inspector lists the same pins at every
  // playhead step. Callers must not setData on it.
  static std::shared_ptr<VQPin> sharedWithPin(const vq_sptr<zi_pin> &pin);

  vq_sptr<zi_pin> pin() const { return pin_; }
  QVariantMap data() const;
  void setData(const QVariantMap &data);

  QString name() const;
  // Two doubles (minimum, maximum), or an invalid value when the pin has none.
  QVariant range() const;
  double min() const;
  double max() const;
  QVariant keyFrames() const;
  // Keyframes feed it: its value depends on the time.
  bool isAnimated() const;

  // A constant pin's stored value; an animated pin evaluated at the context;
  // otherwise the integer 0.
  QVariant valueAt(const vq_sptr<zi_context> &context) const;
  // Empty for a constant pin; the keyframe at the context's time (1/1200
  // relative) with "hasPrev"/"hasNext" by position; else only the two flags
  // telling whether keys lie before or after (0.0001 relative).
  QVariantMap keyFrameAt(const vq_sptr<zi_context> &context) const;

private:
  struct State {
    QVariantMap data;
    bool constant = false;
    bool animated = false;
    // Each key's dictionary with its "hasPrev"/"hasNext" already set, so a
    // read at a key shares it instead of building one.
    std::vector<QVariantMap> flaggedKeys;
    std::vector<double> times; // "time" of each key, in array order
    bool sorted = true;
  };
  std::shared_ptr<const State> state() const;
  static std::shared_ptr<const State> makeState(const QVariantMap &data);

  const vq_sptr<zi_pin> pin_;
  mutable std::mutex lock_;
  std::shared_ptr<const State> state_;
};

Q_DECLARE_METATYPE(std::shared_ptr<VQPin>)

// A menu item offering one animation channel; its icon tells whether the
// channel's pin is animated. The pin-info dictionary is its data.
class VQPinMenuItem : public QAction {
  Q_OBJECT
public:
  using QAction::QAction;
  // The caller owns the item (no parent); connect triggered() to act on it.
  static VQPinMenuItem *itemWithTitle(const QString &title, const QVariantMap &pinInfo);
  QVariantMap pinInfo() const { return data().toMap(); }
  // "KFIconAnimSmallAlt-N" or "KFIconBlankSmallAlt".
  static QString iconNameFor(const QVariantMap &pinInfo);
};
