/*
 * Shows a story arc in the inspector as a table of plot points and reports edits to the delegate.
 * A plot point's note is stored as one string, a stage word followed by free text; the row splits
 * it between a menu and a text field, joins it again on an edit and sends it with the point's
 * value. The arc group puts each child's view into a table row. Pressing and moving a row's label
 * starts a drag carrying the row index, and the table hands the drop back to the group, which
 * passes the new order on without moving rows itself.
 */
#include "inspector/VQArcCtrl.h"

#include "inspector/VQDoubleStepper.h"
#include "inspector/VQInspectorDelegate.h"
#include "inspector/VQInspectorWidgets.h"
#include "inspector/VQParamCtrlCache.h"
#include "inspector/VQTextSlider.h"
#include "kit/VQDragInfo.h"
#include "kit/VQPresenter.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQMenu.h"
#include "ui/VQPopUpButtons.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTableView>

#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcArc, "velmora.inspector.arc")

constexpr int arcMargin = 16;

// "CLIMAX" becomes "Climax" for the menu; menuChanged() upper-cases the title to get the stored
// word back, so the two must stay inverse.
QString capitalisedPrefix(const QString &prefix) {
  return prefix.isEmpty() ? QString() : prefix.left(1).toUpper() + prefix.mid(1).toLower();
}

// The arc's table: rows dragged by their label move within it.
class VQArcTableView : public QTableView {
public:
  VQArcTableView(VQArcCtrl *arc, QWidget *parent) : QTableView(parent), arc_(arc) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
  }

protected:
  void dragEnterEvent(QDragEnterEvent *event) override { handle(event, false); }
  void dragMoveEvent(QDragMoveEvent *event) override { handle(event, false); }
  void dropEvent(QDropEvent *event) override { handle(event, true); }

private:
  // The row above which the pointer is: the nearer edge of the row under it.
  int rowAbove(const QPoint &position) const {
    const int row = rowAt(position.y());
    // Below the last row the row count is returned, one past the last valid index.
    if (row < 0)
      return model() ? model()->rowCount() : 0;
    // For a row starting at 80 and 80 high, a pointer at 110 gives the row itself and one at 130
    // gives the row after it.
    return position.y() - rowViewportPosition(row) > rowHeight(row) / 2 ? row + 1 : row;
  }

  void handle(QDropEvent *event, bool drop) {
    // The source widget goes along because draggedRow() accepts only drags that began in this
    // table.
    const VQDragInfo info = VQDragInfo::fromEvent(*event, 0, event->source());
    const int row = rowAbove(event->position().toPoint());
    const bool ok = drop ? arc_->acceptDrop(info, row, true) : arc_->validateDrop(info, row, true);
    if (ok) {
      event->setDropAction(Qt::MoveAction);
      event->accept();
    } else {
      event->ignore();
    }
  }

  // Not owned; it decides whether a drop is valid and carries it out.
  VQArcCtrl *arc_;
};

} // namespace

VQPlotPointCtrl::VQPlotPointCtrl(QObject *parent) : VQStringCtrl(parent) {
  QWidget *row = view();
  row->setFixedSize(getSize());
  labelView()->setGeometry(4, 6, labelWidth, 20);
  menuButton_ = new VQDarkPopUpButton(row);
  menuButton_->setPopUpMenu(new VQMenu(QString(), menuButton_));
  for (const QString &prefix : prefixes())
    menuButton_->popUpMenu()->addAction(capitalisedPrefix(prefix));
  menuButton_->setPopUpMenu(menuButton_->popUpMenu());
  menuButton_->awakeFromNib();
  menuButton_->setGeometry(contentLeft, 6, 120, 22);
  placeholder_ = new QWidget(row);
  placeholder_->setGeometry(contentLeft + 130, 2, 90, 36);
  textSlider_ = VQTextSliderCtrl::createWithIndex(
      0, [this](VQTextSlider *slider, bool dragging) { valueChanged(slider, dragging); }, placeholder_);
  textSlider_->view()->setGeometry(0, 0, 90, 36);
  textView()->setGeometry(contentLeft, 44, 440 - contentLeft - 28, 24);
  revealButton()->move(440 - 24, 47);
  connect(menuButton_->popUpMenu(), &QMenu::triggered, this, [this] { menuChanged(menuButton_); });
}

