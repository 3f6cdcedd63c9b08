#pragma once
// The welcome window: create a project (title, structure, screenplay, format),
// open a recent one from its tile, or open any package. One for the run.
#include "export/VQVideoFormatCtrl.h"
#include "shell/VQProjectItem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;

class VQWelcomeCtrl : public QObject, public VQVideoFormatChooserDelegate {
  Q_OBJECT
public:
  // The defaults key asking that open windows come back after a quit: off
  // while the welcome window shows at launch.
  static inline const QString kQuitKeepsWindowsKey = QStringLiteral("NSQuitAlwaysKeepsWindows");

  static VQWelcomeCtrl &sharedWelcomeCtrl();

  void show();
  // The Open panel for a project package, then the project it chose.
  void openFromPanel(QWidget *parent);
  void hide();
  bool isVisible() const { return visible_; }
  // Built afresh from the controls on every call (loads the window).
  QVariantMap settingsDict();
  void initRecentProjects();
  void selectProjectItem(VQProjectItem *item);
  void launchProjectItem(VQProjectItem *item);
  void showUserNotification(const QString &title, const QString &subtitle);

  // Actions; each acts only for its own control where a sender is given.
  void chooseClicked();
  void closeClicked();
  void helpClicked();
  void showWelcomeClicked();
  void newClicked(QObject *sender);
  void recentClicked(QObject *sender);
  void openClicked(QObject *sender);
  void firstClipClicked(QObject *sender);
  void pathButtonClicked(QObject *sender);
  void structureChanged(QObject *sender);
  // Return or Enter run the action button when it is enabled; true when used.
  bool keyDown(int key);

  QWidget *window();
  bool isWindowLoaded() const { return window_ != nullptr; }
  const std::vector<std::shared_ptr<VQProjectItem>> &projectItems() const { return projectItems_; }
  VQProjectItem *selectedItem() const { return selectedItem_.get(); }
  VQVideoFormatCtrl *videoFormatCtrl() const { return videoFormatCtrl_.get(); }

  // Controls, for the window's own wiring and for tests.
  QStackedWidget *tabView() const { return tabView_; }
  QWidget *nuProjectTab() const { return nuProjectTab_; }
  QWidget *recentProjectsTab() const { return recentProjectsTab_; }
  QListView *recentProjectsView() const { return recentProjectsView_; }
  QPushButton *nuButton() const { return nuButton_; }
  QPushButton *recentButton() const { return recentButton_; }
  QPushButton *openButton() const { return openButton_; }
  QPushButton *chooseButton() const { return chooseButton_; }
  QPushButton *closeButton() const { return closeButton_; }
  QCheckBox *showWelcomeButton() const { return showWelcomeButton_; }
  QLabel *buildLabel() const { return buildLabel_; }
  QLineEdit *titleField() const { return titleField_; }
  QLineEdit *screenplayPathField() const { return screenplayPathField_; }
  QPushButton *screenplayPathButton() const { return screenplayPathButton_; }
  QRadioButton *noStructureButton() const { return noStructureButton_; }
  QRadioButton *defaultStructureButton() const { return defaultStructureButton_; }
  QRadioButton *screenplayStructureButton() const { return screenplayStructureButton_; }
  QCheckBox *firstClipCheckbox() const { return firstClipCheckbox_; }
  QComboBox *frameRatePopUp() const { return frameRatePopUp_; }
  QComboBox *audioPopUp() const { return audioPopUp_; }

signals:
  // The window was closed by the user (its close button or Escape).
  void windowClosedByUser();

private:
  VQWelcomeCtrl();
  void loadWindow();
  void buildNewTab();
  void buildRecentTab();
  void reportError(const QString &message);

  QWidget *window_ = nullptr;
  bool visible_ = false;
  std::vector<std::shared_ptr<VQProjectItem>> projectItems_;
  std::shared_ptr<VQProjectItem> selectedItem_;
  std::unique_ptr<VQVideoFormatCtrl> videoFormatCtrl_;
  VQProjectItemModel *recentProjectsCtrl_ = nullptr;

  QStackedWidget *tabView_ = nullptr;
  QWidget *nuProjectTab_ = nullptr;
  QWidget *recentProjectsTab_ = nullptr;
  QListView *recentProjectsView_ = nullptr;
  QPushButton *nuButton_ = nullptr;
  QPushButton *recentButton_ = nullptr;
  QPushButton *openButton_ = nullptr;
  QPushButton *chooseButton_ = nullptr;
  QPushButton *closeButton_ = nullptr;
  QPushButton *helpButton_ = nullptr;
  QCheckBox *showWelcomeButton_ = nullptr;
  QLabel *buildLabel_ = nullptr;
  QLineEdit *titleField_ = nullptr;
  QLineEdit *screenplayPathField_ = nullptr;
  QPushButton *screenplayPathButton_ = nullptr;
  QRadioButton *noStructureButton_ = nullptr;
  QRadioButton *defaultStructureButton_ = nullptr;
  QRadioButton *screenplayStructureButton_ = nullptr;
  QCheckBox *firstClipCheckbox_ = nullptr;
  QWidget *videoFormatChooser_ = nullptr;
  QComboBox *frameRatePopUp_ = nullptr;
  QComboBox *audioPopUp_ = nullptr;
  QLabel *resolutionLabel_ = nullptr;
  QLabel *frameRateLabel_ = nullptr;
  QLabel *audioLabel_ = nullptr;
};
