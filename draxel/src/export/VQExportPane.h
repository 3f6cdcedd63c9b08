#pragma once
// What the export panes share: the movie name and where it is written. A
// typed name always gets the extension "mov"; a name with "/" is refused;
// committing a name that names an existing file asks whether to replace it.
// Each pane answers its settings dictionary with getSettings.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <initializer_list>

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class VQExportPane : public QObject {
  Q_OBJECT
public:
  ~VQExportPane() override;

  QWidget *view() const { return view_; }
  virtual QVariantMap getSettings() = 0;
  virtual void initTitles(const QString &shortTitle, const QString &longTitle);
  virtual void setFrameRate(double rate);
  void setSignInBlock(std::function<void()> block) { signInBlock_ = std::move(block); }

  // The name and the path.
  void setPath(const QString &name);
  bool updatePath(const QString &name);
  bool nameModified() const;
  bool updateName();
  void nameChanged() { updateName(); }
  void useStructuredNameChanged();
  void pathPressed();
  // A name whose extension (after the last "/") is not "mov", in any case,
  // gets it instead.
  static QString movieFileName(const QString &name);
  // "Scene 4.mov" with "-YouTube" is "Scene 4-YouTube.mov".
  static QString addService(const QString &service, const QString &title);
  // The user's videos folder, made when it is missing; the home folder when
  // it cannot be made or written.
  static QString defaultSaveDirectory();

  bool overwrite() const { return overwrite_; }
  QString videoTitle() const { return videoTitle_; }
  QString shortTitle() const { return shortTitle_; }
  QString longTitle() const { return longTitle_; }
  QString saveDirectory() const { return saveDirectory_; }
  double frameRate() const { return frameRate_; }

  QLineEdit *nameField() const { return nameField_; }
  QLabel *pathLabel() const { return pathLabel_; }
  QPushButton *pathButton() const { return pathButton_; }
  QCheckBox *structuredNameButton() const { return structuredNameButton_; }
  QLabel *fpsLabel() const { return fpsLabel_; }

  // The value at a pop-up's position in a fixed list; "" outside it.
  static QString translatedItemWithIndex(int index, const QStringList &items);

protected:
  // alertTitle: the replace alert's window title; service: the title suffix;
  // a save-panel choice moves the save folder only when panelMovesFolder.
  VQExportPane(const QString &defaultTitle, const QString &alertTitle, const QString &service, bool panelMovesFolder);
  // Makes the name field, structured-name box, path label and button and
  // frame-rate label in view_.
  void buildNameControls();
  // The basic and advanced groups side by side, over the path row.
  void layOutGroups(QBoxLayout *root, QWidget *basic, QWidget *advanced);
  static QComboBox *makePopUp(QWidget *parent, const QStringList &items, int selected = 0);
  // Widgets left to right; a null entry stretches.
  static QHBoxLayout *row(std::initializer_list<QWidget *> widgets);
  bool eventFilter(QObject *watched, QEvent *event) override;
  void signInPressed();

  QPointer<QWidget> view_;
  QLineEdit *nameField_ = nullptr;
  QLabel *pathLabel_ = nullptr;
  QPushButton *pathButton_ = nullptr;
  QCheckBox *structuredNameButton_ = nullptr;
  QLabel *fpsLabel_ = nullptr;
  bool overwrite_ = false;
  double frameRate_ = 0;
  QString videoTitle_, shortTitle_, longTitle_, saveDirectory_;
  std::function<void()> signInBlock_;

private:
  QString alertTitle_, service_;
  bool panelMovesFolder_;
};

// A check box pair kept alike, and pop-up pairs kept at one position.
void VQSyncTwins(QCheckBox *sender, QCheckBox *basic, QCheckBox *advanced);
void VQSyncPopups(QObject *sender, QComboBox *basic, QComboBox *advanced);