// The order is also the menu's order: updateNotes() uses a word's position here as its menu index.
// The spelling is what stored notes begin with.
const QStringList &VQPlotPointCtrl::prefixes() {
  static const QStringList list{QStringLiteral("SETUP"), QStringLiteral("CONFLICT"), QStringLiteral("CLIMAX"),
                                QStringLiteral("RESOLUTION")};
  return list;
}

// "CLIMAX CLIMAX the fall " gives "CLIMAX" and "the fall". The match is case-sensitive, and a note
// that starts with none of the words comes back whole and untrimmed with an empty prefix.
std::pair<QString, QString> VQPlotPointCtrl::splitNote(const QString &note) {
  for (const QString &prefix : prefixes()) {
    if (!note.startsWith(prefix))
      continue;
    // The prefix and its repeats at the start go; the same word later in
    // the text stays ("CLIMAX the ANTICLIMAX").
    QString rest = note;
    while (rest.startsWith(prefix)) {
      rest.remove(0, prefix.size());
      while (rest.startsWith(QLatin1Char(' ')) || rest.startsWith(QLatin1Char('\t')))
        rest.remove(0, 1);
    }
    while (rest.endsWith(QLatin1Char(' ')) || rest.endsWith(QLatin1Char('\t')))
      rest.chop(1);
    return {prefix, rest};
  }
  return {QString(), note};
}

VQParamCtrl *VQPlotPointCtrl::createControllerForInfo(const QVariantMap &info, QWidget *) {
  // The arc group places the row in its table.
  auto *ctrl = VQParamCtrlCache::theCache().ctrlWithInfo<VQPlotPointCtrl>(info);
  ctrl->configureWithInfo(info);
  return ctrl;
}

void VQPlotPointCtrl::configureWithInfo(const QVariantMap &info) {
  VQStringCtrl::configureWithInfo(info);
  if (info.isEmpty())
    return;
  VQDoubleStepper *stepper = textSlider_->stepper();
  stepper->setMinValue(info.value(VQParamKey::minValue).toDouble());
  stepper->setMaxValue(info.value(VQParamKey::maxValue).toDouble());
  stepper->setIncrement(info.value(VQParamKey::step).toDouble());
  textSlider_->setEnabled(true);
  const QVariant labels = info.value(VQParamKey::labels);
  // The caption may arrive as one string or as a list, whose parts are joined with spaces.
  textSlider_->view()->setCaption(labels.metaType().id() == QMetaType::QString ? labels.toString()
                                                                                 : labels.toStringList().join(QLatin1Char(' ')));
  if (info.value(VQParamKey::unit).toString() == QLatin1String("percent")) {
    textSlider_->setFormat(VQFormatPercent);
    textSlider_->setSliderScale(2.5);
  }
  dragCount_ = 0;
}

void VQPlotPointCtrl::updateValue(const QVariantMap &info) {
  // Kept first, because the edit handlers and valueEqual() measure against this stored state, and
  // sendArc() takes the unedited fields from it.
  paramInfo_ = info;
  VQStringCtrl::updateValue(info);
  textSlider_->setValue(info.value(VQParamKey::value).toDouble());
  updateNotes(info);
}

void VQPlotPointCtrl::updateNotes(const QVariantMap &info) {
  const auto [prefix, rest] = splitNote(info.value(VQParamKey::value2).toString());
  prefixStr_ = prefix;
  setTextValue(rest, info.value(VQParamKey::textStyle).toString(), QString(), textView());
  const QList<QAction *> items = menuButton_->popUpMenu()->actions();
  // A note without a stage word gives -1, which clears the menu's selection; prefixStr_ is empty
  // then, and a later text edit is stored without a prefix.
  const int index = int(prefixes().indexOf(prefix));
  if (index >= 0 && index < items.size())
    menuButton_->selectItemAtIndex(index);
  else
    menuButton_->selectItemAtIndex(-1);
}

