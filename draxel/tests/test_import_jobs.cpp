// Drop-import jobs: one per file, library item or segment, in order, their
// operations run on a queue of four; media files under a dropped folder.

#include "browser/VQImportJob.h"
#include "kit/VQDefaults.h"
#include "kit/VQOperationQueue.h"
#include "library/VQAsset.h"
#include "library/VQDragDropStash.h"
#include "library/VQMediaFiles.h"
#include "library_fixtures.h"
#include "story/VQStoryNode.h"
#include "timeline_fixtures.h"
#include "timeline_model_fixtures.h"

#include "vqbase/vq_library.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
// Shortens each address to its last folder and file name, so /tmp/x/shots/a.png becomes
// shots/a.png and the expected text needs no full temporary path.
QStringList names(const QList<QUrl> &urls) {
  QStringList list;
  for (const QUrl &url : urls)
    list << QDir(url.adjusted(QUrl::RemoveFilename).toLocalFile()).dirName() + "/" + url.fileName();
  return list;
}
} // namespace

TEST(ImportJobs, FilesBecomeAssetsAndSegmentsInOrderOnFourWorkers) {
  QTemporaryDir dir;
  const QString wav = libfix::writeWav(dir, "tone.wav", 1);
  const QString movie = libfix::writeMovie(dir, "take.mp4", 2, "640x360");
  const QString text = libfix::writeText(dir, "notes.txt", "not media");
  ASSERT_FALSE(wav.isEmpty());
  ASSERT_FALSE(movie.isEmpty());
  // The web address stands between two files, so the test also shows that dropping it shifts the
  // later ones up: the jobs are movie, text and sound at 0, 1 and 2.
  const QList<QUrl> urls{QUrl::fromLocalFile(movie), QUrl::fromLocalFile(text), QUrl("https://example.org/x.mov"),
                         QUrl::fromLocalFile(wav)};
  const QList<VQImportJob::Ptr> jobs = VQImportJob::newWithURLs(urls, 7);
  ASSERT_EQ(jobs.size(), 3) << "no job for an address that is not a file";
  VQOperationQueue queue;
  queue.setMaxConcurrentOperationCount(4);
  for (const VQImportJob::Ptr &job : jobs) {
    EXPECT_EQ(job->draggingSequenceNumber(), 7);
    // No timescale is passed to newWithURLs, and the jobs then have 24.
    EXPECT_EQ(job->timescale(), 24.0);
    EXPECT_EQ(job->importOperation(), job->importOperation()) << "made once";
    queue.addOperation(job->importOperation());
  }
  // The results are filled in by the queue's workers, so nothing is read from a job before its
  // operation has finished. Asking the job for its operation again works only because the same one
  // comes back each time.
  for (const VQImportJob::Ptr &job : jobs)
    job->importOperation()->waitUntilFinished();
  ASSERT_TRUE(jobs[0]->asset());
  // The movie is 2 seconds long; 1.9 leaves room for a last frame that does not end exactly there.
  EXPECT_GT(jobs[0]->segment()->end(), 1.9);
  // The text file did get a job above, as the count of 3 shows. Leaving out files that are not
  // media is the work of mediaFilesAtURL, which has to run before the jobs are made.
  EXPECT_TRUE(mediaFilesAtURL(QUrl::fromLocalFile(text)).isEmpty())
      << "a dropped text file is no media file, so the drop makes no job for it";
  ASSERT_TRUE(jobs[2]->asset());
  EXPECT_FALSE(jobs[2]->storynode());
  EXPECT_TRUE(VQImportJob::newWithURLs({}, 1).isEmpty());
}

TEST(ImportJobs, SegmentJobsHoldTheirSegmentAndRefJobsReadTheStash) {
  QTemporaryDir dir;
  const QList<VQImportJob::Ptr> none = VQImportJob::newWithRefs({"", "00000000-0000-0000-0000-000000000000"}, nullptr, 3);
  ASSERT_EQ(none.size(), 1);
  VQOperationQueue queue;
  queue.addOperation(none[0]->importOperation());
  none[0]->importOperation()->waitUntilFinished();
  // A job whose ref leads to nothing still finishes, with neither asset nor node, so code that
  // uses finished jobs must expect both to be null.
  EXPECT_FALSE(none[0]->asset());
  EXPECT_FALSE(none[0]->storynode());

  const auto segment = std::make_shared<VQSegmentModel>();
  // The null entry is skipped, so two entries give one job and positions in the result need not
  // match those in the list passed in.
  const QList<VQImportJob::Ptr> jobs = VQImportJob::newWithSegments({segment, nullptr}, 4);
  ASSERT_EQ(jobs.size(), 1);
  // The segment is there before the operation runs, and running it must keep the same object and
  // add no asset.
  EXPECT_EQ(jobs[0]->segment(), segment);
  queue.addOperation(jobs[0]->importOperation());
  jobs[0]->importOperation()->waitUntilFinished();
  EXPECT_EQ(jobs[0]->segment(), segment);
  EXPECT_FALSE(jobs[0]->asset());
}

