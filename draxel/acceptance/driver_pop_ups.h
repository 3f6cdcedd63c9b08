// Picks an item of a pop-up button as the user does: a click opens its
// list, a click on the item's row chooses it.
#pragma once

#include "driver_checks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace driver {
// Whether the list opened and the item was chosen.
inline bool chooseWithMouse(QComboBox *popUp, const QString &text) {
  QString chosen;
  const QMetaObject::Connection heard =
      QObject::connect(popUp, &QComboBox::textActivated, popUp, [&](const QString &item) { chosen = item; });
  QTest::mouseClick(popUp, Qt::LeftButton, {}, popUp->rect().center());
  QAbstractItemView *list = popUp->view();
  spinUntil([&] { return list->isVisible(); });
  // A release within the double-click time of the opening click is ignored.
  spinUntil([] { return false; }, QApplication::doubleClickInterval() + 300);
  const QModelIndex row = list->model()->index(popUp->findText(text), 0);
  if (list->isVisible() && row.isValid()) {
    list->scrollTo(row);
    QTest::mouseMove(list->viewport(), list->visualRect(row).center());
    spinUntil([] { return false; }, 100);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
  }
  spinUntil([&] { return !chosen.isEmpty(); });
  QObject::disconnect(heard);
  return chosen == text;
}
} // namespace driver
