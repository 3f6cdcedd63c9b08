#include "inspector/VQInspectorViewController.h"

VQInspectorViewController::VQInspectorViewController(QObject *parent) : VQViewController(parent) {
  setView(new QWidget);
}

QVariantMap VQInspectorViewController::uiSettings() const {
  return {{QStringLiteral("closedGroups"), closedGroups_}, {QStringLiteral("reorderedGroups"), reorderedGroups_}};
}

void VQInspectorViewController::updateUISettings(const QVariantMap &settings) {
  closedGroups_ = settings.value(QStringLiteral("closedGroups")).toMap();
  reorderedGroups_ = settings.value(QStringLiteral("reorderedGroups")).toMap();
}
