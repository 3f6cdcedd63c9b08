#pragma once
// The video frame size chooser: seven named sizes and "Custom" with a free
// width and height. Owners embed its view in place of a placeholder and read
// the choice as a format string: a preset name, or "Custom <w> x <h>".
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

class VQVideoFormatChooserDelegate {
public:
  virtual ~VQVideoFormatChooserDelegate() = default;
  virtual void formatChanged(QObject *sender) { (void)sender; }
  virtual void customFormatChanged(QObject *sender) { (void)sender; }
};

class VQVideoFormatCtrl : public QObject {
  Q_OBJECT
public:
  explicit VQVideoFormatCtrl(QObject *parent = nullptr);
  ~VQVideoFormatCtrl() override;

  QWidget *view() const { return view_; }
  // Puts the view where the placeholder was (same parent, geometry and
  // layout slot) and deletes the placeholder.
  void replacePlaceholder(QWidget *placeholder);

  void setDelegate(VQVideoFormatChooserDelegate *delegate) { delegate_ = delegate; }
  void setEnabled(bool enabled);

  QSizeF getVideoResolution() const;
  QSizeF getCustomSize() const;
  QString getFormat() const;
  void setFormat(const QString &format);
  void setFixedFormat(const QString &format);

  // Actions of the pop-up and the custom fields; other senders are ignored.
  void formatChanged(QObject *sender);
  void customFormatChanged(QObject *sender);

  QComboBox *videoFormatPopUp() const { return videoFormatPopUp_; }
  QLabel *videoFormatLabel() const { return videoFormatLabel_; }
  QLineEdit *customWidthTextField() const { return customWidthTextField_; }
  QLineEdit *customHeightTextField() const { return customHeightTextField_; }
  QLabel *customXLabel() const { return customXLabel_; }
  int customX() const { return customX_; }
  int customY() const { return customY_; }
  const QString &selectedFormat() const { return selectedFormat_; }

  static const QString &customTitle();

private:
  void setCustomFormat(const QString &format);
  void updateCustomFormatUI();
  void showSizeLabel();
  int selectedIndex() const;

  QPointer<QWidget> view_;
  QComboBox *videoFormatPopUp_ = nullptr;
  QLabel *videoFormatLabel_ = nullptr;
  QLineEdit *customWidthTextField_ = nullptr;
  QLineEdit *customHeightTextField_ = nullptr;
  QLabel *customXLabel_ = nullptr;
  VQVideoFormatChooserDelegate *delegate_ = nullptr;
  int customX_ = 0;
  int customY_ = 0;
  QString selectedFormat_;
};
