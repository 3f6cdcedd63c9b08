// Story-arc rows: notes and prefixes, slider events, reordering by drops,
// the arc's height; and the script excerpt's layout.

#include "param_ctrl_test_support.h"

#include "inspector/VQArcCtrl.h"
#include "inspector/VQParamCtrl.h"
#include "inspector/VQScriptCtrl.h"
#include "inspector/VQTextSlider.h"
#include "kit/VQDragInfo.h"
#include "kit/VQScriptedPresenter.h"
#include "kit_test_support.h"
#include "nodes/VQParamKeys.h"
#include "ui/VQMenu.h"
#include "ui/VQPopUpButtons.h"

#include <QAction>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The dictionary of one story-arc row: value is the position in percent, value2 the note with its
// prefix, value3 the index counted from 0. The index is also the name, as text, which tells apart
// rows that share one parent.
QVariantMap plotPoint(int index, double position, const QString &note) {
  return {{"type", "plot-point"}, {"name", QString::number(index)}, {"parentName", "ArcRows"}, {"uiName", "ERROR"},
          {"value", position}, {"value2", note}, {"value3", index}, {"labels", "Position"}, {"minValue", 0},
          {"maxValue", 100}, {"step", 1}, {"unit", "percent"}, {"editable", true}};
}

// A drag of a row as the table would receive it. The source object is what lets the receiver tell
// its own rows from another table's, so the tests vary it together with the bytes.
VQDragInfo rowDrag(QObject *source, QByteArray bytes) {
  VQDragInfo info;
  info.data.insert(VQInspectorItemRefType, bytes);
  info.source = source;
  info.fromThisProcess = true;
  return info;
}

// The dragged row number as eight raw bytes in the machine's own byte order. The array may start
// uninitialized because memcpy fills all of it.
QByteArray rowBytes(quint64 row) {
  QByteArray bytes(8, Qt::Uninitialized);
  std::memcpy(bytes.data(), &row, 8);
  return bytes;
}

} // namespace

TEST(PlotPointRow, NotesAndPrefixes) {
  // A prefix counts only in capitals and at the start of the note. "SETUP SETUP text" loses both
  // copies and shows "text", while ANTICLIMAX inside the text stays whole and "climax" in small
  // letters is ordinary text.
  const struct {
    const char *note, *prefix, *shown;
  } cases[] = {
      {"CLIMAX the fight", "CLIMAX", "the fight"},   {"a quiet morning", "", "a quiet morning"},
      {"SETUP", "SETUP", ""},                        {"SETUP SETUP text", "SETUP", "text"},
      {"CLIMAX the ANTICLIMAX", "CLIMAX", "the ANTICLIMAX"}, {"climax lower", "", "climax lower"},
  };
  auto host = vqMakeInspectorHost();
  for (const auto &c : cases) {
    auto *ctrl = qobject_cast<VQPlotPointCtrl *>(
        VQParamCtrl::createControllerForInfo(plotPoint(0, 10, QString::fromLatin1(c.note)), host.get()));
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->prefixStr(), QString::fromLatin1(c.prefix)) << c.note;
    EXPECT_EQ(ctrl->textView()->text(), QString::fromLatin1(c.shown)) << c.note;
    // The menu shows its titles in another case than the stored prefix, hence toUpper. A note
    // without a prefix names no title to compare with.
    if (*c.prefix)
      EXPECT_EQ(ctrl->menuButton()->titleOfSelectedItem().toUpper(), QString::fromLatin1(c.prefix));
  }
}

