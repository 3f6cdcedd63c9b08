#pragma once
// The inspector pane as the document sees it, until the inspector lands: its
// group state ("closedGroups", "reorderedGroups") and what it was asked to do.
// Every call is also appended to `calls`, so tests can read the order.

#include "kit/VQViewController.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

class VQObject;
class VQParamMediator;

class VQInspectorViewController : public VQViewController {
  Q_OBJECT
public:
  explicit VQInspectorViewController(QObject *parent = nullptr);
  static VQInspectorViewController *createController() { return new VQInspectorViewController; }

  QVariantMap uiSettings() const;
  void updateUISettings(const QVariantMap &settings);
  void refresh() {
    ++refreshes;
    calls << QStringLiteral("refresh");
  }
  void clearSelection() {
    ++clears;
    calls << QStringLiteral("clearSelection");
  }
  void updateSelection(const QVariantMap &info, const std::shared_ptr<VQParamMediator> &mediator) {
    shownInfo = info;
    this->mediator = mediator;
    calls << QStringLiteral("updateSelection");
  }
  void timeChanged(double seconds) {
    time = seconds;
    calls << QStringLiteral("timeChanged");
  }
  void textSelectionChanged(const QVariant &range) {
    textRange = range;
    calls << QStringLiteral("textSelectionChanged");
  }
  void clipModified(const std::shared_ptr<VQObject> &, const QVariant &) { calls << QStringLiteral("clipModified"); }
  void formatChanged(const QVariantMap &info) {
    formats << info;
    calls << QStringLiteral("formatChanged");
  }

  int refreshes = 0;
  int clears = 0;
  QStringList calls;
  QVariantMap shownInfo;
  std::shared_ptr<VQParamMediator> mediator;
  double time = 0;
  QVariant textRange;
  QList<QVariantMap> formats;

private:
  QVariantMap closedGroups_;
  QVariantMap reorderedGroups_;
};
