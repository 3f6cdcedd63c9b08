#pragma once
// The screenplay editor as the document sees it, until the editor lands: the
// levels it offers, the node it shows and the selection it follows.

#include "kit/VQViewController.h"
#include "story/VQStoryNode.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class VQScreenplayEditorViewController : public VQViewController {
  Q_OBJECT
public:
  explicit VQScreenplayEditorViewController(QObject *parent = nullptr) : VQViewController(parent) {}

  void setLevelNames(const QStringList &names) { levelNames = names; }
  void updateSelection(const QList<VQStoryNodePtr> &nodes) { selection = nodes; }
  void reloadPreferences() { ++preferenceReloads; }

  QStringList levelNames;
  QList<VQStoryNodePtr> selection;
  int preferenceReloads = 0;
};

class VQScreenplayEditorWindowController : public QObject {
  Q_OBJECT
public:
  VQScreenplayEditorWindowController();
  ~VQScreenplayEditorWindowController() override;

  QWidget *window() const { return window_.get(); }
  VQScreenplayEditorViewController *screenplayEditorViewController() const { return viewController_; }

private:
  std::unique_ptr<QWidget> window_;
  VQScreenplayEditorViewController *viewController_;
};
