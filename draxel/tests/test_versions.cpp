// Versions of an asset through a version control, its document's version
// controller and the popover, over a real library installed by the test
// document: add, switch, delete, refusals, names that are taken, and undo.

#include "kit/VQDocumentRegistry.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "recording_document.h"
#include "story/VQStory.h"
#include "story/VQVersionController.h"
#include "story_view/VQVersionPopUp.h"
#include "theme/VQColorAdditions.h"
#include "story_test_support.h"

#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QTest>

namespace {

// Vetoes each selection, so a test can tell a refused switch from one that went through.
struct Refusing : VQVersionControlDelegate {
  bool versionControlShouldSelectVersion(VQVersionControl *, const QString &) override { return false; }
};

// One film with one shot in a library, a document on it, and a version control in that document's
// window. The window is declared after the document and so is destroyed first, taking the control,
// its child, with it while document and library still exist.
class Versions : public ::testing::Test {
protected:
  // The order matters: the window must be registered and the document must have its controller
  // before the control is given its parent, because entering the window is when the control looks
  // up its delegate.
  void SetUp() override {
    root = b.add({}, "Film", "Project");
    shot = b.add(root, "Shot", "Shot");
    story = std::make_shared<VQStory>();
    library = VQLibrary::libraryWithLibrary(b.build(), story);
    story->setLibrary(library);
    document = std::make_unique<RecordingDocument>(library);
    document->observeAssetChanges();
    VQDocumentRegistry::registerWindow(&window, document.get());
    VQVersionController::addDocument(document.get());
    controller = VQVersionController::instanceForDocument(document.get());
    controller->lib = library->library();
    control = new VQVersionControl;
    control->setHandle(VQObject::newWithObject(b.asset(shot)->_handle()));
    control->setParent(&window); // enters the document's window
    window.show();
  }
  void TearDown() override { VQDocumentRegistry::unregisterWindow(&window); }
  // Asks for the control's current handle at each call, so the list follows a switch to another
  // asset.
  QStringList versions() { return controller->versionsOf(control->engineHandle()); }
  // Goes through a real click, so the popover is built and filled as it is for a user.
  VQVersionPopoverViewController *open() {
    QTest::mouseClick(control, Qt::LeftButton);
    return controller->popoverContent();
  }
  void endEvent() { QApplication::processEvents(); } // closes the undo group

  LibraryBuilder b;
  QString root, shot;
  std::shared_ptr<VQStory> story;
  std::shared_ptr<VQLibrary> library;
  std::unique_ptr<RecordingDocument> document;
  QWidget window;
  VQVersionController *controller = nullptr;
  VQVersionControl *control = nullptr;
};

} // namespace

TEST_F(Versions, AddSwitchAndDelete) {
  EXPECT_EQ(control->delegate, controller);
  EXPECT_EQ(control->text(), QString("$default"));
  auto *content = open();
  ASSERT_TRUE(content);
  EXPECT_TRUE(controller->popover()->isVisible());
  EXPECT_EQ(content->versions(), QStringList{"$default"});
  EXPECT_EQ(content->selectedVersion, QString("$default"));

  // Adding also switches the control to the new version, which is why control and handle both
  // report "1" afterwards.
  content->addVersion();
  EXPECT_EQ(versions(), (QStringList{"$default", "1"}));
  EXPECT_EQ(control->version(), QString("1"));
  EXPECT_EQ(control->text(), QString("1"));
  EXPECT_EQ(VQQString(control->engineHandle()->_version()), QString("1"));
  EXPECT_EQ(document->changes.last().value("updateType").toString(), QString("clickEvent"));

  // Version 1 gets its own object; a version added from it copies that one.
  const auto one = library->library()->_asset(control->engineHandle());
  // The asset is replaced under its own handle and metadata, so only the object differs from
  // before. The controller's lib is then set again, as in SetUp, so that the next add copies from
  // the library holding this object.
  const auto object = zi_group::create(VQEngineString("Shot"));
  library->replaceAssets(engineArray({zi_asset::create(one->_handle(), one->_meta(), object)}), nullptr);
  controller->lib = library->library();
  content->addVersion();
  EXPECT_EQ(control->version(), QString("2"));
  // Compares pointers, not contents: the added version shares the very object of version 1.
  EXPECT_EQ(library->library()->_asset(control->engineHandle())->_object().get(), object.get());

  // Observing starts only now, so the two adds above are not counted and the list holds just the
  // switch made next.
  QList<QVariantMap> changes;
  VQNotificationCenter::defaultCenter().addObserver(&window, VQVersionControlSelectedVersionDidChange, control,
                                                    [&](const VQNotification &n) { changes.append(n.userInfo); });
  // Row 0 is "$default". Selecting in the list's selection model drives the control from the
  // popover, the opposite direction to setVersion(). Exactly one notification must come of it,
  // with no echo from the control updating the list.
  content->listView()->selectionModel()->select(content->listView()->model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(control->version(), QString("$default"));
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0].value("old").toString(), QString("2"));
  EXPECT_EQ(changes[0].value("new").toString(), QString("$default"));

  // deleteVersion() takes no name: it removes the version the control is on, so "2" is selected
  // first.
  control->setVersion("2");
  content->deleteVersion();
  EXPECT_EQ(versions(), (QStringList{"$default", "1"}));
  EXPECT_EQ(control->version(), QString("1")); // a version that remains
}

