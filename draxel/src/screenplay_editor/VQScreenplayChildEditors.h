#pragma once
// The base of the editor's shots, title page and outline modes.

#include "kit/VQViewController.h"
#include "screenplay_editor/VQScreenplayNode.h"

// A mode's view controller: its root and reload; alone, a stand-in view with a title.
class VQScreenplayModeViewController : public VQViewController {
  Q_OBJECT
public:
  VQScreenplayModeViewController(const QString &title, QObject *parent = nullptr);
  virtual void reloadData() { ++reloads; }
  VQScreenplayNodePtr root;
  int reloads = 0;

protected:
  // For modes that build their own view.
  explicit VQScreenplayModeViewController(QObject *parent) : VQViewController(parent) {}
};
