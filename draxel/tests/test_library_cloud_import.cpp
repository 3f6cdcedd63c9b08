// The cloud import window with a fake assistant behind the real document
// hooks: defaults for bare items, ticking, removal and import through the
// hooks, and rows leaving as their files arrive.

#include "browser/VQCloudImportCtrl.h"
#include "library/VQLibrary.h"
#include "shell/VQDocumentCloudHooks.h"
#include "story/VQStory.h"
#include "theme/VQTextPill.h"
#include "story_test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {
// Plays the cloud from lists set by the test and records what it is asked. The completion is
// called before downloadItems returns, always with success, so failed downloads are not covered
// here.
struct CloudFakeAssistant : VQCloudAssistant {
  // The test fills waiting and downloaded. The list of removed names grows over calls, while asked
  // holds the latest request only.
  QVariantList waiting, downloaded, removed, asked;
  QUrl folder;
  void updateProjectFromJSONData(const QByteArray &) override {}
  QVariantList itemsToImport() override { return waiting; }
  void downloadItems(const QVariantList &items, const QUrl &to,
                     std::function<void(bool, const QVariantList &)> completion) override {
    asked = items;
    folder = to;
    completion(true, downloaded);
  }
  void removeItemsFromCloud(const QVariantList &items) override { removed << items; }
};

// Encodes a yellow picture of the given size as PNG in memory, the form in which items carry their
// thumbnails.
QByteArray pngData(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::yellow);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data;
}

// Runs several rounds, so that events posted while handling earlier ones are handled too. It does
// not wait for anything that takes time.
void drain() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}
} // namespace

