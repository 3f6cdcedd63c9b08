/*
 * Wraps an engine pin together with a converted copy of its state and answers value and keyframe
 * questions from that copy. makeState digests the dictionary once into an immutable State, and
 * readers take a snapshot of it under a short lock, so setData can replace it while others read.
 * valueAt goes to the engine only for animated pins, whereas keyFrameAt works purely on the
 * prepared key times. sharedWithPin adds a process-wide cache over newWithPin, and the menu item
 * at the end picks its icon from the engine pin's interface.
 */
#include "nodes/VQPin.h"

#include "kit/VQVector.h"
#include "library/VQValueConversion.h"
#include "theme/VQImage.h"

#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_time.h"

#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {
const QString kName = QStringLiteral("name");
const QString kRange = QStringLiteral("range");
const QString kValue = QStringLiteral("value");
const QString kKeyFrames = QStringLiteral("keyFrames");
const QString kTime = QStringLiteral("time");
const QString kHasPrev = QStringLiteral("hasPrev");
const QString kHasNext = QStringLiteral("hasNext");

// Both tolerances are relative. At t = 10 a key within about 0.0083 counts as being at t, while
// one more than 0.001 away already counts as before or after. The ranges overlap, so atKey has to
// be tested first. At t = 0 only a key at exactly 0 matches.
constexpr double kAtKeyTolerance = 1.0 / 1200.0;
constexpr double kOrderTolerance = 0.0001;

bool atKey(double k, double t) { return std::fabs(k - t) <= std::max(std::fabs(k), std::fabs(t)) * kAtKeyTolerance; }
bool before(double k, double t) { return t - k > std::max(std::fabs(k), std::fabs(t)) * kOrderTolerance; }
bool after(double k, double t) { return k - t > std::max(std::fabs(k), std::fabs(t)) * kOrderTolerance; }

QVariantMap flagged(QVariantMap key, bool hasPrev, bool hasNext) {
  key.insert(kHasPrev, hasPrev);
  key.insert(kHasNext, hasNext);
  return key;
}

// The four answers away from any key, made once and shared.
const QVariantMap &flagsOnly(bool hasPrev, bool hasNext) {
  // The order of the entries must match the index computed below: hasPrev adds 2 and hasNext adds
  // 1, so "previous only" is entry 2. The array is never freed, so the returned references stay
  // valid until the process ends.
  static const QVariantMap *answers = new QVariantMap[4]{flagged({}, false, false), flagged({}, false, true),
                                                         flagged({}, true, false), flagged({}, true, true)};
  return answers[(hasPrev ? 2 : 0) + (hasNext ? 1 : 0)];
}
} // namespace

VQPin::VQPin(const vq_sptr<zi_pin> &pin, const QVariantMap &data)
    : VQObject(vq_sptr<zi_object>(pin)), pin_(pin), state_(makeState(data)) {}

std::shared_ptr<VQPin> VQPin::initWithPin(const vq_sptr<zi_pin> &pin, const QVariantMap &data) {
  return std::make_shared<VQPin>(pin, data);
}

std::shared_ptr<VQPin> VQPin::newWithPin(const vq_sptr<zi_pin> &pin) {
  if (!pin)
    return nullptr;
  return NSObjectFromVQObject(vq_sptr<zi_object>(pin), nullptr).value<std::shared_ptr<VQPin>>();
}

std::shared_ptr<VQPin> VQPin::sharedWithPin(const vq_sptr<zi_pin> &pin) {
  if (!pin)
    return nullptr;
  // Two generations: a full current one becomes the previous, whose entries
  // move back to the current one when read. Each entry holds its engine pin,
  // so no address is reused while it is a key.
  using Generation = std::unordered_map<const zi_pin *, std::shared_ptr<VQPin>>;
  // A threshold rather than a hard cap: it is tested only when a new wrapper is added, so entries
  // moved back from the previous generation can take the current one past it.
  constexpr size_t kGeneration = 1024;
  static std::mutex *lock = new std::mutex;
  static auto *current = new Generation, *previous = new Generation;
  {
    std::lock_guard guard(*lock);
    if (auto it = current->find(pin.get()); it != current->end())
      return it->second;
    if (auto it = previous->find(pin.get()); it != previous->end()) {
      // The wrapper is moved out before erase invalidates the iterator. Both steps and the
      // insertion happen under one lock, so no other thread sees the pin missing from both maps.
      std::shared_ptr<VQPin> found = std::move(it->second);
      previous->erase(it);
      return current->emplace(pin.get(), std::move(found)).first->second;
    }
  }
  // Built without holding the lock, so a slow conversion does not block lookups of other pins. A
  // null result is not cached.
  std::shared_ptr<VQPin> made = newWithPin(pin);
  if (!made)
    return nullptr;
  std::lock_guard guard(*lock);
  if (current->size() >= kGeneration) {
    // After the swap, current holds the oldest generation, and clearing it drops those wrappers.
    // Callers that still hold one keep it alive.
    std::swap(*current, *previous);
    current->clear();
  }
  // Another thread may have made it meanwhile: keep the first.
  return current->emplace(pin.get(), std::move(made)).first->second;
}

