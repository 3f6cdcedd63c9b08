#include "shell/VQStartup.h"

#include "document/VQUpdateChecker.h"
#include "kit/VQDefaults.h"
#include "kit/VQHeapLimits.h"
#include "kit/VQPartialFiles.h"
#include "shell/VQAfterFirstPaint.h"
#include "shell/VQAppDelegate.h"
#include "viewer/VQGLSharing.h"
#include "shell/VQCenterBarViewController.h"
#include "shell/VQApplication.h"
#include "shell/VQFirstPaintProbe.h"
#include "shell/VQFontConfigLoader.h"
#include "shell/VQProjectModule.h"
#include "shell/VQShellDocuments.h"
#include "shell/VQWelcomeCtrl.h"
#include "shell/VQOutsideModalLoops.h"
#include "shell/VQSignalQuit.h"
#include "shell/VQSingleInstance.h"
#include "theme/VQBundleImages.h"
#include "theme/VQFontPostScriptName.h"
#include "theme/VQStyleSheet.h"
#include "theme/VQThemeInstaller.h"

#include <QDBusConnection>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QToolTip>

#include <future>
#include <malloc.h>
#include <unistd.h>

namespace {
const QString kToolTipDelay = QStringLiteral("NSInitialToolTipDelay");
const QString kToolTipWrapping = QStringLiteral("NSToolTipAutoWrappingDisabled");
const QString kToolTipFontSize = QStringLiteral("NSToolTipsFontSize");

class ToolTipStyle : public QProxyStyle {
public:
  ToolTipStyle(QStyle *base, int delay) : QProxyStyle(base), delay_(delay) {}
  int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay)
      return delay_;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

private:
  int delay_;
};
} // namespace

namespace VQStartup {

void applyToolTipDefaults(QApplication &app) {
  VQDefaults &defaults = VQDefaults::standard();
  defaults.setInteger(kToolTipDelay, 750);
  defaults.setBool(kToolTipWrapping, true);
  defaults.setInteger(kToolTipFontSize, 14);
  // The style takes ownership of the current one.
  app.setStyle(new ToolTipStyle(app.style(), int(defaults.integerForKey(kToolTipDelay))));
  QFont font = QToolTip::font();
  font.setPointSize(int(defaults.integerForKey(kToolTipFontSize)));
  QToolTip::setFont(font);
}

// The regular Courier Prime file in one of fontconfig's font folders, empty
// when there is none. The folders are read from the built configuration, so
// the file is found even though the configuration's rules leave it out of the
// font list.
QString regularCourierPrimeFile(FcConfig *config) {
  QString found;
  FcStrList *folders = FcConfigGetFontDirs(config);
  while (const FcChar8 *folder = folders ? FcStrListNext(folders) : nullptr) {
    const QString path = QString::fromLocal8Bit(reinterpret_cast<const char *>(folder));
    if (path.endsWith(QLatin1String("/courier-prime")) && QFile::exists(path + QLatin1String("/Courier Prime.otf"))) {
      found = path + QLatin1String("/Courier Prime.otf");
      break;
    }
  }
  if (folders) FcStrListDone(folders);
  return found;
}

// Only the regular Courier Prime file is kept (the configuration leaves every
// face out of the font list); bold and italic are drawn from it. Its
// PostScript name holds a blank, which the font engine drops, so a printed
// PDF would embed the font without a name: the regular file is loaded from a
// copy whose name is valid. Runs before Qt first reads the font list.
void keepOnlyTheRegularCourierPrime() {
  FcConfig *config = VQFontConfigLoader::take();
  if (!config) return;
  // The current configuration keeps its own reference.
  const bool current = FcConfigSetCurrent(config);
  FcConfigDestroy(config);
  if (!current) return;
  QFile file(regularCourierPrimeFile(FcConfigGetCurrent()));
  if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return;
  QFontDatabase::addApplicationFontFromData(VQFontDataWithValidPostScriptName(file.readAll()));
}

void installFontSubstitutions() {
  static const bool filtered = (keepOnlyTheRegularCourierPrime(), true);
  Q_UNUSED(filtered);
  QFont::insertSubstitution(QStringLiteral("Pica Becker"), QStringLiteral("DejaVu Sans"));
  QFont::insertSubstitution(QStringLiteral("Courier10 BT"), QStringLiteral("Courier Prime"));
  // fontconfig answers "Courier" with Nimbus Mono; printed page numbers use Courier Prime.
  QFont::insertSubstitution(QStringLiteral("Courier"), QStringLiteral("Courier Prime"));
}

void limitHeapRetention() {
  vqApplyIdleHeapLimits();
  // Decoder, renderer and encoder threads each got a heap of their own, each
  // keeping its freed memory; a few shared heaps keep far less.
  mallopt(M_ARENA_MAX, 4);
}

// Without a GPU, llvmpipe draws a picture's tiles on a thread per core. On a
// busy machine each of those threads waits its turn beside the others there,
// and the picture waits for its last tile; two threads more keep the tiles
// going. Read once, when the driver starts; a value set outside stays.
void feedSoftwareRasterizer() {
  if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS"))
    qputenv("LP_NUM_THREADS", QByteArray::number(QThread::idealThreadCount() + 2));
}

void prepareEnvironment() {
  limitHeapRetention();
  feedSoftwareRasterizer();
  // Qt's GLX path is not what the viewer uses; EGL on X11 matches the engine.
  if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
    qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
  VQGLSharing::prepare();
}

void nameApplication() {
  VQApplication::setApplicationName(QStringLiteral("Velmora"));
  VQApplication::setOrganizationName(QStringLiteral("Velmora"));
  VQApplication::setApplicationVersion(VQUpdateChecker::releaseVersionString());
  VQApplication::setDesktopFileName(QStringLiteral("velmora"));
}

Session::Session(VQApplication &app, const QStringList &arguments, VQSingleInstance &instance)
    : arguments_(arguments), instance_(instance) {
  // The defaults set while starting reach the disk once the first window is
  // painted (launch()).
  VQDefaults::standard().holdWrites();
  VQThemeInstaller::install();
  applyToolTipDefaults(app);
  installFontSubstitutions();
  // Qt reads the font list when the first text is laid out: read on a thread
  // of its own while the start-up goes on, the welcome window finds it ready.
  fontListing_ = std::async(std::launch::async, [] { QFontDatabase::families(); });
  app.assignStyleSheet(VQStyleSheet::sharedInstance());
  VQBundleImages::recordBundle(QStringLiteral(":/images"));
  app.setQuitOnLastWindowClosed(false);
  VQCenterBarViewController::setUpdateInfoSource(&VQCenterBarViewController::checkedUpdateInfo);
  delegate_ = std::make_unique<VQAppDelegate>();
  VQShellDocuments::setProvider([this] { loadProjectSide(); });
  QObject::connect(&signalQuit_, &VQSignalQuit::quitRequested, delegate_.get(), [this] {
    // The signal handler has started the watchdog already. A signal read
    // while a dialog is open (an import's file dialog) closes the projects
    // once the dialog's loop has returned, not from inside it.
    VQOutsideModalLoops::run([this] {
      if (delegate_->quitWithoutAsking())
        VQSignalQuit::noteProjectsSafe();
      // Now rather than at the end of the run: the watchdog may end the rest
      // of the quit before then. A writer still going writes to a removed file.
      VQPartialFiles::removeTracked();
    });
  });
  QObject::connect(&instance_, &VQSingleInstance::argumentsReceived, delegate_.get(),
                   &VQAppDelegate::openArguments);
}

Session::~Session() {
  // An ending session makes no documents.
  VQShellDocuments::setProvider({});
}

void Session::loadProjectSide() {
  if (frontEnd_)
    return;
  if (const VQProjectModuleTable *module = VQProjectModule::table())
    frontEnd_.reset(module->makeFrontEnd(delegate_.get()));
}

void Session::openLaunchDocuments() {
  // Movies a killed run left half-written, hidden beside where they were going.
  VQPartialFiles::removeLeftovers({QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)});
  loadProjectSide();
  VQShellDocuments::shared().reopenAutosaved();
  QStringList packages;
  for (const QString &argument : arguments_)
    if (!argument.startsWith(QLatin1Char('-')))
      packages << argument;
  if (!packages.isEmpty())
    delegate_->openArguments(packages);
}

