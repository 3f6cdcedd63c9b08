#pragma once
// The name for a copy of an item among its siblings: "Scene copy", then
// "Scene copy 2", "Scene copy 3", ...; tags and story nodes share the rule.

#include <QString>
#include <QStringList>

QString VQNameOfCopy(const QString &name, const QStringList &siblingNames);