// Only the value and the note are compared, so a change in value3 alone still reads as equal.
bool VQPlotPointCtrl::valueEqual(const QVariantMap &info) const {
  return info.value(VQParamKey::value).toDouble() == paramInfo_.value(VQParamKey::value).toDouble() &&
         info.value(VQParamKey::value2).toString() == paramInfo_.value(VQParamKey::value2).toString();
}

void VQPlotPointCtrl::setFocus(bool focus) { textSlider_->setFocus(focus); }

// An event carries the value and the note together, whichever was edited; callers pass the stored
// one for the part that did not change.
void VQPlotPointCtrl::sendArc(const QVariant &value, const QString &note, const QString &updateType) {
  if (!delegate())
    return;
  QVariantMap event = baseEvent(value, updateType);
  event.insert(VQParamKey::value2, note);
  event.insert(VQParamKey::value3, paramInfo_.value(VQParamKey::value3));
  delegate()->arcChanged(event, this);
}

void VQPlotPointCtrl::valueChanged(QObject *sender, bool dragging) {
  auto *slider = qobject_cast<VQTextSlider *>(sender);
  if (!slider)
    return;
  // Clamped to the parameter's own range: with 0 to 100, a slider at 120 sends 100. If the limits
  // ever cross, the maximum wins.
  double value = std::max(slider->doubleValue(), paramInfo_.value(VQParamKey::minValue).toDouble());
  value = std::min(value, paramInfo_.value(VQParamKey::maxValue).toDouble());
  sendArc(value, paramInfo_.value(VQParamKey::value2).toString(), processEvent(dragging, &dragCount_));
}

// The counterpart of splitNote(): "CLIMAX" and "the fall" give "CLIMAX the fall". With either part
// empty no space is added, so a stage word alone stores as just "CLIMAX".
QString VQPlotPointCtrl::joinedNote(const QString &prefix, const QString &text) {
  if (prefix.isEmpty() || text.isEmpty())
    return prefix + text;
  return prefix + QLatin1Char(' ') + text;
}

void VQPlotPointCtrl::textChanged(QLineEdit *sender) {
  // Focus leaving a note as it was shown commits nothing.
  const QString shown = styledText(splitNote(paramInfo_.value(VQParamKey::value2).toString()).second,
                                   paramInfo_.value(VQParamKey::textStyle).toString());
  if (sender->text() == shown)
    return;
  // Uses the prefix currently chosen in the row, since the field shows the note without it.
  const QString note = joinedNote(prefixStr_, sender->text());
  if (note == paramInfo_.value(VQParamKey::value2).toString())
    return;
  // popupEditor() passes an editor of its own, so the row's field has to be brought up to date
  // here.
  if (sender != textView())
    textView()->setText(sender->text());
  sendArc(paramInfo_.value(VQParamKey::value), note, VQParamKey::clickEvent);
}

void VQPlotPointCtrl::menuChanged(QObject *sender) {
  if (sender != menuButton_)
    return;
  prefixStr_ = menuButton_->titleOfSelectedItem().toUpper();
  sendArc(paramInfo_.value(VQParamKey::value), joinedNote(prefixStr_, textView()->text()), VQParamKey::clickEvent);
}

void VQPlotPointCtrl::popupEditor() {
  if (textView()->isReadOnly())
    return;
  const QString prefix = capitalisedPrefix(prefixStr_);
  // value3 counts points from 0, so the first one is titled "Point 1: Setup".
  const VQAlert alert =
      VQEditorAlert(QStringLiteral("Point %1: %2").arg(paramInfo_.value(VQParamKey::value3).toInt() + 1).arg(prefix),
                    QStringLiteral("Edit %1").arg(prefix), textView()->text(), QSize(400, 120),
                    paramInfo_.value(VQParamKey::maxValue).toInt());
  const VQAlertResponse response = VQPresenter::shared().runAlert(alert, view());
  if (response.button != VQAlertResponse::FirstButton || response.accessoryText == textView()->text())
    return;
  // A temporary field carries the answer through textChanged(), so the alert's text gets the same
  // comparison, joining and sending as typing in the row.
  QLineEdit editor(response.accessoryText);
  textChanged(&editor);
}

