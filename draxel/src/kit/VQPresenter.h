#pragma once
// Alerts, open and save panels and URL opening behind one interface, so that
// code that asks the user can be driven by tests without blocking.

#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

class QPrinter;
class QWidget;

struct VQAlert {
  enum class Style { Warning, Informational, Critical };
  Style style = Style::Warning;
  QString windowTitle;
  QString message;
  QString informativeText;
  QStringList buttons; // first is the default; empty gives one "OK" button
  bool showsSuppressionButton = false;
  bool suppressionChecked = false;
  QString suppressionTitle; // empty: "Do not show this message again"
  // An editable text accessory (a one-line field, or several lines when multiLine).
  bool hasAccessoryText = false;
  QString accessoryText;
  bool accessoryMultiLine = false;
  QSize accessorySize;   // points; empty for the default size
  int accessoryMaxLength = 0; // 0: no limit
};

struct VQAlertResponse {
  static constexpr int FirstButton = 0;
  int button = FirstButton; // index into the alert's buttons
  bool suppressionChecked = false;
  QString accessoryText;
};

struct VQOpenPanel {
  QString title;
  QString message;
  QString directory;
  QStringList fileTypes; // extensions without the dot; empty allows all
  bool canChooseFiles = true;
  bool canChooseDirectories = false;
  bool allowsMultipleSelection = false;
  bool canCreateDirectories = false;
  bool showsHiddenFiles = false;
  // Directories with one of these extensions are documents: chosen as a whole, not entered.
  QStringList packageTypes;
};

struct VQSavePanel {
  QString title;
  QString message;
  QString directory;
  QString fileName;
  QStringList fileTypes; // the first one is appended when the name has none of them
  bool canCreateDirectories = true;
  // A name with an extension not among fileTypes keeps it.
  bool allowsOtherFileTypes = false;
  // The path with the first file type appended when it ends in none of them
  // (or, allowing other types, when it has no extension).
  QString pathWithFileType(const QString &path) const;
};

class VQPresenter {
public:
  virtual ~VQPresenter();

  virtual VQAlertResponse runAlert(const VQAlert &alert, QWidget *parent = nullptr) = 0;
  // The chosen paths, empty when cancelled.
  virtual QStringList runOpenPanel(const VQOpenPanel &panel, QWidget *parent = nullptr) = 0;
  // The chosen path, empty when cancelled.
  virtual QString runSavePanel(const VQSavePanel &panel, QWidget *parent = nullptr) = 0;
  // Lets the user choose where and how the printer prints; false when cancelled.
  virtual bool runPrintPanel(QPrinter &printer, QWidget *parent = nullptr) = 0;
  virtual bool openUrl(const QUrl &url) = 0;

  // The document's helpers. displayAlert shows one default button;
  // displayQuestion answers true only for "Continue".
  void displayAlert(const QString &message, const QString &info, const QString &title, QWidget *parent = nullptr);
  void displayError(const QString &message, const QString &info, QWidget *parent = nullptr);
  bool displayQuestion(const QString &title, const QString &message, const QString &info, QWidget *parent = nullptr);

  // The presenter the program uses; the widget presenter unless replaced.
  static VQPresenter &shared();
  // Not owned; nullptr restores the widget presenter.
  static void setShared(VQPresenter *presenter);
};