TEST(PlotPointRow, EditsSendArcChanges) {
  auto host = vqMakeInspectorHost();
  VQScriptedPresenter presenter;
  // The shared presenter answers the editor's alerts in place of a real dialog. It lives on this
  // test's stack, so it is taken out again after the last popupEditor.
  VQPresenter::setShared(&presenter);
  VQRecordingInspectorDelegate delegate;
  auto *ctrl = qobject_cast<VQPlotPointCtrl *>(VQParamCtrl::createControllerForInfo(plotPoint(1, 40, "SETUP"), host.get()));
  ctrl->setDelegate(&delegate);
  // An empty note left as it was sends nothing, whatever its prefix.
  ctrl->textChanged(ctrl->textView());
  // The same check for a row that has neither prefix nor text. The row then goes back to SETUP for
  // the menu steps.
  ctrl->updateValue(plotPoint(1, 40, ""));
  ctrl->textChanged(ctrl->textView());
  ctrl->updateValue(plotPoint(1, 40, "SETUP"));
  ASSERT_TRUE(delegate.events.isEmpty());
  // Conflict with an empty field, then with a text.
  ctrl->menuButton()->popUpMenu()->actions().at(1)->trigger();
  // Setting the text by itself commits nothing. The menu choice that follows picks up what stands
  // in the field and joins it to the prefix.
  ctrl->textView()->setText(QStringLiteral("the storm"));
  ctrl->menuButton()->popUpMenu()->actions().at(1)->trigger();
  // The same note typed again sends nothing.
  QVariantMap same = plotPoint(1, 40, "CONFLICT the storm");
  // The row is given the note it has just sent, since the recording delegate stores nothing back.
  // Without this the control would still hold "SETUP" as its note.
  ctrl->updateValue(same);
  ctrl->textChanged(ctrl->textView());
  ctrl->textView()->setText(QStringLiteral("the calm"));
  ctrl->textChanged(ctrl->textView());
  ASSERT_EQ(delegate.events.size(), 3);
  // These keys are the same in all three events. The position travels along with every change of
  // note, and an empty text leaves the bare prefix without a space after it.
  const QVariantMap common{{"name", "1"}, {"parentName", "ArcRows"}, {"value3", 1}, {"updateType", "clickEvent"}};
  QVariantMap first = common, second = common, third = common;
  first.insert({{"value", 40}, {"value2", "CONFLICT"}});
  second.insert({{"value", 40}, {"value2", "CONFLICT the storm"}});
  third.insert({{"value", 40}, {"value2", "CONFLICT the calm"}});
  EXPECT_EQ(delegate.events[0].event, first);
  EXPECT_EQ(delegate.events[1].event, second);
  EXPECT_EQ(delegate.events[2].event, third);
  EXPECT_EQ(delegate.events[0].method, QStringLiteral("arcChanged"));

  // The slider: percent with a scale of 2.5, clamped to 100.
  delegate.events.clear();
  // A fixed screen width keeps the drag arithmetic independent of the display the test runs on. It
  // is cleared again after the gesture.
  VQTextSlider::setScreenWidthProvider([] { return 1000.0; });
  VQTextSlider *slider = ctrl->textSlider()->view();
  EXPECT_EQ(slider->stringValue(), QStringLiteral("40%"));
  EXPECT_EQ(slider->sliderScale(), 2.5);
  slider->mouseDownAt({0, 30});
  // At a width of 1000 and a scale of 2.5, a pixel is worth 100 * 2.5 / 1000 = 0.25 percent. A
  // drag of 100 pixels adds 25 to 40 and gives 65. One of 400 pixels would reach 140 and stops at
  // the maximum of 100.
  slider->mouseDraggedTo({100, 30});
  slider->mouseDraggedTo({400, 30});
  slider->mouseUpAt();
  VQTextSlider::setScreenWidthProvider({});
  // Pressing the mouse sends nothing. The first movement opens the gesture with a clickEvent,
  // further ones are dragEvents, and letting go closes it.
  EXPECT_EQ(delegate.updateTypes(), (QStringList{"clickEvent", "dragEvent", "releaseEvent"}));
  EXPECT_EQ(delegate.events[0].event.value("value"), 65.0);
  EXPECT_EQ(delegate.events[1].event.value("value"), 100.0);

  // The editor: Point 2: Conflict; Cancel sends nothing, OK sends the text.
  delegate.events.clear();
  ctrl->popupEditor();
  // The first alert had no answer waiting and ended as a Cancel. This answer has to be in place
  // before the editor is opened again.
  presenter.answerAlert({0, false, QStringLiteral("after the storm")});
  ctrl->popupEditor();
  VQPresenter::setShared(nullptr);
  ASSERT_EQ(presenter.alerts.size(), 2);
  // The title counts points from one, so index 1 reads as Point 2.
  EXPECT_EQ(presenter.alerts[0].message, QStringLiteral("Point 2: Conflict"));
  EXPECT_EQ(presenter.alerts[0].windowTitle, QStringLiteral("Edit Conflict"));
  ASSERT_EQ(delegate.events.size(), 1);
  // The editor handles the text alone: the prefix is put back in front for the event and left out
  // of the field.
  EXPECT_EQ(delegate.events[0].event.value("value2"), QStringLiteral("CONFLICT after the storm"));
  EXPECT_EQ(ctrl->textView()->text(), QStringLiteral("after the storm"));
}

