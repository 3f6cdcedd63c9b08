#include "inspector/VQParamCtrlCache.h"

#include "inspector/VQParamCtrl.h"

#include <QWidget>

namespace {

// A view on screen, or placed in a row (the group holding it lays it out
// later, also on a hidden tab page), must keep its control.
bool isHeld(const VQParamCtrl *ctrl) {
  const QWidget *view = ctrl->view();
  return view && (view->isVisible() || view->parentWidget());
}

} // namespace

VQParamCtrlCache &VQParamCtrlCache::theCache() {
  // Kept until the process ends: its widgets must not outlive the application
  // object in a static destructor.
  static auto *cache = new VQParamCtrlCache;
  return *cache;
}

VQParamCtrlCache::~VQParamCtrlCache() { removeAll(); }

QString VQParamCtrlCache::keyForInfo(const QVariantMap &info, const char *className) {
  const auto part = [&](const char *key) {
    const QVariant value = info.value(QString::fromLatin1(key));
    return value.isValid() ? value.toString() : QStringLiteral("(null)");
  };
  return QStringLiteral("%1/%2#%3").arg(part("parentName"), part("name"), QString::fromLatin1(className));
}

VQParamCtrl *VQParamCtrlCache::ctrlWithInfo(const QVariantMap &info, const char *className,
                                            const std::function<VQParamCtrl *()> &create) {
  const QString key = keyForInfo(info, className);
  if (auto found = index_.find(key); found != index_.end()) {
    auto entry = found.value();
    // A control whose view went with its parent is made again.
    if (entry->ctrl->view()) {
      order_.splice(order_.begin(), order_, entry);
      return entry->ctrl;
    }
    delete entry->ctrl;
    order_.erase(entry);
    index_.erase(found);
  }
  VQParamCtrl *ctrl = create();
  order_.push_front({key, ctrl});
  index_.insert(key, order_.begin());
  evict();
  return ctrl;
}

void VQParamCtrlCache::setCapacity(int capacity) {
  capacity_ = std::max(1, capacity);
  evict();
}

void VQParamCtrlCache::evict() {
  auto at = order_.end();
  while (int(order_.size()) > capacity_ && at != order_.begin()) {
    --at;
    if (isHeld(at->ctrl) || at == order_.begin())
      continue;
    index_.remove(at->key);
    at->ctrl->deleteLater(); // takes its view along
    at = order_.erase(at);
  }
}

void VQParamCtrlCache::removeAll() {
  for (Entry &entry : order_)
    delete entry.ctrl;
  order_.clear();
  index_.clear();
}
