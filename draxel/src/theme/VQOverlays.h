#pragma once
// The registry of window overlays. Nothing here draws overlays, so showing
// and hiding do nothing and the overlay state stays off.

class VQOverlays {
public:
  static VQOverlays &sharedInstance();
  static void showWindowOverlays() {}
  static void hideWindowOverlays() {}
  static bool checkOverlayState() { return sharedInstance().isInOverlayState_; }

private:
  VQOverlays() = default;
  bool isInOverlayState_ = false;
};
