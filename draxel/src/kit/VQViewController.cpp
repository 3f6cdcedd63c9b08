/*
 * Deletes the view; the QPointer is null if it died earlier.
 */
#include "kit/VQViewController.h"

VQViewController::~VQViewController() { delete view_; }