std::shared_ptr<const VQPin::State> VQPin::makeState(const QVariantMap &data) {
  auto state = std::make_shared<State>();
  state->data = data;
  // Presence of the entry decides, not its content, so a "value" entry holding an invalid variant
  // still makes the pin constant.
  state->constant = data.contains(kValue);
  state->animated = data.contains(kKeyFrames);
  const QVariantList keys = data.value(kKeyFrames).toList();
  const qsizetype n = keys.size();
  state->times.reserve(size_t(n));
  state->flaggedKeys.reserve(size_t(n));
  for (qsizetype i = 0; i < n; ++i) {
    const QVariantMap key = keys[i].toMap();
    state->times.push_back(key.value(kTime).toDouble());
    // The flags come from the position in the list, not from the times. With three keys, the first
    // gets only hasNext, the middle one both and the last only hasPrev.
    state->flaggedKeys.push_back(flagged(key, i >= 1, i + 1 < n));
  }
  // NaN times break ordering: such a list is searched key by key.
  state->sorted = std::all_of(state->times.begin(), state->times.end(), [](double t) { return std::isfinite(t); }) &&
                  std::is_sorted(state->times.begin(), state->times.end());
  return state;
}

// The lock covers just the pointer copy. The State is never modified after it is made, so the
// caller can go on reading its snapshot after a setData.
std::shared_ptr<const VQPin::State> VQPin::state() const {
  std::lock_guard guard(lock_);
  return state_;
}

QVariantMap VQPin::data() const { return state()->data; }

void VQPin::setData(const QVariantMap &data) {
  // The new state is built before the lock is taken, so readers wait only for the pointer
  // assignment.
  auto next = makeState(data);
  std::lock_guard guard(lock_);
  state_ = std::move(next);
}

QString VQPin::name() const { return state()->data.value(kName).toString(); }
QVariant VQPin::range() const { return state()->data.value(kRange); }
QVariant VQPin::keyFrames() const { return state()->data.value(kKeyFrames); }
// A stored value wins: a pin with both "value" and "keyFrames" counts as constant, as it does in
// valueAt and keyFrameAt.
bool VQPin::isAnimated() const { return !state()->constant && state()->animated; }

double VQPin::min() const {
  const QVariant r = range();
  return VQVector::isVector(r) ? r.value<VQVector>().at(0) : 0.0;
}

double VQPin::max() const {
  const QVariant r = range();
  return VQVector::isVector(r) ? r.value<VQVector>().at(1) : 0.0;
}

QVariant VQPin::valueAt(const vq_sptr<zi_context> &context) const {
  const auto s = state();
  if (s->constant)
    return s->data.value(kValue);
  if (s->animated)
    return NSValueFromVQValue(pin_ ? pin_->_value(context) : nullptr);
  return 0;
}

QVariantMap VQPin::keyFrameAt(const vq_sptr<zi_context> &context) const {
  const auto s = state();
  if (s->constant || !s->animated)
    return {};
  const double t = context ? context->_time() : 0.0;
  const std::vector<double> &times = s->times;
  const size_t n = times.size();
  // An animated pin without keys still answers with both flags set to false, which callers can
  // tell from the empty map of a constant pin.
  if (n == 0)
    return flagsOnly(false, false);
  if (!s->sorted) {
    // Without order every key has to be visited, since a match may follow keys that lie before or
    // after t. The first match in list order wins.
    bool prev = false, next = false;
    for (size_t i = 0; i < n; ++i) {
      if (atKey(times[i], t))
        return s->flaggedKeys[i];
      prev = prev || before(times[i], t);
      next = next || after(times[i], t);
    }
    return flagsOnly(prev, next);
  }
  // In time order the keys at t form one run, found by halving: a key more
  // than |t|/1100 away can never be within 1/1200 of the larger magnitude.
  const double window = std::fabs(t) / 1100.0;
  // The window is slightly wider than the tolerance, so atKey still decides. At t = 11 it spans
  // 10.99 to 11.01: a key at 10.992 matches, while one at 10.9905 is visited but rejected.
  for (size_t i = size_t(std::lower_bound(times.begin(), times.end(), t - window) - times.begin());
       i < n && times[i] <= t + window; ++i)
    if (atKey(times[i], t))
      return s->flaggedKeys[i];
  // Being before t only gets easier for earlier keys, so the first and last
  // keys decide.
  return flagsOnly(before(times.front(), t), after(times.back(), t));
}

// Asks the engine object for its animated interface, unlike VQPin::isAnimated, which goes by the
// converted dictionary.
QString VQPinMenuItem::iconNameFor(const QVariantMap &pinInfo) {
  const std::shared_ptr<VQObject> pin = VQObjectFromVariant(pinInfo.value(QStringLiteral("pin")));
  const vq_sptr<zi_object> base = pin ? pin->base() : nullptr;
  return vq_query<zi_animpin>(base) ? QStringLiteral("KFIconAnimSmallAlt-N") : QStringLiteral("KFIconBlankSmallAlt");
}

VQPinMenuItem *VQPinMenuItem::itemWithTitle(const QString &title, const QVariantMap &pinInfo) {
  auto *item = new VQPinMenuItem(title);
  item->setData(pinInfo);
  const QString icon = iconNameFor(pinInfo);
  item->setIcon(QIcon(QPixmap::fromImage(VQImage::imageNamed(icon).toImage())));
  // Keeps the chosen icon's name readable on the item, next to the rendered pixmap.
  item->setObjectName(icon);
  return item;
}