VQArcCtrl::VQArcCtrl(QObject *parent) : VQInspectorGroupCtrl(parent) {
  // Must exist before makeTableView(), which attaches it to the table.
  model_ = new QStandardItemModel(this);
  makeTableView();
}

VQParamCtrl *VQArcCtrl::createControllerForInfo(const QVariantMap &info, QWidget *parent) {
  auto *ctrl = new VQArcCtrl(parent);
  ctrl->view()->setParent(parent);
  ctrl->view()->show();
  ctrl->configureWithInfo(info);
  return ctrl;
}

void VQArcCtrl::makeTableView() {
  QWidget *row = view();
  const int header = headerView() ? headerHeight : 0;
  arcTableView_ = new VQArcTableView(this, row);
  arcTableView_->setObjectName(QStringLiteral("VQArc.table"));
  arcTableView_->setGeometry(0, header, 440, std::max(0, row->height() - header));
  arcTableView_->horizontalHeader()->hide();
  arcTableView_->verticalHeader()->hide();
  arcTableView_->setSelectionMode(QAbstractItemView::NoSelection);
  arcTableView_->setShowGrid(false);
  arcTableView_->setFrameShape(QFrame::NoFrame);
  QPalette palette = arcTableView_->palette();
  palette.setColor(QPalette::Base, VQAdditionsQuestionable::VQInspectorBG());
  arcTableView_->setPalette(palette);
  arcTableView_->setModel(model_);
  // No scrolling is needed, because applyLayout() makes the table tall enough for all its rows.
  arcTableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  arcTableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize VQArcCtrl::getSize() const {
  const int header = headerHeight;
  if (!disclosureIsOpen())
    return {0, header};
  // Two children 440 wide and 72 high give a width of 440 and a height of headerHeight + 16 + 144
  // + 16. Closed, the group asks for the header's height alone and no width.
  int width = 440, height = header + arcMargin;
  for (VQParamCtrl *child : children()) {
    width = std::max(width, child->getSize().width());
    height += child->getSize().height();
  }
  return {width, height + arcMargin};
}

void VQArcCtrl::applyLayout() {
  const int header = headerView() ? headerHeight : 0;
  // The table deletes the widgets of its rows when they go: each row holds
  // the child's view in a holder of its own, and the views leave first.
  for (VQParamCtrl *child : children())
    if (QWidget *view = child->view(); view && view->parentWidget() && view->parentWidget()->property("arcRow").toBool())
      view->setParent(nullptr);
  model_->clear();
  // clear() drops the columns as well, and without one the row indexes used below would be
  // invalid.
  model_->setColumnCount(1);
  titleLabel()->setText(title());
  if (children().isEmpty()) {
    qCInfo(lcArc) << "applyLayout: story arc has no plot points";
    view()->setFixedSize(getSize().width(), header);
    arcTableView_->hide();
    return;
  }
  // y runs down the group, from the header and upper margin through the row heights to the lower
  // margin, and ends as the group's full height.
  int y = header + arcMargin, width = 0;
  model_->setRowCount(int(children().size()));
  for (int i = 0; i < children().size(); ++i) {
    VQParamCtrl *child = children()[i];
    const QSize size = child->getSize();
    auto *holder = new QWidget;
    // Marks the holder so that the next layout can tell which child views sit in the table and
    // must be taken out before the model is cleared.
    holder->setProperty("arcRow", true);
    child->view()->setParent(holder);
    child->view()->move(0, 0);
    child->view()->show();
    arcTableView_->setIndexWidget(model_->index(i, 0), holder);
    // Lets eventFilter() start a drag from the label. Installing the same filter again on a later
    // layout does not add a second one.
    child->labelView()->installEventFilter(this);
    arcTableView_->setRowHeight(i, size.height());
    width = std::max(width, size.width());
    y += size.height();
  }
  y += arcMargin;
  arcTableView_->setColumnWidth(0, width);
  view()->setFixedSize(width, y);
  arcTableView_->setGeometry(integralRect(QRectF(0, header, width, y - header)).toRect());
  arcTableView_->show();
}

// Works in two steps: a press remembers the row whose label was hit and where, and a later move
// with the left button held starts the drag once the pointer has gone the platform's drag
// distance. Until then the events go on to the label.
bool VQArcCtrl::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove)
    return VQInspectorGroupCtrl::eventFilter(watched, event);
  const auto *mouse = static_cast<QMouseEvent *>(event);
  if (event->type() == QEvent::MouseButtonPress) {
    pressedRow_ = -1;
    for (int i = 0; i < children().size(); ++i)
      if (children()[i]->labelView() == watched)
        pressedRow_ = i;
    pressPosition_ = mouse->globalPosition().toPoint();
    return false;
  }
  if (pressedRow_ < 0 || !(mouse->buttons() & Qt::LeftButton) ||
      (mouse->globalPosition().toPoint() - pressPosition_).manhattanLength() < QApplication::startDragDistance())
    return false;
  // The table is the drag's source, which is what draggedRow() later checks for. The drag takes
  // over the mime data.
  auto *drag = new QDrag(arcTableView_);
  drag->setMimeData(pasteboardWriterForRow(pressedRow_));
  // Reset before exec(), which runs until the drag is over; a further move in that time must not
  // begin a second one. The index is already in the mime data.
  pressedRow_ = -1;
  drag->exec(Qt::MoveAction);
  return true;
}