TEST_F(Versions, RefusingDelegateAndSameVersionChangeNothing) {
  int posts = 0;
  VQNotificationCenter::defaultCenter().addObserver(&window, VQVersionControlSelectedVersionDidChange, nullptr,
                                                    [&](const VQNotification &) { ++posts; });
  // Done while the normal delegate is still in place, so the missing notification is due to the
  // version being the same and not to a refusal.
  control->setVersion("$default");
  Refusing refusing;
  control->delegate = &refusing;
  // The version is part of the handle, so a refused switch must leave the handle equal as well as
  // the text.
  const auto handle = control->handle();
  control->setVersion("1");
  EXPECT_EQ(control->version(), QString("$default"));
  EXPECT_EQ(control->handle(), handle);
  EXPECT_EQ(control->text(), QString("$default"));
  EXPECT_EQ(posts, 0);
}

TEST_F(Versions, NamesAreNeverTakenAndLastVersionsStay) {
  auto *content = open();
  content->addVersion();
  content->addVersion();
  EXPECT_EQ(versions(), (QStringList{"$default", "1", "2"}));
  // Deleting "1" leaves a gap in the numbers. The add that follows must neither collide with "2"
  // nor reuse "1", so it yields "3".
  control->setVersion("1");
  content->deleteVersion();
  EXPECT_EQ(versions(), (QStringList{"$default", "2"}));
  // Two rows, but "2" exists: the next free number.
  content->addVersion();
  EXPECT_EQ(versions(), (QStringList{"$default", "2", "3"}));
  EXPECT_EQ(control->version(), QString("3"));

  // Each version is selected before it is deleted; after "3" and "2" only "$default" is left.
  for (const QString &v : {QString("3"), QString("2")}) {
    control->setVersion(v);
    content->deleteVersion();
  }
  EXPECT_EQ(versions(), QStringList{"$default"});
  // The number of recorded changes stands in for the number of installs: if it does not move, the
  // refused delete and the add below did not touch the library.
  const int installs = int(document->changes.size());
  content->deleteVersion(); // the only version: its node keeps its asset
  EXPECT_EQ(versions(), QStringList{"$default"});
  EXPECT_EQ(document->changes.size(), installs);

  // A handle the library has no asset for: nothing to copy.
  control->setHandle(VQObject::newWithObject(zi_handle::create(VQEngineString("Elsewhere"))));
  content->addVersion();
  EXPECT_EQ(control->version(), QString("$default"));
  EXPECT_EQ(document->changes.size(), installs);
}

