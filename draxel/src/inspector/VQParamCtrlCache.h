#pragma once
// The process-wide store of leaf parameter controls, so that a parameter that
// comes back with the next selection keeps its control and view. Keyed by the
// parameter's "parentName", "name" and the control class, so a parameter that
// changes type never gets a control of the wrong class. Least recently used
// controls are dropped beyond the capacity, never one whose view is shown.

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <list>
#include <memory>

class VQParamCtrl;

class VQParamCtrlCache {
public:
  static VQParamCtrlCache &theCache();
  ~VQParamCtrlCache();

  static QString keyForInfo(const QVariantMap &info, const char *className);

  // The control stored for the info and class, or a new one from create,
  // stored before it is returned. Not configured, not placed.
  VQParamCtrl *ctrlWithInfo(const QVariantMap &info, const char *className,
                            const std::function<VQParamCtrl *()> &create);
  template <class Ctrl> Ctrl *ctrlWithInfo(const QVariantMap &info) {
    return static_cast<Ctrl *>(
        ctrlWithInfo(info, Ctrl::staticMetaObject.className(), [] { return static_cast<VQParamCtrl *>(Ctrl::createCtrl()); }));
  }

  int count() const { return int(order_.size()); }
  int capacity() const { return capacity_; }
  void setCapacity(int capacity);
  void removeAll();

private:
  struct Entry {
    QString key;
    VQParamCtrl *ctrl;
  };
  void evict();

  std::list<Entry> order_; // most recently used first
  QHash<QString, std::list<Entry>::iterator> index_;
  int capacity_ = 512;
};