void Session::launch() {
  QWidget *welcome = delegate_->welcomeCtrl()->window();
  // The project side (documents, windows, the engine) is loaded after the
  // welcome window has painted: the first paint waits for none of it.
  // Installed before the probe, whose filter then sees the paint first and
  // reports it before this work begins.
  // Owned by the delegate: a session that ends first (a signal's quit soon
  // after start) takes the work with it.
  VQAfterFirstPaint::run(welcome, delegate_.get(), [this] {
    VQDefaults::standard().releaseWrites();
    openLaunchDocuments();
  });
  VQFirstPaintProbe::watch(welcome);
  delegate_->applicationDidFinishLaunching();
}

void finishRun() {
  // Renders still running end before the display they draw on goes with the
  // application.
  if (const VQProjectModuleTable *module = VQProjectModule::loadedTable())
    module->closeEngine();
  VQPartialFiles::removeTracked();
}

int run(int argc, char **argv) {
  prepareEnvironment();
  // Read while the application object connects to the display.
  VQFontConfigLoader::start();
  VQApplication app(argc, argv);
  nameApplication();
  const QStringList arguments = app.arguments().mid(1);
  VQSingleInstance instance;
  if (instance.claim(arguments) == VQSingleInstance::Start::HandedOff)
    return 0;
  // The event loop's start connects the accessibility bridge to the session
  // bus and waits for it; where no bus runs, that connection forks a launcher.
  // Made here on a thread, it is ready (or known to fail) by then and costs
  // the first paint nothing. Waited for before the application object goes.
  const std::future<void> sessionBus = std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });
  int status = 0;
  {
    Session session(app, arguments, instance);
    QTimer::singleShot(0, &app, [&session] { session.launch(); });
    status = app.exec();
  }
  finishRun();
  return status;
}

} // namespace VQStartup