TEST(ImportJobs, MediaFilesUnderAFolderSkipHiddenAndFoldSequences) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("shots");
  QDir(dir.path()).mkdir(".cache");
  // The numbers 1, 2 and 10 leave a gap on purpose. One hidden file and one plain file inside a
  // hidden folder test the two ways of being hidden.
  for (const char *name : {"shots/a.0001.png", "shots/a.0002.png", "shots/a.0010.png", "b.png", ".hidden.png",
                           ".cache/c.png"})
    libfix::writePng(dir, name);
  libfix::writeText(dir, "readme.txt", "text");
  const QList<QUrl> files = mediaFilesAtURL(QUrl::fromLocalFile(dir.path()));
  // The three numbered stills fold into one address that names the first and last number, despite
  // the gap. The file at the top comes before the one in the subfolder, and the readme is left
  // out.
  EXPECT_EQ(names(files).join(' '), QString(QDir(dir.path()).dirName() + "/b.png shots/a.[0001:0010].png"));
  EXPECT_TRUE(mediaFilesAtURL(QUrl::fromLocalFile(dir.filePath("readme.txt"))).isEmpty());
  // An address may also be a single file: a media file gives itself, while a text file or a
  // missing one gives an empty list.
  EXPECT_EQ(mediaFilesAtURL(QUrl::fromLocalFile(dir.filePath("b.png"))).size(), 1);
  EXPECT_TRUE(mediaFilesAtURL(QUrl::fromLocalFile(dir.filePath("missing.mov"))).isEmpty());
}

TEST(ImportJobs, RefJobsTakeTheNodesTimelineOnlyWhenFirstClipIsOn) {
  using tlfix::storyLibrary;
  using tmfix::str;
  using tmfix::wrap;
  tlfix::StoryLibrary s = storyLibrary();
  const vq_sptr<zi_storynode> scene = s.lib->_node(str("scene"));
  const auto asset = VQAsset::assetWithAsset(s.lib->_asset(scene->_handle()));
  // The stash keeps the objects under a key, and only this key is handed to the job, as in a drag
  // that carries a ref.
  const QString key = VQDragDropStash::stash().add(
      QVariantMap{{"VQStoryNode", QVariant::fromValue(VQStoryNode::nodeWithNode(scene, asset))},
                  {"VQAsset", QVariant::fromValue(asset)}});
  // Kept to be put back at the end, because the defaults are shared with other code in this
  // process.
  const bool before = VQDefaults::standard().boolForKey("firstClipIn");
  VQOperationQueue queue;
  // Both rounds use the same key, so reading a stash entry must not remove it.
  for (const bool firstClip : {true, false}) {
    VQDefaults::standard().setBool("firstClipIn", firstClip);
    const VQImportJob::Ptr job = VQImportJob::newWithRef(key, wrap(s.lib), 9);
    ASSERT_TRUE(job);
    queue.addOperation(job->importOperation());
    job->importOperation()->waitUntilFinished();
    ASSERT_TRUE(job->storynode()) << firstClip;
    EXPECT_EQ(job->storynode()->base().get(), scene.get());
    ASSERT_TRUE(job->asset()) << firstClip;
    ASSERT_TRUE(job->segment()) << firstClip;
    // On: the node's timeline as a new asset with its own range; off: the stashed asset itself.
    const vq_sptr<zi_asset> made = vq_query<zi_asset>(job->asset()->base());
    ASSERT_TRUE(made);
    // Compares objects and not contents. With the setting on, the pointers must differ, so false
    // is expected; with it off, the job must return the stashed asset itself. The handle equals
    // the scene's in both rounds, so it cannot tell the two cases apart.
    EXPECT_EQ(made.get() == asset->base().get(), !firstClip) << firstClip;
    EXPECT_EQ(made->_handle().get(), scene->_handle().get());
  }
  VQDefaults::standard().setBool("firstClipIn", before);
}
