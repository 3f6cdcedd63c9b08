#pragma once
// The inspector pane as the document sees it, until the inspector lands: its
// group state ("closedGroups", "reorderedGroups") and what it was asked to do.

#include "kit/VQViewController.h"

#include <QVariantMap>

class VQInspectorViewController : public VQViewController {
  Q_OBJECT
public:
  explicit VQInspectorViewController(QObject *parent = nullptr);
  static VQInspectorViewController *createController() { return new VQInspectorViewController; }

  QVariantMap uiSettings() const;
  void updateUISettings(const QVariantMap &settings);
  void refresh() { ++refreshes; }
  void clearSelection() { ++clears; }

  int refreshes = 0;
  int clears = 0;

private:
  QVariantMap closedGroups_;
  QVariantMap reorderedGroups_;
};
