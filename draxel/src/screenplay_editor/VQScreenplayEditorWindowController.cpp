#include "screenplay_editor/VQScreenplayEditorWindowController.h"

VQScreenplayEditorWindowController::VQScreenplayEditorWindowController()
    : window_(std::make_unique<QWidget>()), viewController_(new VQScreenplayEditorViewController(this)) {
  window_->setWindowTitle(QStringLiteral("Screenplay"));
}

VQScreenplayEditorWindowController::~VQScreenplayEditorWindowController() = default;