// Each edit ends with endEvent(). Without the first one, the add and the delete would fall into
// the same undo group and a single undo would take back both.
TEST_F(Versions, AddAndDeleteAreOneUndoStepEach) {
  auto *content = open();
  content->addVersion();
  endEvent();
  control->setVersion("1");
  content->deleteVersion();
  endEvent();
  EXPECT_EQ(versions(), QStringList{"$default"});
  EXPECT_EQ(document->undoManager.undoCount(), 2);
  // Steps come back in reverse: the first undo restores the deleted "1", the second removes it by
  // undoing the add, and the redo brings back the add alone.
  document->undoManager.undo();
  EXPECT_EQ(versions(), (QStringList{"$default", "1"}));
  document->undoManager.undo();
  EXPECT_EQ(versions(), QStringList{"$default"});
  document->undoManager.redo();
  EXPECT_EQ(versions(), (QStringList{"$default", "1"}));
}

TEST_F(Versions, ControlsRegisterWithTheirWindowsDocumentOnly) {
  // Without a parent the control belongs to no window, so it must drop both its delegate and its
  // version creator; a click then has nobody to open a popover for it.
  control->setParent(nullptr); // leaves the window
  EXPECT_EQ(control->delegate, nullptr);
  EXPECT_EQ(control->versionCreator, nullptr);
  QTest::mouseClick(control, Qt::LeftButton);
  EXPECT_EQ(controller->popover(), nullptr);

  // The window is registered with a document, but addDocument() was not called for that document,
  // so entering it gives the control no delegate.
  QWidget other; // a window of no document with a controller
  RecordingDocument loose(library);
  VQDocumentRegistry::registerWindow(&other, &loose);
  control->setParent(&other);
  EXPECT_EQ(control->delegate, nullptr);
  // Registration is refused both for no object and for an object that wraps something other than a
  // handle.
  EXPECT_FALSE(controller->registerView(control, nullptr));
  EXPECT_FALSE(controller->registerView(control, VQObject::newWithObject(VQEngineString("not a handle"))));
  VQDocumentRegistry::unregisterWindow(&other);
  // The control has to move back before the test ends, since a QWidget deletes its children and
  // "other" would take the control with it.
  control->setParent(&window);
  EXPECT_EQ(control->delegate, controller);
}

// The button is fixed at 80 x 22 so that the pill can be checked in exact pixels: it is 18 wide,
// which puts its left edge at (80 - 18) / 2 = 31.
TEST(VersionPopUp, PillAndItemStyles) {
  VQVersionPopUpButton button;
  button.resize(80, 22);
  auto *menu = new VQMenu;
  menu->addAction("$default");
  menu->addAction("1");
  button.setPopUpMenu(menu);
  button.selectItemAtIndex(1);
  EXPECT_EQ(button.pillRect(QRectF(button.rect())), QRectF(31, 2, 18, 16)); // 1 x 12 + 6, centred
  EXPECT_EQ(button.pillRect(QRectF(0, 0, 10, 22)).width(), 10);               // never wider than the frame
  // With the menu closed the items use the alternate title colour; the end of the test checks that
  // opening the menu switches it and hiding the menu switches it back.
  for (QAction *item : menu->actions()) {
    EXPECT_EQ(VQVersionPopUpCommon::titleColor(item), VQAdditionsQuestionable::VQVersionTextAlt());
    EXPECT_TRUE(VQVersionPopUpCommon::titleFont(item).bold());
  }
  const QImage image = button.grab().toImage();
  // x = 34 is 3 pixels inside the pill, which spans 31 to 49; x = 5 is well outside it.
  EXPECT_EQ(image.pixelColor(34, 10).rgb(), VQAdditionsQuestionable::VQVersionBG().rgb());
  EXPECT_NE(image.pixelColor(5, 10).rgb(), VQAdditionsQuestionable::VQVersionBG().rgb());

  button.show();
  // The press must return with the menu still open, or the checks after it could not see the menu
  // visible.
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(VQVersionPopUpCommon::titleColor(menu->actions()[0]), VQAdditionsQuestionable::VQVersionText());
  menu->hide();
  EXPECT_EQ(VQVersionPopUpCommon::titleColor(menu->actions()[0]), VQAdditionsQuestionable::VQVersionTextAlt());
}
