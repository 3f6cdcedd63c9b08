#pragma once
// A story arc: a group row ("arc.group") whose table holds one plot-point row
// ("plot-point") per plot point: its position on a text slider, its prefix
// in a pop-up and the rest of its note in a field. Rows are reordered by
// dragging them within the table.

#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQStringCtrl.h"

#include <QByteArray>

class QMimeData;
class QStandardItemModel;
class QTableView;
class VQDarkPopUpButton;
class VQTextSliderCtrl;
struct VQDragInfo;

// The pasteboard type of a plot-point row dragged within its table.
inline const QString VQInspectorItemRefType = QStringLiteral("com.velmora.inspectorItemRef");

class VQPlotPointCtrl : public VQStringCtrl {
  Q_OBJECT
public:
  explicit VQPlotPointCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("plot-point"); }
  static VQPlotPointCtrl *createCtrl() { return new VQPlotPointCtrl; }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);
  static const QStringList &prefixes();
  // The prefix a note begins with ("" when none) and the rest of it.
  static std::pair<QString, QString> splitNote(const QString &note);
  // A prefix and a text joined by a blank; either alone when the other is empty.
  static QString joinedNote(const QString &prefix, const QString &text);

  QSize getSize() const override { return {440, 80}; }
  void configureWithInfo(const QVariantMap &info) override;
  void updateValue(const QVariantMap &info) override;
  bool valueEqual(const QVariantMap &info) const override;
  void setFocus(bool focus) override;
  void updateNotes(const QVariantMap &info);

  void valueChanged(QObject *sender, bool dragging);
  void textChanged(QLineEdit *sender) override;
  void menuChanged(QObject *sender);
  void popupEditor() override;

  VQTextSliderCtrl *textSlider() const { return textSlider_; }
  VQDarkPopUpButton *menuButton() const { return menuButton_; }
  const QString &prefixStr() const { return prefixStr_; }

private:
  void sendArc(const QVariant &value, const QString &note, const QString &updateType);

  int dragCount_ = 0;
  QWidget *placeholder_ = nullptr;
  VQDarkPopUpButton *menuButton_ = nullptr;
  VQTextSliderCtrl *textSlider_ = nullptr;
  QString prefixStr_;
};

class VQArcCtrl : public VQInspectorGroupCtrl {
  Q_OBJECT
public:
  explicit VQArcCtrl(QObject *parent = nullptr);
  static QString dataType() { return QStringLiteral("arc.group"); }
  static VQParamCtrl *createControllerForInfo(const QVariantMap &info, QWidget *parent);

  QSize getSize() const override;
  Layout layout() const override { return Vertical; }
  void applyLayout() override;

  // Drag and drop of rows.
  QMimeData *pasteboardWriterForRow(int row) const;
  bool validateDrop(const VQDragInfo &info, int proposedRow, bool above) const;
  bool acceptDrop(const VQDragInfo &info, int row, bool above);

  QTableView *arcTableView() const { return arcTableView_; }

protected:
  // Pressing a row's label and moving drags the row.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void makeTableView();
  bool draggedRow(const VQDragInfo &info, quint64 *row) const;

  QTableView *arcTableView_ = nullptr;
  QStandardItemModel *model_ = nullptr;
  QPoint pressPosition_;
  int pressedRow_ = -1;
};
