// The screenplay editor's outline and title page modes on a real editor:
// outline lines per option, options kept across windows, the title page
// table's order and its write-back into the node's screenplay data.

#include "screenplay_test_support.h"

#include "kit/VQDefaults.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQEngineBridge.h"
#include "library/VQTagNode.h"
#include "screenplay_editor/VQScreenplayInfoEditorViewController.h"
#include "screenplay_editor/VQScreenplayOutlineEditorViewController.h"
#include "screenplay_editor/VQScreenplayPrinter.h"
#include "ui/VQSegmentedControl.h"

#include "vqbase/vq_asset.h"
#include "vqtimeline/vq_screenplay.h"

#include <QPlainTextEdit>
#include <QTableView>

#include <gtest/gtest.h>

namespace {
using Outline = VQScreenplayOutlineEditorViewController;
using Entries = VQScreenplayTitlePageModel::Entries;

// Every option back to its first value, before and after a test.
struct OutlineDefaults {
  OutlineDefaults() { reset(); }
  ~OutlineDefaults() { reset(); }
  static void reset() {
    // Removes the stored value instead of writing one, so an option falls back to its built-in
    // default. The loop relies on the options being numbered from 0 without gaps up to
    // optionCount.
    for (int i = 0; i < Outline::optionCount; ++i) VQDefaults::standard().removeObjectForKey(Outline::optionKey(Outline::Option(i)));
  }
};

// Gives null when the editor's outline controller is of another class, which a caller can assert
// on.
Outline *outlineOf(const ScreenplayEditorProject &p) {
  return qobject_cast<Outline *>(p.editor->outlineEditorViewController());
}
VQScreenplayInfoEditorViewController *titlePageOf(const ScreenplayEditorProject &p) {
  return qobject_cast<VQScreenplayInfoEditorViewController *>(p.editor->infoEditorViewController());
}

// The installed asset of a node's handle.
vq_sptr<zi_asset> installedAsset(const ScreenplayEditorProject &p, const VQScreenplayNodePtr &node) {
  // Asks the library, not the node, so the tests see what the document's update really installed.
  return p.library()->_asset(node->handle());
}

// The title page lies two dictionaries down: the metadata holds the screenplay data, and that
// holds "title_page". A missing step gives null instead of a crash.
vq_sptr<zi_dict> titlePageIn(const vq_sptr<zi_dict> &meta) {
  const auto data = meta ? meta->value_as<zi_dict>(zi_screenplay::kScreenplayKey()) : nullptr;
  return data ? data->value_as<zi_dict>(VQEngineString(QStringLiteral("title_page"))) : nullptr;
}

// One section with a synopsis and two scenes, of which just the first has a synopsis. That
// difference decides which scenes keep a line once the headers are turned off.
const char kModeEditorScript[] = "# Act One\n\n= The act begins.\n\nINT. HOUSE - DAY\n\n= Maria waits for news.\n\nMaria waits.\n\n"
                       "EXT. GARDEN - NIGHT\n\nRoses.\n";
} // namespace

