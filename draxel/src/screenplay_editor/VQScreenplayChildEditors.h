#pragma once
// The editor's shots, title page and outline modes, each a view of its own;
// until they are built they show a plain page and offer only what the
// window calls on them.

#include "kit/VQViewController.h"
#include "screenplay_editor/VQScreenplayNode.h"

#include <QVariantMap>

class QTextEdit;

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

// The breakdown column of the shots mode: its selected shot mark.
class VQScreenplayBreakdownView : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  struct Segment {
    QVariantMap info; // "handle": the shot's asset handle
  };
  const Segment *selectedSegment() const { return selected_ ? &*selected_ : nullptr; }
  void selectSegment(const QVariantMap &info) { selected_ = Segment{info}; }
  void reloadSegmentViews() {}

private:
  std::optional<Segment> selected_;
};

class VQScreenplayShotEditorViewController : public VQScreenplayModeViewController {
  Q_OBJECT
public:
  explicit VQScreenplayShotEditorViewController(QObject *parent = nullptr);
  void setTextView(QTextEdit *textView) { textView_ = textView; }
  QTextEdit *textView() const { return textView_; }
  VQScreenplayBreakdownView *breakdownView() const { return breakdownView_; }
  void setLibrary(const vq_sptr<zi_library> &library) { library_ = library; }
  QWidget *shotInfoPopover() const { return nullptr; }
  void setShotInfoPopoverShouldClose(bool close) { shotInfoPopoverShouldClose_ = close; }

private:
  QTextEdit *textView_ = nullptr;
  VQScreenplayBreakdownView *breakdownView_ = nullptr;
  vq_sptr<zi_library> library_;
  bool shotInfoPopoverShouldClose_ = false;
};
