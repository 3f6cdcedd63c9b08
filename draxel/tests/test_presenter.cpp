/*
 * Checks the presenters that put alerts, questions and file panels before the user, one with real
 * Qt dialogs and one that answers from a script. A call on the widget presenter blocks in the
 * dialog's own event loop, so those cases first arm whenModal, whose timer later acts on the
 * dialog from inside that loop and makes the call return. The scripted presenter needs no event
 * loop: answers are queued before the requests, and the requests are recorded for inspection. The
 * last case swaps the presenter that VQPresenter::shared() returns and puts the default back.
 */
#include "kit/VQScriptedPresenter.h"
#include "kit/VQWidgetPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTest>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Acts on the modal dialog once it is up (the real dialogs run their own loop).
void whenModal(std::function<void(QWidget *)> act) {
  // The timer lives on the heap without a parent because this function returns before the dialog
  // exists. It polls every 10 ms until a modal widget appears, then disposes of itself.
  auto *timer = new QTimer;
  timer->setInterval(10);
  // act is copied into the lambda, since the argument is gone by the time the timer fires. What
  // act itself captures by reference stays valid because the caller is still blocked in the
  // presenter's call.
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget *modal = QApplication::activeModalWidget()) {
      // The timer must stop before act runs. act may spin the event loop itself, as the open panel
      // case does while waiting for the listing, and a running timer would then call it a second
      // time on the same dialog.
      timer->stop();
      // Deletion is deferred because this code runs inside the timer's own signal.
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

// Finds a button by its exact text and returns null if there is none. The callers click the result
// at once, so the title they pass must be one the alert really shows.
QAbstractButton *buttonTitled(QMessageBox *box, const QString &title) {
  for (QAbstractButton *b : box->buttons())
    if (b->text() == title)
      return b;
  return nullptr;
}

TEST(VQWidgetPresenterTest, QuestionAlertWithSuppressionAndAccessoryText) {
  VQWidgetPresenter presenter;
  VQAlert alert;
  alert.windowTitle = "Rename";
  alert.message = "Rename Scene 1";
  alert.buttons = {"OK", "CANCEL"};
  alert.showsSuppressionButton = true;
  alert.hasAccessoryText = true;
  alert.accessoryText = "Scene 1";
  QString seenTitle, seenMessage;
  whenModal([&](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    seenTitle = box->windowTitle();
    seenMessage = box->text();
    box->checkBox()->setChecked(true);
    // The name is typed above the buttons that take it.
    QLineEdit *field = box->findChild<QLineEdit *>("accessory");
    // The field and the button may have different parents, so both positions are mapped to the box
    // before they are compared.
    const QRect fieldRect(field->mapTo(box, QPoint(0, 0)), field->size());
    const QAbstractButton *ok = buttonTitled(box, "OK");
    EXPECT_LE(fieldRect.bottom(), ok->mapTo(box, QPoint(0, 0)).y());
    field->setText("Opening");
    // The click ends the dialog's loop, and only then does runAlert() return with the check box
    // state and the typed text.
    buttonTitled(box, "OK")->click();
  });
  const VQAlertResponse r = presenter.runAlert(alert);
  EXPECT_EQ(seenTitle, "Rename");
  EXPECT_EQ(seenMessage, "Rename Scene 1");
  EXPECT_EQ(r.button, VQAlertResponse::FirstButton);
  EXPECT_TRUE(r.suppressionChecked);
  EXPECT_EQ(r.accessoryText, "Opening");
}

TEST(VQWidgetPresenterTest, DisplayQuestionAnswersTrueOnlyForContinue) {
  VQWidgetPresenter presenter;
  for (const QString &press : {QString("Continue"), QString("Cancel")}) {
    // press is captured by reference, which works because displayQuestion() returns before the
    // loop moves on to the next title.
    whenModal([&](QWidget *w) { buttonTitled(qobject_cast<QMessageBox *>(w), press)->click(); });
    EXPECT_EQ(presenter.displayQuestion("Delete", "Delete media?", "Used by 2 timelines."), press == "Continue");
  }
  // Closing the window counts as the last (cancel) button.
  whenModal([](QWidget *w) { w->close(); });
  EXPECT_FALSE(presenter.displayQuestion("t", "m", "i"));
}

TEST(VQWidgetPresenterTest, OpenPanelChoosesAPackageAsAWhole) {
  QTemporaryDir dir;
  // The package is an ordinary folder whose suffix is listed in packageTypes. That is what makes
  // the panel return it as a choice instead of stepping into it.
  QDir(dir.path()).mkdir("Story.vqproj");
  VQWidgetPresenter presenter;
  VQOpenPanel panel;
  panel.message = "Open Project";
  panel.directory = dir.path();
  panel.packageTypes = {"vqproj"};
  whenModal([&](QWidget *w) {
    auto *dialog = qobject_cast<QFileDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    // As a user opens it: a double-click on the package once the dialog,
    // which lists folders on a thread of its own, shows it.
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    // The list view and the model are looked up as children of the dialog, so this case depends on
    // Qt's own widget dialog and would find neither in a native one.
    auto *model = dialog->findChild<QFileSystemModel *>();
    ASSERT_TRUE(list && model);
    QModelIndex package;
    (void)QTest::qWaitFor([&] { return (package = model->index(dir.filePath("Story.vqproj"))).isValid() &&
                                 list->visualRect(package).isValid(); }, 10000);
    // The position can be taken only after the wait above: the row needs both a valid index and a
    // laid-out rectangle before there is a point to click.
    const QPoint at = list->visualRect(package).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  });
  EXPECT_EQ(presenter.runOpenPanel(panel), QStringList({dir.filePath("Story.vqproj")}));

  // Rejecting the dialog must give an empty list, not the folder it was showing.
  whenModal([](QWidget *w) { qobject_cast<QFileDialog *>(w)->reject(); });
  EXPECT_TRUE(presenter.runOpenPanel(panel).isEmpty());
}

TEST(VQWidgetPresenterTest, SavePanelAddsTheTypeToABareName) {
  QTemporaryDir dir;
  VQWidgetPresenter presenter;
  VQSavePanel panel;
  panel.message = "Choose location to export FCP 7 XML file";
  panel.directory = dir.path();
  panel.fileName = "Cut";
  panel.fileTypes = {"xml"};
  // QFileDialog makes accept() protected, but it is a slot, so it can be invoked by name. No name
  // is typed: the proposed "Cut" is accepted as it stands and comes back as "Cut.xml".
  whenModal([&](QWidget *w) { QMetaObject::invokeMethod(w, "accept"); });
  EXPECT_EQ(presenter.runSavePanel(panel), dir.filePath("Cut.xml"));
}

TEST(VQScriptedPresenterTest, AnswersFromTheScriptAndRecordsRequests) {
  VQScriptedPresenter presenter;
  // Each queued answer serves one request. Index 0 is the first button, here Continue, so the
  // first question is true and the second, with the queue empty, is false.
  presenter.answerAlertButton(0);
  EXPECT_TRUE(presenter.displayQuestion("Sync", "Sync Timelines with Screenplay", "info"));
  EXPECT_FALSE(presenter.displayQuestion("Sync", "again", "info")); // unscripted: cancelled
  presenter.displayError("Bad Frame Rate", "Frame rate of selection was 0. Using 29.97");
  // Both questions and the error are recorded, in call order, including the question that had no
  // answer waiting. The case stops here on another count because the entries are indexed below.
  ASSERT_EQ(presenter.alerts.size(), 3);
  EXPECT_EQ(presenter.alerts[0].buttons, QStringList({"Continue", "Cancel"}));
  EXPECT_EQ(presenter.alerts[2].windowTitle, "Error");
  EXPECT_TRUE(presenter.alerts[2].buttons.isEmpty());

  VQAlert rename;
  rename.hasAccessoryText = true;
  rename.accessoryText = "Old";
  presenter.answerAlertButton(0);
  EXPECT_EQ(presenter.runAlert(rename).accessoryText, "Old"); // left as shown
  // The fields are the button index, the suppression state and the accessory text. Unlike
  // answerAlertButton(), this form replaces the text the alert came with.
  presenter.answerAlert({0, true, "New"});
  const VQAlertResponse r = presenter.runAlert(rename);
  EXPECT_TRUE(r.suppressionChecked);
  EXPECT_EQ(r.accessoryText, "New");

  presenter.answerOpenPanel({"/x/A.vqproj"});
  EXPECT_EQ(presenter.runOpenPanel({}), QStringList({"/x/A.vqproj"}));
  // The single panel answer was used up by the call before, so this one behaves as if the user had
  // cancelled.
  EXPECT_TRUE(presenter.runOpenPanel({}).isEmpty());
  EXPECT_TRUE(presenter.runSavePanel({}).isEmpty());
  EXPECT_TRUE(presenter.openUrl(QUrl("https://example.invalid/doc")));
  EXPECT_EQ(presenter.openedUrls.size(), 1);
}

TEST(VQPresenterTest, SharedPresenterCanBeReplacedAndRestored) {
  VQScriptedPresenter scripted;
  VQPresenter::setShared(&scripted);
  EXPECT_EQ(&VQPresenter::shared(), &scripted);
  // The shared presenter points at an object on this case's stack, so it must be reset before the
  // case ends. Null does not leave it empty: shared() returns a widget presenter again.
  VQPresenter::setShared(nullptr);
  EXPECT_NE(dynamic_cast<VQWidgetPresenter *>(&VQPresenter::shared()), nullptr);
}

} // namespace
