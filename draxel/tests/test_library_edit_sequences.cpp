// Seeded random sequences of story tree edits (creations, inserts of
// detached nodes, imports, copies, moves, drags, removals, bin rebuilds),
// each installed through the recording document. After every step the
// mirror must equal a fresh read of the installed library and the engine
// tree must be a tree. A failure names the seed and the failing prefix.

#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "library_fixtures.h"
#include "library_tree_checks.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"
#include "story/VQStoryStructure.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <cstdlib>
#include <random>

namespace {
// Walks the tree breadth first, taking from the front of the queue and adding children at the
// back. The root comes first and the order depends on the tree alone, which a replay needs because
// pick() chooses by position. The root is in the list even when it has no children, so the result
// is never empty.
QList<VQStoryNodePtr> allNodes(const VQStoryNodePtr &root) {
  QList<VQStoryNodePtr> nodes;
  QList<VQStoryNodePtr> queue{root};
  while (!queue.isEmpty()) {
    const VQStoryNodePtr node = queue.takeFirst();
    nodes.append(node);
    queue.append(node->children());
  }
  return nodes;
}

// Runs one replayable series of edits on a project of its own. step() draws an edit from the
// current tree, asks the library for the result and installs it through the document; fault() then
// judges the state. The draws share one generator, so adding, dropping or reordering a draw
// changes what an existing seed replays.
class Sequence {
public:
  Sequence(unsigned seed, const QList<vq_sptr<zi_asset>> &media)
      : random_(seed), media_(media), project_(newProject()) {}

  // One random edit, installed; its description.
  QString step() {
    VQLibrary &library = *project_.library;
    // The nodes are listed afresh for each step, before the edit, so picks come from the tree as
    // the last step left it.
    const QList<VQStoryNodePtr> nodes = allNodes(library.rootNode());
    const VQStoryNodePtr target = pick(nodes);
    // The range runs from -1 to childCount inclusive, so both ends beyond the existing children
    // are tried. With 3 children, below(5) gives 0 to 4 and the index is -1 to 3.
    const qint64 index = qint64(below(int(target->childCount()) + 2)) - 1;
    // Built before the edit, so the description still holds the name the target had when it was
    // chosen.
    const QString where = QStringLiteral(" under %1 at %2").arg(target->name()).arg(index);
    // Large trees mostly shrink, to keep each check quick.
    const int op = nodes.size() > 70 && below(3) > 0 ? 6 : below(9);
    // Up to 70 nodes the nine outcomes are equally likely and below(3) is not drawn at all. Above
    // 70, two draws in three force case 6 and the rest choose freely, so case 6 comes up 2/3 +
    // 1/27 of the time, about 70%.
    switch (op) {
    case 0: {
      static const char *levels[] = {"Scene", "Shot", "Group", "Act", "Sub-Edit"};
      const QString name = QStringLiteral("n%1").arg(++made_);
      install(library.createNodeWithName(name, levels[below(5)], target, index));
      return "create " + name + where;
    }
    case 1: {
      // The source may be any node, the target included. The new node reuses its handle, so two
      // nodes of the tree can refer to one handle.
      const VQStoryNodePtr source = pick(nodes);
      install(library.insertNode(zi_storynode::create(zi_string::create("elsewhere"), source->handle()), target, index));
      return "insert a detached node over " + source->name() + where;
    }
    case 2: {
      VQObjectList assets;
      // One or two files are drawn with replacement, so a single import can list the same file
      // twice.
      for (int i = 0, n = 1 + below(2); i < n; ++i) {
        const vq_sptr<zi_asset> file = media_[below(int(media_.size()))];
        // Half the imports are the file again, half a new asset of it.
        assets.append(VQAsset::assetWithAsset(
            below(2) ? file : zi_asset::create(zi_handle::create(zi_string::create("again")), file->_meta(), file->_object())));
      }
      // Half of the imports ask for a media update, so installation is tried with the flag on and
      // off.
      install(library.insertAssets(assets, target, index), below(2) == 0);
      return QStringLiteral("import %1 files").arg(assets.size()) + where;
    }
    case 3: {
      const auto chosen = some(nodes);
      install(library.copyNodes(chosen, target, index));
      return "copy " + names(chosen) + where;
    }
    case 4: {
      const auto chosen = some(nodes);
      install(library.moveNodes(chosen, target, index));
      return "move " + names(chosen) + where;
    }
    case 5: {
      const auto chosen = some(nodes);
      const bool alt = below(2);
      // A drag may give no result. Nothing is installed then, but the step is still described,
      // counted and checked.
      if (auto result = library.dragNodes(chosen, target, index, alt)) install(*result);
      return QStringLiteral("drag%1 ").arg(alt ? " with Option" : "") + names(chosen) + where;
    }
    case 6: {
      const auto chosen = some(nodes);
      install(library.removeNodes(chosen));
      return "remove " + names(chosen);
    }
    case 7: {
      // Uses the single-node call, unlike case 6, and the target can be the root itself.
      install(library.removeNode(target));
      return "remove one " + target->name();
    }
    default:
      // No result is installed from here, unlike the other cases; the check after the step covers
      // whatever the call changed.
      library.updateMediaBin();
      return QStringLiteral("rebuild the bin");
    }
  }

