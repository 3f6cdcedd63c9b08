/*
 * Runs menu commands by action name and keeps the matching menu items up to date. The name sits in
 * a dynamic property of the QAction; validation reads it, sets title and enabled state, and for
 * show/hide pairs rewrites it, so one item alternates between two commands. perform tries help
 * pages, transport, timeline commands, pane pairs and single commands in turn. Timeline commands
 * reach the current tab by method name through Qt's meta-object system, so the tab's class need
 * not be known here.
 */
#include "shell/VQDocumentMenuCommands.h"

#include "kit/VQPresenter.h"
#include "shell/VQProjectWindowDocument.h"
#include "shell/VQWebSite.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QMetaObject>
#include <QVariantMap>

namespace {
const char *kActionProperty = "vqAction";

// The pane is named by a pointer to member, so one constant table serves every instance and is
// resolved with panes_.*pair.view.
struct PanePair {
  const char *show;
  const char *hide;
  const char *showTitle;
  const char *hideTitle;
  QPointer<QWidget> VQProjectPanes::*view;
  bool guarded; // hiding needs canHidePanel
};

// Both perform and validateMenuItem walk this table. The guarded rows are the same four panes that
// canHidePanel counts; a new guarded pane has to be added there as well.
const PanePair kPairs[] = {
    {"showInspector:", "hideInspector:", "Show Inspector", "Hide Inspector", &VQProjectPanes::inspectorView, true},
    {"showLibrary:", "hideLibrary:", "Show Library", "Hide Library", &VQProjectPanes::libraryView, true},
    {"showPlayer:", "hidePlayer:", "Show Player", "Hide Player", &VQProjectPanes::playerView, true},
    {"showTimeline:", "hideTimeline:", "Show Timeline", "Hide Timeline", &VQProjectPanes::timelineTabView, true},
    {"showScreenplayEditor:", "hideScreenplayEditor:", "Show Screenplay Editor", "Hide Screenplay Editor",
     &VQProjectPanes::screenplayWindow, false},
    {"showProjectEditor:", "hideProjectEditor:", "Show Project Editor", "Hide Project Editor",
     &VQProjectPanes::projectWindow, false},
};

const QStringList kTransport{"gotoBgn:",     "gotoEnd:",      "gotoPreviousPOI:", "gotoNextPOI:",
                             "stepForward:", "stepBackward:", "togglePlayback:"};
// Commands of the visible timeline tab; the pairs toggle in one item.
const QStringList kTimelineCommands{"enableRazorMode:",     "disableRazorMode:", "enableScrubbing:", "disableScrubbing:",
                                    "zoomIn:",              "zoomOut:",          "zoomToFit:",       "navigationGoPrevious:",
                                    "navigationGoNext:",    "showTabs:",         "hideTabs:",        "showParentBar:",
                                    "hideParentBar:"};
} // namespace

VQDocumentMenuCommands::VQDocumentMenuCommands(VQProjectPanes panes, VQProjectWindowDocument *document,
                                               QObject *parent)
    : QObject(parent), panes_(std::move(panes)), document_(document) {}

// A null item or one without the property gives an empty string, which matches no command.
QString VQDocumentMenuCommands::actionOf(const QAction *item) {
  return item ? item->property(kActionProperty).toString() : QString();
}

void VQDocumentMenuCommands::setActionOf(QAction *item, const QString &action) {
  item->setProperty(kActionProperty, action);
}

// The two tests differ for a pane inside a closed window: isVisible would be false, yet the pane
// was not hidden itself and still counts as shown.
bool VQDocumentMenuCommands::isShown(const QWidget *view) {
  if (!view)
    return false;
  // Windows count by what the platform shows; panes by their own flag.
  return view->isWindow() ? view->isVisible() : !view->isHidden();
}

void VQDocumentMenuCommands::setShown(QWidget *view, bool shown) {
  if (view)
    view->setVisible(shown);
}

void VQDocumentMenuCommands::keepOnScreen(QWidget *window) const {
  QScreen *screen = panes_.projectWindow ? panes_.projectWindow->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect available = screen->availableGeometry();
  QRect frame = window->frameGeometry();
  frame.setSize(frame.size().boundedTo(available.size()));
  // A frame already inside is left where the user put it. With 1440x900 available at 0,0, an
  // 800x600 frame at 1200,100 sticks out on the right and is centred at 320,150.
  if (!available.contains(frame)) {
    frame.moveCenter(available.center());
    window->resize(window->size().boundedTo(available.size()));
    window->move(frame.topLeft());
  }
}

// With two of the four panes hidden a third may go; with three hidden the last one stays. A pane
// that does not exist is not counted as hidden.
bool VQDocumentMenuCommands::canHidePanel() const {
  int hidden = 0;
  for (const QPointer<QWidget> *pane :
       {&panes_.inspectorView, &panes_.libraryView, &panes_.playerView, &panes_.timelineTabView})
    if (*pane && (*pane)->isHidden())
      ++hidden;
  return hidden < 3;
}

QString VQDocumentMenuCommands::helpPagePath(const QString &action) {
  if (action == QLatin1String("userGuide:"))
    return QStringLiteral("/doc/VelmoraDoc.html");
  if (action == QLatin1String("emailSupport:"))
    return QStringLiteral("/help/form/");
  if (action == QLatin1String("releaseNotes:"))
    return QStringLiteral("/help/");
  return QString();
}