TEST(LibraryCloudImport, ListsTicksRemovesAndImportsThroughTheHooks) {
  LibraryBuilder b;
  const QString film = b.add({}, "Film", "Project");
  b.add(film, "Dock", "Scene");
  auto story = std::make_shared<VQStory>();
  const auto library = VQLibrary::libraryWithLibrary(b.build(), story);
  story->setLibrary(library);
  const VQStoryNodePtr dock = library->nodeAtPath("/Film/Dock");
  ASSERT_TRUE(dock);

  QList<VQStoryNodePtr> targets;
  // Callbacks in place of a document. The import one only notes its target node, so no file is
  // really imported and targets shows where each would have gone.
  VQDocumentCloudHooks hooks({[&] { return library->rootNode(); },
                              [&](const QString &path) { return library->nodeAtPath(path); },
                              [&](const QList<QUrl> &, const VQStoryNodePtr &node, const QVariantMap &) { targets << node; },
                              [] { return QStringLiteral("Film"); }});
  auto owned = std::make_unique<CloudFakeAssistant>();
  // The hooks take ownership of the assistant, so this plain pointer is kept for setting and
  // reading its lists while the hooks hold it.
  CloudFakeAssistant *assistant = owned.get();
  hooks.setCloudAssistant(std::move(owned));
  VQCloudImportCtrl window;
  window.setLibrary(library);
  // Window and hooks need each other: the window sends its requests to the hooks, and the hooks
  // fill the window on a sync. Both links are made before the sync starts.
  window.setDocDelegate(&hooks);
  hooks.setImportWindow(&window);

  // With no keys at all, this item shows the defaults for name, kind, tick and picture.
  const QVariantMap bare{};
  const QVariantMap still{{"title", "pier"}, {"assetType", "image"}, {"projPath", "/Film/Dock"},
                          {"thumbnailData", pngData(QSize(32, 18))}};
  // Differs from the other "pier" in kind, names a path that is not in the library and so falls
  // back to the root, and carries a thumbnail 4097 pixels wide.
  const QVariantMap huge{{"title", "pier"}, {"assetType", "video"}, {"projPath", "/Film/Gone"},
                         {"thumbnailData", pngData(QSize(4097, 2))}};
  assistant->waiting = {bare, still, huge};
  hooks.syncProjectFromCloud();
  ASSERT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowModality() == Qt::NonModal, false);
  ASSERT_EQ(window.importItems().size(), 3);
  // Refers into the window's own list, so it is read only before rows are removed.
  const VQCloudImportItem &first = window.importItems()[0];
  EXPECT_EQ(first.mediaName, "no image 0000.jpg");
  EXPECT_EQ(first.mediaType, "image");
  EXPECT_TRUE(first.selected);
  EXPECT_FALSE(first.mediaImage.isNull()); // the logo
  EXPECT_EQ(window.importItems()[1].mediaImage.size(), QSize(32, 18));
  EXPECT_EQ(window.importItems()[1].node.lock(), dock);
  EXPECT_NE(window.importItems()[2].mediaImage.size(), QSize(4097, 2)) << "oversized thumbnails are not decoded";
  EXPECT_EQ(window.infoTexts(2), (QStringList{"Film", "pier"})) << "shown against the root";
  EXPECT_EQ(window.infoTexts(1), (QStringList{"Dock", "pier"}));
  // The logo is the program's own picture, not a blank tile.
  const QImage logo = first.mediaImage;
  // In a blank or grey tile red and blue would be equal, so a lead of 80 proves that something
  // amber was drawn there.
  EXPECT_GT(logo.pixelColor(22, 24).red(), logo.pixelColor(22, 24).blue() + 80) << "the logo's amber V";
  // The target's level as a pill; the kind of media by its icon.
  QTreeWidget *table = window.importTable();
  auto cell = [&](int row, int column) { return table->itemWidget(table->topLevelItem(row), column); };
  const VQTextPill *pill = cell(1, VQCloudImportCtrl::StoryGroup)->findChild<VQTextPill *>();
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->level(), "Scene");
  // The label keeps its icon's name as a property, so the choice of icon is checked without
  // comparing pixels.
  EXPECT_EQ(cell(1, VQCloudImportCtrl::StoryGroup)->findChild<QLabel *>("mediaKind")->property("imageName"),
            "Icon-Media-Image-N");
  EXPECT_EQ(cell(2, VQCloudImportCtrl::StoryGroup)->findChild<QLabel *>("mediaKind")->property("imageName"),
            "Icon-Media-Video-N");
  EXPECT_EQ(cell(0, VQCloudImportCtrl::Labels)->findChildren<QLabel *>().size(), 2);
  // Thumbnails dim while their rows are not ticked.
  EXPECT_TRUE(cell(1, VQCloudImportCtrl::Thumbnail)->isEnabled());
  window.setItemSelected(1, false);
  EXPECT_FALSE(cell(1, VQCloudImportCtrl::Thumbnail)->isEnabled());
  window.setItemSelected(1, true);

  // Unticked: Import asks for nothing and stays enabled.
  window.selectAllPressed(false);
  window.importPressed();
  drain();
  EXPECT_TRUE(assistant->asked.isEmpty());
  EXPECT_TRUE(window.importButton()->isEnabled());

  // Removing a row sends its name to the cloud.
  window.importTable()->topLevelItem(0)->setSelected(true);
  EXPECT_TRUE(window.removeButton()->isEnabled());
  window.removePressed();
  EXPECT_EQ(assistant->removed, QVariantList{"no image 0000.jpg"});
  EXPECT_FALSE(window.removeButton()->isEnabled());
  ASSERT_EQ(window.importItems().size(), 2);

  // Both ticked: downloaded to the chosen folder; the first "pier" row leaves
  // with the first file and the one with no node lands in the root.
  window.selectAllPressed(true);
  QTemporaryDir downloads;
  // Empty files are enough, since the import callback does not read them.
  for (const char *name : {"p.png", "q.mov"}) {
    QFile file(downloads.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  window.pathField()->setText(downloads.path());
  // Two items are asked for but only one file arrives. Its path is that of the video item, yet the
  // image row leaves, because the first row with a matching title is taken.
  assistant->downloaded = {QVariantMap{{"title", "pier"}, {"projPath", "/Film/Gone"}, {"localFilePath", downloads.filePath("p.png")}}};
  // An item still waiting in the cloud keeps the window open after this import.
  assistant->waiting = {huge};
  window.importPressed();
  // The import finishes in the event loop, so the button is still off right after the press, and
  // drain has to run before the results are read.
  EXPECT_FALSE(window.importButton()->isEnabled());
  drain();
  EXPECT_EQ(assistant->asked, (QVariantList{"pier", "pier"}));
  EXPECT_EQ(assistant->folder, QUrl::fromLocalFile(downloads.path()));
  ASSERT_EQ(targets.size(), 1);
  EXPECT_EQ(targets[0], library->rootNode());
  ASSERT_EQ(window.importItems().size(), 1);
  EXPECT_EQ(window.importItems()[0].mediaType, "video") << "only the first match leaves";
  EXPECT_TRUE(window.progressWheel()->isHidden());
  EXPECT_TRUE(window.isVisible());

  // Nothing waiting any more: the window closes.
  assistant->waiting.clear();
  // The row left over is the video with the path /Film/Gone. It leaves although this file names
  // /Film/Dock, again because the titles match.
  assistant->downloaded = {QVariantMap{{"title", "pier"}, {"projPath", "/Film/Dock"}, {"localFilePath", downloads.filePath("q.mov")}}};
  window.importPressed();
  drain();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.importItems().isEmpty());
}
