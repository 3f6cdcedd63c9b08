// The editor's Print and Export commands.
#include "screenplay_editor/VQScreenplayEditorViewController.h"

#include "kit/VQPresenter.h"
#include "screenplay_editor/VQScreenplayExport.h"
#include "screenplay_editor/VQScreenplayPrintService.h"
#include "screenplay_editor/VQScreenplayTextEditorViewController.h"
#include "screenplay_editor/VQScreenplayTextView.h"

#include <QFileInfo>
#include <QtDebug>

// Prints what the text view holds now, not the stored story. Without a root or a print service the
// result is false; otherwise it is the service's own answer.
bool VQScreenplayEditorViewController::printScreenplay(QObject *sender) {
  Q_UNUSED(sender);
  if (!root_) return false;
  textEditor_->endTextEditing();
  const VQScreenplayPrintService *printing = VQScreenplayPrintService::shared();
  return printing && printing->print(textEditor_->textView()->toPlainText(), view() ? view()->window() : nullptr);
}

// Unlike printing, this takes the text from the root's story node. Cancelling the panel ends
// silently, though by then the signal has been sent and text editing has ended.
void VQScreenplayEditorViewController::exportScreenplay(QObject *sender) {
  emit exportScreenplayRequested(sender);
  // The export writes the story's text: what was just typed reaches it first.
  textEditor_->endTextEditing();
  VQSavePanel panel;
  panel.title = QStringLiteral("Choose location to save fountain file");
  panel.fileTypes = {QStringLiteral("fountain"), QStringLiteral("txt")};
  panel.canCreateDirectories = true;
  panel.allowsOtherFileTypes = true;
  panel.fileName = root_ ? root_->displayName() : QString();
  QWidget *window = view() ? view()->window() : nullptr;
  const QString chosen = VQPresenter::shared().runSavePanel(panel, window);
  if (chosen.isEmpty()) return;
  const QString path = panel.pathWithFileType(chosen);
  // The callback maps an engine node to the outline's node through the asset table, and gives null
  // where the table has no live one.
  const QString text = root_ ? VQScreenplayExportText(root_->storyNode(), lib_, [this](const vq_sptr<zi_storynode> &node) {
    return assetTableNode(VQObject::newWithObject(node->_handle()));
  }) : QString();
  QString reason;
  // Empty text covers both a missing root and a story without text. It is refused before any
  // write, so a file already at the path keeps its content.
  if (text.isEmpty()) {
    reason = tr("There is no screenplay text to export.");
  } else if (!VQScreenplayWriteFountain(path, text, &reason)) {
    qWarning().noquote() << "Error exporting Fountain file";
  } else {
    return;
  }
  VQPresenter::shared().displayError(tr("The screenplay could not be exported to “%1”.").arg(QFileInfo(path).fileName()),
                                     reason, window);
}