  // Returns an empty string when nothing is wrong. The engine tree is examined only if the mirror
  // agrees, so when both are off the mirror's difference is the one reported.
  std::string fault() const {
    std::string d = mirrorDifference(*project_.library);
    return d.empty() ? engineTreeDifference(project_.library->library()) : d;
  }

private:
  // Gives 0 to n - 1, since the distribution includes both bounds. n must be at least 1, or the
  // upper bound falls below the lower one. The mapping from generator to result is left to the
  // standard library, so a seed may replay differently with another one.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  VQStoryNodePtr pick(const QList<VQStoryNodePtr> &nodes) { return nodes[below(int(nodes.size()))]; }
  // Makes one to three independent picks. The list may therefore hold duplicates, the root, the
  // drop target, or a node together with its own descendant, which the library's calls have to
  // cope with.
  QList<VQStoryNodePtr> some(const QList<VQStoryNodePtr> &nodes) {
    QList<VQStoryNodePtr> chosen;
    for (int i = 0, n = 1 + below(3); i < n; ++i) chosen.append(pick(nodes));
    return chosen;
  }
  static QString names(const QList<VQStoryNodePtr> &nodes) {
    QStringList all;
    for (const auto &node : nodes) all.append(node->name());
    return all.join(QLatin1Char(','));
  }
  // Empty results are passed on as well, so an edit that yielded no objects still goes through the
  // document.
  void install(const VQObjectList &result, bool updateMedia = false) {
    project_.document->updateAssets({{"AssetList", assetListOf(result)},
                                     {"title", "Edit"},
                                     {"updateType", "clickEvent"},
                                     {"updateMedia", updateMedia}});
  }

  std::mt19937 random_;
  QList<vq_sptr<zi_asset>> media_;
  // Static because the constructor calls it to initialise project_, before that member exists. The
  // story has to be made first: the library is built with it and only then handed back to it.
  static std::shared_ptr<VQStory> newProject() {
    auto story = std::make_shared<VQStory>();
    const QVariantMap settings{{"project.title", "Harbour"}, {"project.video.frameRate", 24}};
    story->setLibrary(VQLibrary::libraryWithStructure(VQStoryStructure("Show/Act/Scene/Shot", "/"), settings, story));
    return story;
  }

  TreeProject project_;
  int made_ = 0;
};

class EditSequences : public testing::Test {
protected:
  // The media files are written once for the suite. The directory stays until teardown because the
  // assets are made from file URLs inside it.
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    libfix::writeMovie(*dir, "beach.mov", 0.5);
    libfix::writeWav(*dir, "gulls.wav", 0.5);
    for (const char *name : {"beach.mov", "gulls.wav"})
      media.append(VQAssetFromURL(QUrl::fromLocalFile(dir->filePath(name))));
  }
  static void TearDownTestSuite() {
    delete dir;
    media.clear();
  }
  static inline QTemporaryDir *dir = nullptr;
  static inline QList<vq_sptr<zi_asset>> media;
};
} // namespace

TEST_F(EditSequences, MirrorStaysTheInstalledTree) {
  // A file that gave no asset would be dereferenced in an import step, so the test stops here
  // instead.
  ASSERT_TRUE(media[0] && media[1]);
  // VQ_EDIT_SEED replays one sequence.
  QList<unsigned> seeds{20261214u};
  // The variable replaces the default seed, it does not add to it. Text that is not a number is
  // read by strtoul as 0 and runs seed 0.
  if (const char *seed = std::getenv("VQ_EDIT_SEED")) seeds = {unsigned(std::strtoul(seed, nullptr, 10))};
  VQLogCapture quiet; // refused edits log; the checks below decide
  for (const unsigned seed : seeds) {
    // A new Sequence per seed means a new project, so nothing carries over between seeds.
    Sequence sequence(seed, media);
    QStringList done;
    for (int i = 0; i < 2000; ++i) {
      // The description is added before the check, so the printed prefix ends with the step that
      // broke the tree.
      done.append(sequence.step());
      const std::string fault = sequence.fault();
      // Checked after every step, so the prefix that fails first is the shortest.
      ASSERT_EQ(fault, "") << "seed " << seed << ", shortest failing prefix (" << done.size() << " steps):\n  "
                           << done.join("\n  ").toStdString();
    }
  }
}
