#include "viewer/VQPlayerViewController.h"

#include "library/VQObject.h"

VQPlayerViewController::VQPlayerViewController(QObject *parent) : VQViewController(parent) {
  setView(new QWidget);
}

void VQPlayerViewController::setCatalog(const std::shared_ptr<VQObject> &library) {
  catalog_ = library;
  ++catalogUpdates_;
}