// The index travels as the raw 8 bytes of a quint64 in the machine's own byte order. That is
// enough because only a drag from this very table is accepted back; the type here and in
// draggedRow() must stay the same.
QMimeData *VQArcCtrl::pasteboardWriterForRow(int row) const {
  const quint64 index = quint64(row);
  QByteArray bytes(sizeof index, Qt::Uninitialized);
  std::memcpy(bytes.data(), &index, sizeof index);
  auto *mime = new QMimeData;
  mime->setData(VQInspectorItemRefType, bytes);
  return mime;
}

bool VQArcCtrl::draggedRow(const VQDragInfo &info, quint64 *row) const {
  // Only a row of this very table, with a whole index.
  if (!info.hasFormat(VQInspectorItemRefType) || info.source != arcTableView_)
    return false;
  const QByteArray bytes = info.dataForFormat(VQInspectorItemRefType);
  if (bytes.size() < qsizetype(sizeof *row))
    return false;
  std::memcpy(row, bytes.constData(), sizeof *row);
  // The index is checked against the present children, since it was written when the drag began.
  // *row may have been written even when the answer is false.
  return *row < quint64(children().size());
}

bool VQArcCtrl::validateDrop(const VQDragInfo &info, int proposedRow, bool above) const {
  quint64 row = 0;
  // proposedRow has to name an existing row, and only drops between rows count, not drops onto
  // one.
  return above && proposedRow >= 0 && proposedRow < children().size() && draggedRow(info, &row);
}

bool VQArcCtrl::acceptDrop(const VQDragInfo &info, int row, bool above) {
  quint64 dragged = 0;
  if (!validateDrop(info, row, above) || !draggedRow(info, &dragged) || !delegate())
    return false;
  // value is the row that was dragged and value2 the row it was dropped above: taking row 3 to
  // just above row 1 sends 3 and 1. Both refer to the order before the move, which the delegate
  // has to carry out.
  delegate()->arcOrderChanged({{VQParamKey::name, paramInfo_.value(VQParamKey::name)},
                               {VQParamKey::parentName, paramInfo_.value(VQParamKey::parentName)},
                               {VQParamKey::value, dragged},
                               {VQParamKey::value2, quint64(row)},
                               {VQParamKey::updateType, VQParamKey::clickEvent}},
                              this);
  return true;
}
