#pragma once
// Which document a window shows: a widget finds its document through its
// window. An entry goes away with either the window or the document.

#include <QObject>

class QWidget;

class VQDocumentRegistry {
public:
  static void registerWindow(QWidget *window, QObject *document);
  static void unregisterWindow(QWidget *window);
  // The document of the widget's top-level window, or null.
  static QObject *documentForWidget(const QWidget *widget);
  template <class T> static T *documentFor(const QWidget *widget) {
    return dynamic_cast<T *>(documentForWidget(widget));
  }
};
