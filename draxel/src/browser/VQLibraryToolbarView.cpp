/*
 * Builds the toolbar row of a library view and, below it, a list of import failures. User clicks
 * in the type menu settle the boxes in typeBoxToggled and leave as typeFilterChanged, while
 * setTypeState changes the same boxes silently. Focus on the search field widens or narrows it
 * through eventFilter and setSearchExpanded; that change and every resize end in
 * updateButtonVisibility, which decides which optional buttons fit. The failure list keeps no
 * separate record of its messages: its child rows are the state, and the list shows or hides
 * itself according to the rows left.
 */
#include "browser/VQLibraryToolbarView.h"

#include "theme/VQImage.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWidgetAction>

namespace {
// updateButtonVisibility deducts the field's current width, so expanding the search takes 132
// pixels from the optional buttons.
constexpr int kCollapsedSearchWidth = 28;
constexpr int kExpandedSearchWidth = 160;
// Sets the order of the menu entries and so the order of the types that typeState returns.
const QStringList kTypes{QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("image"),
                         QStringLiteral("story group")};

QToolButton *toolButton(const QString &name, const QString &text, const QString &tip, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  return button;
}
} // namespace

VQLibraryToolbarView::VQLibraryToolbarView(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("libraryToolbar"));
  setFixedHeight(30);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(4);

  gearPopupButton = toolButton(QStringLiteral("gearPopupButton"), QStringLiteral("\u2699"), tr("Library commands"), this);
  gearPopupButton->setPopupMode(QToolButton::InstantPopup);
  importButton = toolButton(QStringLiteral("importButton"), tr("Import"), tr("Import media files (Ctrl+I)"), this);
  exportButton = toolButton(QStringLiteral("exportButton"), tr("Export"), tr("Export the selection"), this);
  cloudSyncButton = toolButton(QStringLiteral("cloudSyncButton"), tr("Sync"), tr("Synchronise with the cloud"), this);
  // Not among the widgets updateButtonVisibility handles, so a resize neither shows nor hides it.
  cloudSyncButton->setVisible(false);
  iconOrListButton = toolButton(QStringLiteral("iconOrListButton"), tr("Grid"), tr("Show the assets as a grid or a list"), this);
  iconOrListButton->setCheckable(true);
  iconOrListButton->setChecked(true);
  treeOrLeafButton = toolButton(QStringLiteral("treeOrLeafButton"), tr("Tree"), tr("Tree view"), this);
  treeOrLeafButton->setCheckable(true);
  treeOrLeafButton->setChecked(true);
  // Kept for the state the pane sets on it, never shown: the pane has no
  // flat view to switch to.
  treeOrLeafButton->setVisible(false);
  thumbnailSizeButton = toolButton(QStringLiteral("thumbnailSizeButton"), tr("Size"), tr("Thumbnail size"), this);
  connect(thumbnailSizeButton, &QToolButton::clicked, this, [this] { showThumbnailPopover(thumbnailSizeButton); });
  buildThumbnailPopover();
  listsButton = toolButton(QStringLiteral("listsButton"), tr("Lists"), tr("Media folders and smart lists"), this);
  listsButton->setPopupMode(QToolButton::InstantPopup);
  storyPathPopupButton = toolButton(QStringLiteral("storyPathPopupButton"), QString(), tr("Story path"), this);
  storyPathPopupButton->setPopupMode(QToolButton::InstantPopup);
  infoLabel = new QLabel(this);
  infoLabel->setObjectName(QStringLiteral("infoLabel"));
  progress = new QProgressBar(this);
  progress->setObjectName(QStringLiteral("importProgress"));
  progress->setFixedWidth(150);
  progress->setTextVisible(true);
  progress->setVisible(false);
  assetSearch = new QLineEdit(this);
  assetSearch->setObjectName(QStringLiteral("assetSearch"));
  assetSearch->setPlaceholderText(tr("Search"));
  assetSearch->setClearButtonEnabled(true);
  // Routes the field's focus events through this widget's eventFilter, which drives the expanding.
  assetSearch->installEventFilter(this);
  filterButton = toolButton(QStringLiteral("filterButton"), tr("Type"), tr("Show media of these types"), this);
  filterButton->setPopupMode(QToolButton::InstantPopup);

  typeMenu = new QMenu(filterButton);
  // Must stay the first action: typeBoxToggled and typeState find it with boxes.first().
  QAction *all = typeMenu->addAction(tr("All"));
  all->setData(QStringLiteral("all"));
  all->setCheckable(true);
  typeMenu->addSeparator();
  for (const QString &type : kTypes) {
    // Only the label is capitalised, as in "Story group"; the data keeps the plain type string
    // that the filter uses.
    QAction *box = typeMenu->addAction(type.at(0).toUpper() + type.mid(1));
    box->setData(type);
    box->setCheckable(true);
  }
  // triggered comes after a checkable action has switched, so the handler sees the new state.
  // Calling setChecked from code does not emit it, so the handler can set other boxes without
  // calling itself again.
  connect(typeMenu, &QMenu::triggered, this, &VQLibraryToolbarView::typeBoxToggled);
  filterButton->setMenu(typeMenu);
  setTypeState({QStringLiteral("all")});

  for (QWidget *w : std::initializer_list<QWidget *>{gearPopupButton, importButton, exportButton, cloudSyncButton,
                                                     iconOrListButton, treeOrLeafButton, thumbnailSizeButton,
                                                     listsButton, storyPathPopupButton, infoLabel})
    layout->addWidget(w);
  layout->addStretch(1);
  layout->addWidget(progress);
  layout->addWidget(filterButton);
  layout->addWidget(assetSearch);
  // Comes last because it runs updateButtonVisibility, which reads the buttons, the label, the
  // progress bar and the search field created above.
  setSearchExpanded(false);
}

