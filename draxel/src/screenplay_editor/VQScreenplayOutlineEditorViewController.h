#pragma once
// The screenplay editor's outline mode: the shown story as a plain-text
// outline (show title, sequences, scenes and, on request, shots with numbers
// and synopses, indented by depth). Six options choose what the lines hold;
// they are kept in the defaults and come back with the next window.

#include "screenplay_editor/VQScreenplayChildEditors.h"

#include <QStringList>

class QPlainTextEdit;
class QToolButton;

class VQScreenplayOutlineEditorViewController : public VQScreenplayModeViewController {
  Q_OBJECT
public:
  enum Option { ShowSceneHeader, ShowSceneNumber, ShowSceneSynopsis, ShowSeqPrefix, ShowSeqSynopsis, ShowShots };
  static constexpr int optionCount = 6;

  explicit VQScreenplayOutlineEditorViewController(QObject *parent = nullptr);

  bool option(Option option) const { return options_[option]; }
  // Stores a changed value, keeps it in the defaults and reloads; the same value does nothing.
  void setOption(Option option, bool value);
  static QString optionKey(Option option);

  // The project's story level names, index i for depth i (the show's first); read at the next reload.
  QStringList levelNames;

  void reloadData() override;
  QStringList screenplayOutlineTextForNode(const VQScreenplayNode &node) const;

  QPlainTextEdit *textView() const { return textView_; }
  QWidget *popover() const { return popover_; }
  void showConfigurationPopover(QWidget *sender = nullptr);

private:
  void buildPopover();

  bool options_[optionCount];
  QPlainTextEdit *textView_ = nullptr;
  QToolButton *optionsButton_ = nullptr;
  QWidget *popover_ = nullptr;
};