TEST(ScreenplayOutlineEditor, LinesFollowTheOptions) {
  OutlineDefaults defaults;
  ScreenplayEditorProject p;
  p.pasteText(QString::fromUtf8(kModeEditorScript));
  ASSERT_EQ(p.nodesOfLevel("Scene").size(), 2);
  p.addShotTo(p.nodesOfLevel("Scene")[0]);
  p.editor->switchEditMode(VQScreenplayEditorViewController::OutlineMode);
  Outline *outline = outlineOf(p);
  ASSERT_TRUE(outline);
  // Starts without level names, in which case the section is shown with its Fountain mark, "# Act
  // One", and not with a level's name and number.
  p.editor->setLevelNames({});
  outline->reloadData();
  const QString show = p.editor->root()->displayName();
  const QString shot = p.nodesOfLevel("Shot")[0]->displayName();

  // The options changed from their defaults, the level names given to the editor, and the exact
  // lines expected. An empty string stands for an empty line, and tabs show the depth.
  struct Case {
    std::vector<std::pair<Outline::Option, bool>> set;
    QStringList levels;
    QStringList lines;
  };
  // In the second case the level "Sequence" turns "# Act One" into "Sequence 1 - Act One". In the
  // last, with headers off, the first scene's synopsis moves up onto its numbered line, "1. Maria
  // waits for news.", while the second scene has neither header nor synopsis and gets no line.
  const Case cases[] = {
      {{},
       {},
       {show, "", "# Act One", "The act begins.", "\t1. INT. HOUSE - DAY", "\tMaria waits for news.", "",
        "\t2. EXT. GARDEN - NIGHT", ""}},
      {{}, {"Show", "Sequence"}, {show, "", "Sequence 1 - Act One", "The act begins.", "\t1. INT. HOUSE - DAY",
                          "\tMaria waits for news.", "", "\t2. EXT. GARDEN - NIGHT", ""}},
      // A screenplay's project: its sections stand where the structure has its scenes, and take no scene's name.
      {{}, {"Show", "Scene"}, {show, "", "# Act One", "The act begins.", "\t1. INT. HOUSE - DAY",
                          "\tMaria waits for news.", "", "\t2. EXT. GARDEN - NIGHT", ""}},
      {{{Outline::ShowShots, true}},
       {},
       {show, "", "# Act One", "The act begins.", "\t1. INT. HOUSE - DAY", "\tMaria waits for news.",
        "\t\t\tShot " + shot, "", "\t2. EXT. GARDEN - NIGHT", ""}},
      {{{Outline::ShowSceneHeader, false}, {Outline::ShowSeqPrefix, false}, {Outline::ShowSeqSynopsis, false}},
       {},
       {show, "", "Act One", "\t1. Maria waits for news.", ""}},
  };
  for (const Case &c : cases) {
    // Options are stored in the shared defaults, so without this the shots turned on by one case
    // would still show in the next. It has to come before the new outline is made.
    OutlineDefaults::reset();
    Outline fresh(p.editor);
    fresh.root = p.editor->root();
    p.editor->setLevelNames(c.levels);
    for (const auto &[option, value] : c.set) fresh.setOption(option, value);
    // Needed even when a case sets no option: nothing else then asks this new outline to build its
    // text after the level names changed.
    fresh.reloadData();
    const QString shown = fresh.textView()->toPlainText();
    // On a failure both texts are printed on one line each, with bars for the line breaks, so that
    // they can be compared by eye.
    EXPECT_TRUE(shown == c.lines.join('\n')) << shown.split('\n').join('|').toStdString() << "\n"
                                             << c.lines.join('|').toStdString();
    EXPECT_EQ(fresh.textView()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(fresh.textView()->isReadOnly());
  }
}

TEST(ScreenplayOutlineEditor, OptionsAreKeptAcrossWindowsAndUnchangedValuesDoNothing) {
  OutlineDefaults defaults;
  {
    // The inner block destroys this project before the next one is opened, so what the second
    // window shows can come only from the stored defaults.
    ScreenplayEditorProject p;
    Outline *outline = outlineOf(p);
    EXPECT_FALSE(outline->option(Outline::ShowShots));
    EXPECT_TRUE(outline->option(Outline::ShowSceneNumber));
    const int reloads = outline->reloads;
    // This option is already on, so setting it again must not rebuild the outline. The two real
    // changes after it add one reload each.
    outline->setOption(Outline::ShowSceneNumber, true);
    EXPECT_EQ(outline->reloads, reloads);
    outline->setOption(Outline::ShowShots, true);
    outline->setOption(Outline::ShowSceneNumber, false);
    EXPECT_EQ(outline->reloads, reloads + 2);
  }
  ScreenplayEditorProject reopened;
  EXPECT_TRUE(outlineOf(reopened)->option(Outline::ShowShots));
  EXPECT_FALSE(outlineOf(reopened)->option(Outline::ShowSceneNumber));
  // An option nobody touched still has its default, so storing the other two did not disturb it.
  EXPECT_TRUE(outlineOf(reopened)->option(Outline::ShowSceneHeader));
}

TEST(ScreenplayTitlePageEditor, RowsAreOrderedWithTheKnownKeysFirst) {
  VQScreenplayTitlePageModel model;
  // Given out of order and in mixed case. Title, credit and author come first whatever their case
  // and keep their spelling, the unknown "Zed" follows, and the draft date and contact close the
  // list.
  model.setEntries({{"Contact", "c"}, {"Draft date", "d"}, {"author", "a"}, {"CREDIT", "b"}, {"title", "t"}, {"Zed", "z"}});
  QStringList keys;
  for (const auto &entry : model.entries()) keys << entry.first;
  EXPECT_EQ(keys, QStringList({"title", "CREDIT", "author", "Zed", "Draft date", "Contact"}));
  // A key another row holds is refused; an empty key too.
  EXPECT_FALSE(model.setData(model.index(1, 0), "title", Qt::EditRole));
  // Row 1 is "CREDIT" after the sorting, so the refused rename to "title" would have clashed with
  // row 0.
  EXPECT_FALSE(model.setData(model.index(1, 0), "", Qt::EditRole));
}

TEST(ScreenplayTitlePageEditor, EditsWriteTheWholeTitlePageBackAsOneAsset) {
  ScreenplayEditorProject p;
  p.pasteText(QString::fromUtf8(kModeEditorScript));
  p.editor->switchEditMode(VQScreenplayEditorViewController::TitlePageMode);
  VQScreenplayInfoEditorViewController *editor = titlePageOf(p);
  ASSERT_TRUE(editor);
  // The pasted script begins with a section, not a title page, so the table starts empty and the
  // rows below come from the edits alone.
  EXPECT_TRUE(editor->content().isEmpty());
  const VQScreenplayNodePtr root = p.editor->root();
  const QString name = root->displayName();
  // Taken before the first edit, to be compared later with the screenplay data that the edits
  // install.
  const vq_sptr<zi_dict> oldData = root->meta()->value_as<zi_dict>(zi_screenplay::kScreenplayKey());

  int posted = 0;
  QVariantMap userInfo;
  QObject observer;
  // Listens for this editor's notifications alone. The callback holds references to local
  // variables, so the observer is removed before the counts are checked.
  VQNotificationCenter::defaultCenter().addObserver(
      &observer, VQAssetDidChangeNotification, editor, [&](const VQNotification &note) {
        ++posted;
        userInfo = note.userInfo;
      });
  // Typed into the table as a user would: a new row, its key, then its value.
  const int row = editor->model()->addRow();
  editor->model()->setData(editor->model()->index(row, 0), "Title", Qt::EditRole);
  editor->model()->setData(editor->model()->index(0, 1), "Night Train", Qt::EditRole);
  editor->setContent({{"Title", "Night Train"}, {"Author", "Ana"}});
  // The edits reach the library through the document's update, so the installed asset is read only
  // after things have settled.
  p.settle();
  VQNotificationCenter::defaultCenter().removeObserver(&observer);
  // Four changes, four notifications: the new row, its key, its value, and the replacement of the
  // whole content.
  EXPECT_EQ(posted, 4);
  EXPECT_EQ(userInfo.keys(), QStringList({"VQObject"}));

  const vq_sptr<zi_asset> asset = installedAsset(p, p.editor->root());
  ASSERT_TRUE(asset);
  // The handle is the one the root had before the edits, so the update replaced the root's asset
  // and did not add another.
  EXPECT_TRUE(VQObject::newWithObject(asset->_handle())->isEqual(root->handleObj()));
  const vq_sptr<zi_dict> page = titlePageIn(asset->_meta());
  ASSERT_TRUE(page);
  // The content set last replaces the typed row instead of adding to it, so "Title" is there once,
  // beside "Author".
  EXPECT_EQ(page->_count(), 2u);
  EXPECT_EQ(VQQString(page->value_as<zi_string>(VQEngineString("Title"))), "Night Train");
  EXPECT_EQ(VQQString(page->value_as<zi_string>(VQEngineString("Author"))), "Ana");
  // Everything else in the metadata and the screenplay data stays.
  EXPECT_EQ(p.editor->root()->displayName(), name);
  const vq_sptr<zi_dict> newData = asset->_meta()->value_as<zi_dict>(zi_screenplay::kScreenplayKey());
  // A node without earlier screenplay data has nothing that could be lost. Otherwise each old key
  // must still be present; the values are not compared.
  if (oldData)
    for (uint64_t i = 0; oldData->_keys() && i < oldData->_keys()->_count(); ++i) {
      const auto key = vq_query<zi_string>(oldData->_keys()->_element(i));
      if (VQQString(key) != "title_page") {
        EXPECT_TRUE(newData->_value_for_key(key)) << VQQString(key).toStdString();
      }
    }
  // The reload after the document's update leaves the table as it was.
  EXPECT_EQ(editor->content(), (Entries{{"Title", "Night Train"}, {"Author", "Ana"}}));
  EXPECT_EQ(editor->meta(), p.editor->root()->meta());

  // A removed row leaves the title page.
  editor->model()->removeRowAt(1);
  p.settle();
  ASSERT_TRUE(titlePageIn(installedAsset(p, p.editor->root())->_meta()));
  EXPECT_EQ(titlePageIn(installedAsset(p, p.editor->root())->_meta())->_count(), 1u);
}

TEST(ScreenplayTitlePageEditor, ShowsTheTextsTitlePageAndAnEditRewritesIt) {
  ScreenplayEditorProject p;
  // The title stands on two indented lines under its key, the author on the key's own line. In the
  // table the title becomes one value with a line break and without the indentation.
  p.pasteText(QStringLiteral("Title:\n    NIGHT & DAY\n    Part Two\nAuthor: A. Writer\n\nEXT. PATIO - DAY\nHot.\n"));
  p.editor->switchEditMode(VQScreenplayEditorViewController::TitlePageMode);
  VQScreenplayInfoEditorViewController *editor = titlePageOf(p);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->content(), (Entries{{"Title", "NIGHT & DAY\nPart Two"}, {"Author", "A. Writer"}}));

  // An edit in the table is the title page the text holds, and so the one that prints.
  editor->model()->setData(editor->model()->index(1, 1), "B. Writer & C. Co.", Qt::EditRole);
  p.settle();
  // The untouched title must come back in its two-line form and the scene text must follow
  // unchanged, so the edit rewrites the title page and nothing after it.
  EXPECT_TRUE(p.view->rawText().startsWith(
      QStringLiteral("Title:\n    NIGHT & DAY\n    Part Two\nAuthor: B. Writer & C. Co.\n\nEXT. PATIO - DAY\nHot.\n")))
      << p.view->rawText().toStdString();
  // The printer is built from the view's text and knows nothing of the table, so it shows the new
  // author only if the edit reached the text.
  const VQScreenplayPrinter printer(p.view->toPlainText());
  EXPECT_EQ(printer.titlePageEntries().value("Author").string(), QStringLiteral("B. Writer & C. Co."));
  // Still one scene: rewriting the title page neither added a scene nor lost the one there was.
  EXPECT_EQ(p.nodesOfLevel("Scene").size(), 1);
  EXPECT_EQ(editor->content(), (Entries{{"Title", "NIGHT & DAY\nPart Two"}, {"Author", "B. Writer & C. Co."}}));
}

