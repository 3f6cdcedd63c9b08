/*
 * Declares the single controller of the preferences window, with accessors to its widgets and the
 * state that lasts from one opening to the next. A round runs from show(), or
 * showWithCompletionHandler(), through okClicked() or cancelClicked() to hide(). The constructor
 * builds the window, so the widget pointers are set before sharedInstance() returns.
 */
#pragma once
// The preferences window: fourteen user defaults, written back only by OK,
// and the sparse-view layout, which changes at once and Cancel restores.
#include <QObject>
#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

class VQPreferencesCtrl : public QObject {
  Q_OBJECT
public:
  static VQPreferencesCtrl &sharedInstance();

  void show();
  void showWithCompletionHandler(std::function<void(bool)> handler);
  // Dismisses the window without saving or restoring anything; okClicked() and cancelClicked() do
  // their part first and then call it.
  void hide();
  void okClicked();
  void cancelClicked();
  void sparseViewAction();
  void showLibraryAssetsLockInfo();
  void readPrefs();
  void setPrefs();
  // Return and Enter act as OK while OK is enabled; true when used.
  bool keyDown(int key);
  // Switches the project window's layout through its centre bar (YES: compact).
  static void updateCenterBarViewController(bool sparse);

  QWidget *window() const { return window_; }
  // The controller's own flag, set by show() and cleared by hide(), not the widget's visibility.
  bool isVisible() const { return visible_; }
  // Tells how the last round ended; okClicked() and cancelClicked() set it, and show() does not
  // reset it.
  bool okPressed() const { return okPressed_; }
  bool oldSparseState() const { return oldSparseState_; }

  // The widgets belong to the window, their Qt parent, so callers must not delete them.
  QLineEdit *startTimecodeField() const { return startTimecodeField_; }
  QLineEdit *stillDurationField() const { return stillDurationField_; }
  QLineEdit *transitionDurationField() const { return transitionDurationField_; }
  QComboBox *timecodeUnitPopup() const { return timecodeUnitPopup_; }
  QComboBox *stillUnitPopup() const { return stillUnitPopup_; }
  QComboBox *transitionUnitPopup() const { return transitionUnitPopup_; }
  QComboBox *fontPopup() const { return fontPopup_; }
  QComboBox *fontSizeComboBox() const { return fontSizeComboBox_; }
  QCheckBox *sparseViewButton() const { return sparseViewButton_; }
  QCheckBox *lockLibAssetsButton() const { return lockLibAssetsButton_; }
  QCheckBox *showWelcomeButton() const { return showWelcomeButton_; }
  QCheckBox *logActivityButton() const { return logActivityButton_; }
  QCheckBox *firstClipInButton() const { return firstClipInButton_; }
  QCheckBox *sceneHeadersBoldButton() const { return sceneHeadersBoldButton_; }
  QCheckBox *sceneHeadersUnderlinedButton() const { return sceneHeadersUnderlinedButton_; }
  QCheckBox *sceneHeadersDoubleSpacedButton() const { return sceneHeadersDoubleSpacedButton_; }
  QPushButton *okButton() const { return okButton_; }
  QPushButton *cancelButton() const { return cancelButton_; }

private:
  VQPreferencesCtrl();
  void buildWindow();

  // Turns null by itself if the window is destroyed.
  QPointer<QWidget> window_;
  bool visible_ = false;
  bool okPressed_ = false;
  bool libAssetsLocked_ = true;
  // Sparse state at the last show(), which cancelClicked() compares with the box.
  bool oldSparseState_ = false;
  // Starting values until readPrefs() loads the stored ones; the units are held by the pop-ups
  // beside the fields.
  int stillDuration_ = 5;
  int transitionDuration_ = 1;
  std::function<void(bool)> completionHandler_;

  // Null only until buildWindow() has run.
  QLineEdit *startTimecodeField_ = nullptr;
  QLineEdit *stillDurationField_ = nullptr;
  QLineEdit *transitionDurationField_ = nullptr;
  QComboBox *timecodeUnitPopup_ = nullptr;
  QComboBox *stillUnitPopup_ = nullptr;
  QComboBox *transitionUnitPopup_ = nullptr;
  QComboBox *fontPopup_ = nullptr;
  QComboBox *fontSizeComboBox_ = nullptr;
  QCheckBox *sparseViewButton_ = nullptr;
  QCheckBox *lockLibAssetsButton_ = nullptr;
  QCheckBox *showWelcomeButton_ = nullptr;
  QCheckBox *logActivityButton_ = nullptr;
  QCheckBox *firstClipInButton_ = nullptr;
  QCheckBox *sceneHeadersBoldButton_ = nullptr;
  QCheckBox *sceneHeadersUnderlinedButton_ = nullptr;
  QCheckBox *sceneHeadersDoubleSpacedButton_ = nullptr;
  QPushButton *cancelButton_ = nullptr;
  QPushButton *okButton_ = nullptr;
};

// The integer a text yields: its leading number, 0 when it has none.
int VQLeadingInteger(const QString &text);
