#include "inspector/VQInspectorViewController.h"

#include "ui/VQPlaceholderLabel.h"

#include <QVBoxLayout>

VQInspectorViewController::VQInspectorViewController(QObject *parent) : VQViewController(parent) {
  // Until the inspector lands its pane says what it is.
  auto *pane = new QWidget;
  auto *layout = new QVBoxLayout(pane);
  layout->addWidget(VQMakePlaceholderLabel(tr("Inspector"), pane));
  setView(pane);
}

QVariantMap VQInspectorViewController::uiSettings() const {
  return {{QStringLiteral("closedGroups"), closedGroups_}, {QStringLiteral("reorderedGroups"), reorderedGroups_}};
}

void VQInspectorViewController::updateUISettings(const QVariantMap &settings) {
  closedGroups_ = settings.value(QStringLiteral("closedGroups")).toMap();
  reorderedGroups_ = settings.value(QStringLiteral("reorderedGroups")).toMap();
}