// The Popup flag makes the frame a window of its own while the toolbar still owns it. Closing only
// hides it, so one frame and its slider value serve every showing.
void VQLibraryToolbarView::buildThumbnailPopover() {
  thumbnailSizePopover = new QFrame(this, Qt::Popup);
  thumbnailSizePopover->setObjectName(QStringLiteral("thumbnailSizePopover"));
  thumbnailSizePopover->setFrameShape(QFrame::StyledPanel);
  auto *layout = new QHBoxLayout(thumbnailSizePopover);
  layout->setContentsMargins(10, 6, 10, 6);
  auto *small = new QLabel(QStringLiteral("\u25AA"), thumbnailSizePopover);
  auto *large = new QLabel(QStringLiteral("\u25A0"), thumbnailSizePopover);
  thumbnailSlider = new QSlider(Qt::Horizontal, thumbnailSizePopover);
  thumbnailSlider->setObjectName(QStringLiteral("thumbnailSlider"));
  thumbnailSlider->setRange(20, 200);
  thumbnailSlider->setValue(60);
  thumbnailSlider->setFixedWidth(140);
  thumbnailSlider->setToolTip(tr("Thumbnail size"));
  layout->addWidget(small);
  layout->addWidget(thumbnailSlider);
  layout->addWidget(large);
}

void VQLibraryToolbarView::showThumbnailPopover(QWidget *control) {
  if (!control) return;
  // The height must be settled before the centring below: with the control's middle at y 100 and a
  // frame 40 high, the top goes to 80.
  thumbnailSizePopover->adjustSize();
  // Beside the control's right edge, centred on it.
  const QPoint edge = control->mapToGlobal(QPoint(control->width(), control->height() / 2));
  thumbnailSizePopover->move(edge.x() + 2, edge.y() - thumbnailSizePopover->height() / 2);
  thumbnailSizePopover->show();
  // Lets the arrow keys move the slider at once.
  thumbnailSlider->setFocus();
}

// A click on the all entry copies its state to the other boxes; a click on a type recomputes the
// all entry. With everything on, switching audio off clears the all entry and emits video, image
// and story group.
void VQLibraryToolbarView::typeBoxToggled(QAction *box) {
  const QList<QAction *> boxes = typeMenu->actions();
  if (box->data().toString() == QLatin1String("all")) {
    for (QAction *other : boxes)
      if (other->isCheckable()) other->setChecked(box->isChecked());
  } else {
    bool every = true;
    // The all entry is left out of the test, or its own old unchecked state would keep it from
    // ever being checked again. The separator is skipped because it is not checkable.
    for (QAction *other : boxes)
      if (other->isCheckable() && other->data() != QLatin1String("all")) every = every && other->isChecked();
    boxes.first()->setChecked(every);
  }
  emit typeFilterChanged(typeState());
}

// Emits nothing. Naming all four types without "all" checks their boxes but leaves the all entry
// off, so typeState returns the four names instead of ["all"].
void VQLibraryToolbarView::setTypeState(const QStringList &types) {
  const bool all = types.contains(QStringLiteral("all"));
  for (QAction *box : typeMenu->actions())
    if (box->isCheckable()) box->setChecked(all || types.contains(box->data().toString()));
}

// An empty list means that no type is switched on, which differs from ["all"].
QStringList VQLibraryToolbarView::typeState() const {
  const QList<QAction *> boxes = typeMenu->actions();
  if (boxes.first()->isChecked()) return {QStringLiteral("all")};
  QStringList chosen;
  for (QAction *box : boxes)
    if (box->isCheckable() && box->isChecked()) chosen << box->data().toString();
  return chosen;
}

void VQLibraryToolbarView::setSearchExpanded(bool expanded) {
  // The flag and the field's width must both be set before updateButtonVisibility, which reads
  // them to decide what fits.
  searchExpanded_ = expanded;
  assetSearch->setFixedWidth(expanded ? kExpandedSearchWidth : kCollapsedSearchWidth);
  // While searching the path and the info give the field their room.
  if (expanded) {
    infoLabel->hide();
    storyPathPopupButton->hide();
  }
  updateButtonVisibility();
}