// True means the name is known, not that something happened: a transport command without a
// document still answers true.
bool VQDocumentMenuCommands::perform(const QString &action, QObject *sender) {
  const QString page = helpPagePath(action);
  if (!page.isEmpty()) {
    const QString anchor = action == QLatin1String("releaseNotes:") ? QStringLiteral("releasenotes") : QString();
    VQPresenter::shared().openUrl(VQWebSite::page(page, anchor));
    return true;
  }
  if (kTransport.contains(action)) {
    if (document_)
      document_->performTransport(action, sender);
    return true;
  }
  if (kTimelineCommands.contains(action)) {
    // The trailing colon is dropped to get the method name, so "zoomIn:" calls zoomIn with the
    // sender as its argument.
    if (QObject *timeline = timelineTarget(action))
      QMetaObject::invokeMethod(timeline, action.chopped(1).toLatin1().constData(), Q_ARG(QObject *, sender));
    return true;
  }
  for (const PanePair &pair : kPairs) {
    const bool show = action == QLatin1String(pair.show);
    if (!show && action != QLatin1String(pair.hide))
      continue;
    QWidget *view = panes_.*pair.view;
    // Hiding the project window goes through close(), so its close handling runs; the other views
    // are merely made invisible.
    if (view && view->isWindow() && view == panes_.projectWindow && !show) {
      view->close(); // as the close button does
      return true;
    }
    // Placed before it is shown, so it does not appear off screen and then jump. A window already
    // visible is not moved.
    if (show && view && view->isWindow() && !view->isVisible())
      keepOnScreen(view);
    setShown(view, show);
    // Also runs for a window that was already visible, so the show command brings it to the front.
    if (show && view && view->isWindow()) {
      view->raise();
      view->activateWindow();
    }
    return true;
  }
  if (action == QLatin1String("restoreDefaultLayout:")) {
    restoreDefaultLayout();
    return true;
  }
  if (action == QLatin1String("reconnectMedia:")) {
    if (document_)
      document_->reconnectMedia();
    return true;
  }
  if (action == QLatin1String("importMedia:")) {
    if (document_)
      document_->importMedia();
    return true;
  }
  if (action == QLatin1String("exportSelection:")) {
    if (document_)
      document_->exportSelection();
    return true;
  }
  return false;
}

// The project editor comes last because showing a window raises and activates it; it therefore
// ends up in front of the screenplay editor.
void VQDocumentMenuCommands::restoreDefaultLayout() {
  for (const char *action : {"showLibrary:", "showPlayer:", "showInspector:", "showTimeline:",
                             "showScreenplayEditor:", "showProjectEditor:"})
    perform(QLatin1String(action), nullptr);
}

bool VQDocumentMenuCommands::validateMenuItem(QAction *item) const {
  const QString action = actionOf(item);
  bool enabled = true;
  for (const PanePair &pair : kPairs) {
    if (action != QLatin1String(pair.show) && action != QLatin1String(pair.hide))
      continue;
    // The pane's state decides, whichever name of the pair the item carried: a visible inspector
    // gives "Hide Inspector" with "hideInspector:". Showing is always enabled, hiding a guarded
    // pane only while canHidePanel allows it.
    const bool visible = isShown(panes_.*pair.view);
    item->setText(tr(visible ? pair.hideTitle : pair.showTitle));
    setActionOf(item, QLatin1String(visible ? pair.hide : pair.show));
    enabled = !(visible && pair.guarded) || canHidePanel();
    item->setEnabled(enabled);
    return enabled;
  }
  if (action == QLatin1String("reconnectMedia:"))
    enabled = document_ && document_->hasMissingAssets();
  else if (action == QLatin1String("exportSelection:"))
    enabled = document_ != nullptr;
  else if (kTransport.contains(action))
    enabled = document_ && document_->canPerformTransport(action);
  else if (kTimelineCommands.contains(action))
    return validateTimelineItem(item);
  // Reached after the enabled state is known, because the title follows playback even when the
  // item is disabled.
  if (action == QLatin1String("togglePlayback:"))
    item->setText(document_ && document_->isPlaying() ? tr("Pause") : tr("Play"));
  item->setEnabled(enabled);
  return enabled;
}

QObject *VQDocumentMenuCommands::timelineTarget(const QString &action) const {
  QObject *timeline = document_ ? document_->currentTimelineController() : nullptr;
  if (!timeline)
    return nullptr;
  // indexOfMethod compares normalized signatures, so the text must have no spaces: "zoomIn:"
  // becomes "zoomIn(QObject*)". A tab without that method gives null, which disables the item.
  const QByteArray signature = action.chopped(1).toLatin1() + "(QObject*)";
  return timeline->metaObject()->indexOfMethod(signature.constData()) >= 0 ? timeline : nullptr;
}

bool VQDocumentMenuCommands::validateTimelineItem(QAction *item) const {
  QObject *timeline = timelineTarget(actionOf(item));
  // Default for a tab that has no menuItemState. An answer from the tab replaces the whole map, so
  // one without "enabled" disables the item.
  QVariantMap state{{QStringLiteral("enabled"), timeline != nullptr}};
  // The tab says what the item shows, when it can.
  if (timeline && timeline->metaObject()->indexOfMethod("menuItemState(QString)") >= 0)
    QMetaObject::invokeMethod(timeline, "menuItemState", Q_RETURN_ARG(QVariantMap, state),
                              Q_ARG(QString, actionOf(item)));
  if (state.contains(QStringLiteral("title")))
    item->setText(state.value(QStringLiteral("title")).toString());
  // The new name is what the next perform receives, which lets one item switch between, say,
  // "showTabs:" and "hideTabs:".
  if (state.contains(QStringLiteral("action")))
    setActionOf(item, state.value(QStringLiteral("action")).toString());
  // A missing "checked" entry reads as false and clears the mark.
  if (item->isCheckable())
    item->setChecked(state.value(QStringLiteral("checked")).toBool());
  const bool enabled = state.value(QStringLiteral("enabled")).toBool();
  item->setEnabled(enabled);
  return enabled;
}
