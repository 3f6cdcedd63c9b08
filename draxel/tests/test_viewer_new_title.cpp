// A double click on empty picture in the text tool makes a title through
// the current timeline tab, and the viewer then shows its text controls so
// the title's text is typed there.

#include "editor_project.h"
#include "shell/VQWindowController.h"
#include "viewer/VQPlayerOSCEdits.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerTextOSC.h"

#include <gtest/gtest.h>

TEST(ViewerNewTitle, ADoubleClickAddsATitleAndTheViewerSwitchesToText) {
  EditorProject p;
  VQPlayerOSCEdits *edits = VQPlayerOSCEdits::forPane(windowControllerOf(*p.doc)->playerViewController());
  edits->enable2DMode();
  ASSERT_NE(edits->activeOSC(), edits->textOSC());
  const size_t tracks = p.model()->tracks().size();
  // What the text control sends for a double click on empty picture.
  edits->oscCreateText(QVariantMap{{QStringLiteral("location"), QPointF(0.25, -0.1)}});
  p.settle();
  ASSERT_EQ(p.model()->tracks().size(), tracks + 1) << "the playhead is on a clip of the first track";
  ASSERT_EQ(p.model()->tracks()[0]->segments().size(), 1u);
  EXPECT_TRUE(p.model()->tracks()[0]->segments()[0]->title().contains("Text"));
  EXPECT_EQ(edits->activeOSC(), edits->textOSC());
}