TEST(ScreenplayEditorModes, TheModeControlShowsTheModeHoweverItWasChosen) {
  using Editor = VQScreenplayEditorViewController;
  ScreenplayEditorProject p;
  VQSegmentedControl *control = p.editor->editModeControl();
  // Called directly, out of order, and with a number that is no mode.
  const struct {
    int asked, shown;
  } cases[] = {{Editor::ShotsMode, Editor::ShotsMode},         {Editor::OutlineMode, Editor::OutlineMode},
               {Editor::TitlePageMode, Editor::TitlePageMode}, {7, Editor::TitlePageMode},
               {-1, Editor::TitlePageMode},                     {Editor::TextMode, Editor::TextMode}};
  // The cases run on one editor and build on each other. 7 and -1 name no mode, so both must leave
  // the title page mode chosen just before them, in the editor and in the control.
  for (const auto &c : cases) {
    p.editor->switchEditMode(c.asked);
    EXPECT_EQ(p.editor->editMode(), c.shown) << c.asked;
    EXPECT_EQ(control->selectedSegment(), c.shown) << c.asked;
  }
  // A click goes through the same switch.
  emit control->segmentClicked(Editor::ShotsMode);
  // The last case left the text mode, so the shots mode seen here can come only from the click.
  EXPECT_EQ(p.editor->editMode(), Editor::ShotsMode);
  EXPECT_EQ(control->selectedSegment(), Editor::ShotsMode);
}
