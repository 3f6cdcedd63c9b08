#pragma once
// A pane's empty state: a short centred grey line saying what goes there.
#include <QLabel>
#include <QString>

QLabel *VQMakePlaceholderLabel(const QString &text, QWidget *parent = nullptr);