TEST(ArcGroup, HeightAndReorderDrops) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  const QVariantMap groupInfo{{"type", "arc.group"}, {"name", "Story Arc"}, {"parentName", "Arc"},
                              {"layout", "vertical"}, {"groupInfo", QVariantMap{{"hideActive", true}, {"hideReset", true}}}};
  auto *arc = qobject_cast<VQArcCtrl *>(VQParamCtrl::createControllerForInfo(groupInfo, host.get()));
  ASSERT_NE(arc, nullptr);
  arc->setDelegate(&delegate);
  // Four rows at positions 0, 25, 50 and 75, so the valid row numbers for the drops below are 0 to
  // 3.
  const char *notes[] = {"SETUP a", "CONFLICT b", "CLIMAX c", "RESOLUTION d"};
  for (int i = 0; i < 4; ++i)
    arc->addChild(VQParamCtrl::createControllerForInfo(plotPoint(i, i * 25, QString::fromLatin1(notes[i])), host.get()));
  arc->applyLayout();
  arc->applyLayout(); // laid out again, the rows keep their views
  // Work that the layouts left to the event loop, such as deferred deletions, gets its turn before
  // the views are checked.
  vqTurnEventLoop();
  for (VQParamCtrl *child : arc->children())
    ASSERT_TRUE(child->view());
  EXPECT_EQ(arc->getSize().height(), 372);
  // The height the group reports and the height its widget really has must agree.
  EXPECT_EQ(arc->view()->height(), 372);
  // Child 3 sits in the cell widget of model row 3, so the order of the children is the order of
  // the table rows.
  EXPECT_EQ(arc->children()[3]->view()->parentWidget(),
            arc->arcTableView()->indexWidget(arc->arcTableView()->model()->index(3, 0)));

  QTableView *table = arc->arcTableView();
  // The caller owns the returned mime data, hence the unique_ptr.
  std::unique_ptr<QMimeData> mime(arc->pasteboardWriterForRow(1));
  EXPECT_EQ(mime->data(VQInspectorItemRefType), rowBytes(1));
  // Only a drop between two rows of the same table, above an existing row, is taken. The payload
  // must be a full eight bytes, so seven are refused, and must name an existing row, so 4 is
  // refused as well.
  const struct {
    VQDragInfo drag;
    int row;
    bool above, accepted;
  } drops[] = {
      {rowDrag(table, rowBytes(1)), 0, true, true},
      {rowDrag(table, rowBytes(1)), 0, false, false},   // on a row
      {rowDrag(table, rowBytes(1)), 4, true, false},    // below the last row
      {rowDrag(host.get(), rowBytes(1)), 0, true, false}, // another table
      {rowDrag(table, rowBytes(1).left(7)), 0, true, false},
      {rowDrag(table, rowBytes(4)), 0, true, false},    // no such row
  };
  for (const auto &d : drops) {
    EXPECT_EQ(arc->validateDrop(d.drag, d.row, d.above), d.accepted);
    // acceptDrop must refuse the same drops as validateDrop by itself, because it is called here
    // even after validateDrop has said no.
    EXPECT_EQ(arc->acceptDrop(d.drag, d.row, d.above), d.accepted);
  }
  // Six drops were validated and accepted in turn, and just the one good drop sent anything, so
  // validating sends no event.
  ASSERT_EQ(delegate.events.size(), 1);
  EXPECT_EQ(delegate.events[0].method, QStringLiteral("arcOrderChanged"));
  // value is the dragged row and value2 the row it was dropped above: row 1 goes above row 0.
  EXPECT_EQ(delegate.events[0].event, (QVariantMap{{"name", "Story Arc"}, {"parentName", "Arc"}, {"value", quint64(1)},
                                                   {"value2", quint64(0)}, {"updateType", "clickEvent"}}));
}

TEST(ScriptRow, IndentsByParagraphKind) {
  // A speaker is indented by 16 spaces, a parenthetical by 12 and speech by 8. A line counts as a
  // speaker when text follows directly below it, so a scene heading without a blank line after it
  // is laid out as one. A blank line ends the speech, but not straight after a parenthetical:
  // there "next" is still speech. \r\n, \r and U+2029 count as line ends, and a missing final line
  // end is added, except to an empty text.
  const struct {
    const char *text, *laidOut;
  } cases[] = {
      {"JOHN\nHello.\n\n", "                JOHN\n        Hello.\n\n"},
      {"JOHN\n(quietly)\nHello.", "                JOHN\n            (quietly)\n        Hello.\n"},
      {"INT. STATION - NIGHT\n\nRain.", "INT. STATION - NIGHT\n\nRain.\n"},
      {"INT. STATION - NIGHT\nRain falls.", "                INT. STATION - NIGHT\n        Rain falls.\n"},
      {"JOHN\n(beat)\n\nnext", "                JOHN\n            (beat)\n        \n        next\n"},
      {"MARY\nOne.\nTwo.\n\nAway.", "                MARY\n        One.\n        Two.\n\nAway.\n"},
      {"A\r\nb\rc\u2029", "                A\n        b\n        c\n"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(VQScriptCtrl::parseScreenplayText(QString::fromUtf8(c.text)), QString::fromUtf8(c.laidOut)) << c.text;
}

TEST(ScriptRow, LatestParseSetsTheText) {
  VQScriptCtrl loose;
  // A control that was never configured reports a different height, 330, from the 260 of a
  // configured script row.
  EXPECT_EQ(loose.getSize(), QSize(440, 330));
  auto host = vqMakeInspectorHost();
  auto *ctrl = qobject_cast<VQScriptCtrl *>(
      VQParamCtrl::createControllerForInfo({{"type", "script"}, {"name", "Script"}, {"value", "OLD"}}, host.get()));
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->getSize(), QSize(440, 260));
  // A second text follows at once, while the layout of "OLD" may still be under way. If that older
  // result were shown last, the text check below would fail.
  ctrl->updateValue({{"type", "script"}, {"name", "Script"}, {"value", "JOHN\nHi."}});
  // The layout arrives later, through the event loop. Each request has a generation, and the text
  // is up to date once the shown generation has caught up with the latest.
  ASSERT_TRUE(spinUntil([&] { return ctrl->shownGeneration() == ctrl->generation(); }));
  EXPECT_EQ(ctrl->textEditor()->toPlainText(), QStringLiteral("                JOHN\n        Hi.\n"));
  EXPECT_TRUE(ctrl->textEditor()->isReadOnly());
}