// The field collapses on losing focus only when it is empty, so a search text stays readable at
// full width. The event is passed on to the base class, so the field still handles its focus
// itself.
bool VQLibraryToolbarView::eventFilter(QObject *watched, QEvent *event) {
  if (watched == assetSearch) {
    if (event->type() == QEvent::FocusIn && !searchExpanded_) setSearchExpanded(true);
    else if (event->type() == QEvent::FocusOut && searchExpanded_ && assetSearch->text().isEmpty())
      setSearchExpanded(false);
  }
  return QWidget::eventFilter(watched, event);
}

// Gives out the width greedily. With room for 100 and needs of 44, 64 and 30, the first fits and
// leaves 56, the second is hidden, and the third still fits. The path text, the progress bar and
// iconMode_ are read afresh here, so a change to them takes effect at the next call.
void VQLibraryToolbarView::updateButtonVisibility() {
  // Most wanted first: these stay while anything fits.
  const QList<QWidget *> optional{importButton,  iconOrListButton, thumbnailSizeButton, listsButton,
                                  storyPathPopupButton, infoLabel, exportButton};
  // isHidden reflects the bar's own setting even while the toolbar is not on screen, where
  // isVisible would be false regardless.
  int room = width() - gearPopupButton->sizeHint().width() - filterButton->sizeHint().width() -
             assetSearch->width() - (progress->isHidden() ? 0 : progress->width()) - 40;
  for (QWidget *w : optional) {
    bool wanted = true;
    if (w == thumbnailSizeButton) wanted = iconMode_;
    if ((w == storyPathPopupButton || w == infoLabel) && searchExpanded_) wanted = false;
    if (w == storyPathPopupButton && storyPathPopupButton->text().isEmpty()) wanted = false;
    // The 4 matches the layout's spacing between neighbours.
    const int need = w->sizeHint().width() + 4;
    const bool fits = wanted && room >= need;
    if (fits) room -= need;
    w->setVisible(fits);
  }
}

void VQLibraryToolbarView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  updateButtonVisibility();
}

void VQLibraryToolbarView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x2b, 0x2b, 0x2b));
  // The darker bottom line has to follow the fill, which would cover it.
  p.setPen(QColor(0x14, 0x14, 0x14));
  p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

namespace {
// Property key that ties a row to its file, so dismissFile compares file names and not translated
// message texts.
const char *const kFailedFile = "vqFailedFile";
} // namespace

VQImportFailureList::VQImportFailureList(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("importFailures"));
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(4, 0, 4, 0);
  rows_->setSpacing(1);
  setVisible(false);
}

// Each call adds a row, even for a file that already has one. The label's object name is what
// messages and the dismiss methods search for, and they take its parent widget as the row.
void VQImportFailureList::addFailure(const QString &fileName, const QString &reason) {
  auto *row = new QWidget(this);
  row->setProperty(kFailedFile, fileName);
  // Without this the row would not paint the Window colour set in its palette.
  row->setAutoFillBackground(true);
  QPalette palette = row->palette();
  palette.setColor(QPalette::Window, QColor(0x5a, 0x2a, 0x22));
  row->setPalette(palette);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(6, 2, 2, 2);
  // The two-argument form of arg replaces both markers in one pass, so a "%2" inside a file name
  // is left as it is.
  auto *label = new QLabel(tr("Could not import %1: %2").arg(fileName, reason), row);
  label->setObjectName(QStringLiteral("importFailure"));
  auto *close = new QToolButton(row);
  close->setText(QStringLiteral("\u2715"));
  close->setToolTip(tr("Dismiss"));
  close->setAutoRaise(true);
  layout->addWidget(label, 1);
  layout->addWidget(close);
  rows_->addWidget(row);
  connect(close, &QToolButton::clicked, this, [this, row] {
    // Deletion is deferred because the clicked button is a child of the row and is still sending
    // its signal. Hiding the row at once makes messages() skip it, so the next line can already
    // close an emptied list.
    row->deleteLater();
    row->hide();
    setVisible(!messages().isEmpty());
  });
  setVisible(true);
}

// Leaves out hidden rows, since a dismissed row remains a child until its deferred deletion runs.
QStringList VQImportFailureList::messages() const {
  QStringList result;
  for (QLabel *label : findChildren<QLabel *>(QStringLiteral("importFailure")))
    if (!label->parentWidget()->isHidden()) result << label->text();
  return result;
}

void VQImportFailureList::dismissFile(const QString &fileName) {
  for (QLabel *label : findChildren<QLabel *>(QStringLiteral("importFailure"))) {
    QWidget *row = label->parentWidget();
    if (row->isHidden() || row->property(kFailedFile).toString() != fileName) continue;
    row->hide();
    row->deleteLater();
  }
  setVisible(!messages().isEmpty());
}

// No rows can remain afterwards, so the list is hidden without asking messages().
void VQImportFailureList::dismissAll() {
  for (QLabel *label : findChildren<QLabel *>(QStringLiteral("importFailure"))) {
    label->parentWidget()->hide();
    label->parentWidget()->deleteLater();
  }
  setVisible(false);
}
