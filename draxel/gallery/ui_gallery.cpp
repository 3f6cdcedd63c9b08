// A window showing the dark-theme controls, for looking at them under a real
// X server. With --screenshot PATH it saves the window as PNG and quits.

#include "inspector_page.h"

#include "theme/VQButtonAdditions.h"
#include "theme/VQTextPill.h"
#include "theme/VQThemeInstaller.h"
#include "ui/VQButtons.h"
#include "ui/VQCheckBoxes.h"
#include "ui/VQOutlineView.h"
#include "ui/VQScrollView.h"
#include "ui/VQPopUpButtons.h"
#include "ui/VQSegmentedControl.h"
#include "ui/VQSplitView.h"
#include "ui/VQTabView.h"
#include "ui/VQTextFields.h"
#include "ui/VQThemedViews.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>

#include <memory>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // Installed before the first widget is built, and after the application object that widgets
  // need.
  VQThemeInstaller::install();
  QString screenshot;
  const QStringList args = app.arguments();
  // A flag without a value after it is ignored. With the arguments "gallery --screenshot out.png"
  // the flag is at 1, and 1 + 1 is less than 3, so the path is taken; without "out.png" the window
  // simply stays open.
  if (const int at = int(args.indexOf(QStringLiteral("--screenshot"))); at >= 0 && at + 1 < args.size())
    screenshot = args[at + 1];

  // --page inspector[-choices|-story|-arc] shows inspector parameter rows instead.
  if (const int at = int(args.indexOf(QStringLiteral("--page"))); at >= 0 && at + 1 < args.size() &&
                                                                   args[at + 1].startsWith(QLatin1String("inspector"))) {
    // The function hands over ownership, and the pointer is declared after the application, so the
    // page is destroyed before it. A page name that does not start with "inspector" never gets
    // here and shows the controls window.
    std::unique_ptr<QWidget> page(makeInspectorGalleryPage(args[at + 1]));
    page->setWindowTitle(QStringLiteral("Velmora inspector rows"));
    page->resize(620, 900);
    page->show();
    if (!screenshot.isEmpty())
      QTimer::singleShot(500, &app, [&] {
        // Runs half a second after the event loop is due to start, which gives the page time to be
        // laid out and painted. The captured references stay valid, since exec() returns only
        // after quit().
        page->grab().save(screenshot, "PNG");
        app.quit();
      });
    return app.exec();
  }

  // The window is declared before the controls placed on it. Locals are destroyed in reverse
  // order, so each control leaves its parent first; a window destroyed earlier would try to delete
  // children that live on the stack.
  VQDarkView window;
  window.setWindowTitle(QStringLiteral("Velmora controls"));
  window.resize(640, 420);

  VQSegmentedControl path(&window);
  // The count comes first, because the labels are set by segment index.
  path.setSegmentCount(3);
  path.setLabel(QStringLiteral("Show"), 0);
  path.setLabel(QStringLiteral("Scene 2"), 1);
  path.setLabel(QStringLiteral("Shot 4"), 2);
  path.setGeometry(20, 20, 300, 22);

  VQButton plain(&window);
  plain.setText(QStringLiteral("Import"));
  plain.setImage(VQImage::imageNamed(QStringLiteral("ActionTemplate")));
  plain.setGeometry(20, 60, 110, 26);
  // No nib file loads these controls, so the call that would follow loading is made by hand.
  plain.awakeFromNib();
  VQGlossyButton glossy(&window);
  glossy.setText(QStringLiteral("Glossy"));
  glossy.setGeometry(140, 60, 90, 26);
  glossy.awakeFromNib();
  VQRoundedButton rounded(&window);
  rounded.setText(QStringLiteral("Done"));
  rounded.setGeometry(240, 62, 80, 21);
  rounded.awakeFromNib();

  VQCheckBox check(&window);
  check.setText(QStringLiteral("Sync timeline"));
  check.setTristate(true);
  // Shows the mixed state, while the dark box next to it shows the checked one.
  check.setCheckState(Qt::PartiallyChecked);
  check.setGeometry(20, 100, 160, 24);
  VQDarkCheckBox dark(&window);
  dark.setText(QStringLiteral("Show notes"));
  dark.setChecked(true);
  dark.awakeFromNib();
  dark.setGeometry(190, 100, 140, 24);

  QLineEdit field(&window);
  field.setText(QStringLiteral("INT. STATION - NIGHT"));
  field.setGeometry(20, 136, 300, 26);

  VQTabView tabs(&window);
  // These have no parent and live on the stack, as the panes do. Each controller gets its title
  // and view before it is added, so the tab view receives it complete.
  VQViewController first, second;
  QLabel firstPane(QStringLiteral("  Edit 1")), secondPane(QStringLiteral("  Assembly"));
  first.setTitle(QStringLiteral("Edit 1"));
  first.setView(&firstPane);
  second.setTitle(QStringLiteral("Assembly"));
  second.setView(&secondPane);
  tabs.addViewController(&first);
  tabs.addViewController(&second);
  tabs.setGeometry(20, 176, 300, 120);

  VQDarkPopUpButton rate(&window);
  rate.setPopUpMenu(new VQMenu(QString(), &rate));
  rate.popUpMenu()->addAction(QStringLiteral("24 fps"));
  rate.popUpMenu()->addAction(QStringLiteral("25 fps"));
  // Set a second time now that the menu has its two actions; it was empty at the first call.
  rate.setPopUpMenu(rate.popUpMenu());
  rate.awakeFromNib();
  rate.setGeometry(20, 310, 140, 24);
  VQGlossyPopUpButton exporter(&window);
  exporter.awakeFromNib();
  exporter.setPopUpMenu(new VQMenu(QString(), &exporter));
  exporter.setText(QStringLiteral("Export"));
  exporter.setGeometry(170, 309, 120, 26);

  VQTextField name(&window);
  name.awakeFromNib();
  name.setStringValue(QStringLiteral("Arrival at the station, take 3"));
  name.setGeometry(20, 350, 300, 24);

  VQTextPill pill(&window);
  pill.setGeometry(340, 24, 40, 14);
  pill.setIndex(QStringLiteral("2.3"), QStringLiteral("Scene"), QStringLiteral("Arrival"), false);

  VQTitledSplitView split(&window);
  // The columns and rows are filled in before the outline gets the model, so its headers have
  // columns to work on. The model owns the items appended to it.
  QStandardItemModel model;
  model.setHorizontalHeaderLabels({QStringLiteral("Story"), QStringLiteral("Kind")});
  for (int i = 0; i < 12; ++i)
    model.appendRow({new QStandardItem(QStringLiteral("Shot %1").arg(i + 1)), new QStandardItem(QStringLiteral("Clip"))});
  // The outline scrolls under floating scrollers, as the library's lists do.
  VQScrollView outlineScroll;
  auto *outline = new VQOutlineView;
  outline->setModel(&model);
  outline->awakeFromNib();
  outline->fixColumnHeaders();
  outline->evenColor = QColor(34, 34, 34);
  outline->oddColor = QColor(23, 23, 23);
  outlineScroll.setWidget(outline);
  QLabel tags(QStringLiteral("  Tags"));
  split.addWidget(&outlineScroll);
  split.addWidget(&tags);
  split.setDividerSize(22);
  split.awakeFromNib();
  split.setDividerTitle(QStringLiteral("Tags"));
  split.setGeometry(340, 60, 280, 340);
  // The two panes and the 22-point divider fill the height given above: 220 + 98 + 22 = 340.
  split.setSizes({220, 98});

  window.show();
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(500, &app, [&] {
      // Grabbing from the screen records what the display really shows. Where that yields nothing,
      // the window is rendered into a pixmap instead.
      QPixmap shot = window.screen() ? window.screen()->grabWindow(window.winId()) : QPixmap();
      if (shot.isNull())
        shot = window.grab();
      shot.save(screenshot, "PNG");
      app.quit();
    });
  }
  return app.exec();
}
