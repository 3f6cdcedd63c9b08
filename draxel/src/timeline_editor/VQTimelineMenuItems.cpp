// What the window's menu items that act on a timeline tab show: enabled or
// not, and for the toggling pairs the title, action and check mark that
// follow the tab's state. The window asks by action name.
#include "timeline_editor/VQTimelineViewController.h"

#include "story_view/VQParentBarController.h"

namespace {
struct Toggle {
  const char *on, *off;           // the actions that switch it on and off
  const char *onTitle, *offTitle; // the titles offering each
};
const Toggle kToggles[] = {
    {"enableRazorMode:", "disableRazorMode:", "Enable Razor", "Disable Razor"},
    {"enableScrubbing:", "disableScrubbing:", "Enable Scrubbing", "Disable Scrubbing"},
    {"showTabs:", "hideTabs:", "Show Tabs", "Hide Tabs"},
    {"showParentBar:", "hideParentBar:", "Show Parent Bar", "Hide Parent Bar"},
};
} // namespace

QVariantMap VQTimelineViewController::menuItemState(const QString &action) {
  const auto state = [](bool enabled) { return QVariantMap{{QStringLiteral("enabled"), enabled}}; };
  static const QStringList kTransport{"gotoBgn:", "gotoEnd:", "gotoPreviousPOI:", "gotoNextPOI:", "stepForward:",
                                      "stepBackward:"};
  // An empty timeline has no frame to step to.
  if (kTransport.contains(action))
    return state(model_ && model_->duration() > 0);
  if (action == QLatin1String("navigationGoPrevious:"))
    return state(navigationManager_->canUndo());
  if (action == QLatin1String("navigationGoNext:"))
    return state(navigationManager_->canRedo());
  if (action == QLatin1String("showPalette:") || action == QLatin1String("hidePalette:"))
    return {{QStringLiteral("enabled"), false}, {QStringLiteral("title"), QStringLiteral("Show Palette")}};
  for (const Toggle &toggle : kToggles) {
    if (action != QLatin1String(toggle.on) && action != QLatin1String(toggle.off))
      continue;
    bool on = false;
    if (action.contains(QLatin1String("Razor")))
      on = razorEnabled_;
    else if (action.contains(QLatin1String("Scrubbing")))
      on = scrubbingEnabled_;
    else if (action.contains(QLatin1String("Tabs")))
      on = tabView_ && !tabView_->tabBarHidden();
    else
      on = parentBar_ && !parentBar_->hidden();
    return {{QStringLiteral("enabled"), true},
            {QStringLiteral("checked"), on},
            {QStringLiteral("title"), QLatin1String(on ? toggle.offTitle : toggle.onTitle)},
            {QStringLiteral("action"), QLatin1String(on ? toggle.off : toggle.on)}};
  }
  return state(true);
}
