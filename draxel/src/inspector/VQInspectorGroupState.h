#pragma once
// What the inspector remembers per selected object (by handle) and tab: the
// names of the groups the user closed and the order the user dragged the
// groups into (row k shows the group at position order[k]).

#include "inspector/VQInspectorViewController.h"
#include "library/VQObject.h"

#include <QHash>
#include <QList>
#include <QStringList>

struct VQInspectorViewController::GroupState {
  QHash<VQObjectKey, QHash<QString, QStringList>> closedGroups;
  QHash<VQObjectKey, QHash<QString, QList<int>>> reorderedGroups;
};
