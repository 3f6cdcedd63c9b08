// The installed program: `cmake --install` into a temporary prefix, the
// prefix moved elsewhere, then the installed velmora started under an X
// server with a fresh home. A probe preloaded into it (tests/installed/)
// makes a project there and saves it; a second start opens that project from
// the command line, prints its screenplay to PDF and exports the movie. Every
// library and module the program loads must come from the moved
// installation, nothing from the build or source folders.
// The project type, installed into a MIME database of the test's own, is
// known to xdg-mime and handled by the installed desktop entry.

#include "draxel_test_paths.h"

#include "driver_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {
// One installation for the source's cases, installed and then moved as a whole.
struct MovedInstallation {
  QTemporaryDir folder;
  QString prefix; // where the installation lies after the move
  QString error;  // why there is none
};

const MovedInstallation &movedInstallation() {
  static MovedInstallation *const made = [] {
    auto *made = new MovedInstallation; // kept for the whole test process
    const QString installed = made->folder.filePath(QStringLiteral("installed"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VQ_CMAKE_COMMAND),
                  {"--install", QStringLiteral(VQ_BUILD_FOLDER), "--prefix", installed});
    if (!install.waitForFinished(120000) || install.exitCode() != 0) {
      made->error = QStringLiteral("cmake --install failed: ") + QString::fromLocal8Bit(install.readAll());
      return made;
    }
    made->prefix = made->folder.filePath(QStringLiteral("elsewhere/deeper/velmora"));
    if (!QDir().mkpath(QFileInfo(made->prefix).path()) || !QDir().rename(installed, made->prefix))
      made->error = QStringLiteral("the installation could not be moved");
    return made;
  }();
  return *made;
}

QString readText(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = {}) {
  QProcess tool;
  if (!env.isEmpty()) tool.setProcessEnvironment(env);
  tool.start(program, arguments);
  tool.waitForFinished(60000);
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The files a process had mapped, from a copy of its /proc/<pid>/maps.
std::set<QString> mappedFiles(const QString &maps) {
  std::set<QString> files;
  for (const QString &line : maps.split(QLatin1Char('\n'))) {
    const qsizetype slash = line.indexOf(QLatin1Char('/'));
    if (slash >= 0) files.insert(line.mid(slash).remove(QStringLiteral(" (deleted)")));
  }
  return files;
}

// The program and every engine library and module mapped come from the
// installation (the probe's own two libraries excepted); nothing from the
// build or the sources; the modules named were loaded.
void expectLoadedFromInstallation(const QString &maps, const QString &prefix, const QStringList &modules,
                                  const char *run) {
  const std::set<QString> files = mappedFiles(maps);
  ASSERT_FALSE(files.empty()) << run << ": no maps were written";
  const QString library = prefix + QStringLiteral("/lib/velmora/");
  std::set<QString> loaded;
  for (const QString &file : files) {
    EXPECT_FALSE(file.startsWith(QStringLiteral(VQ_BUILD_FOLDER "/")) || file.startsWith(QStringLiteral(VQ_SOURCE_FOLDER "/")))
        << run << ": " << file.toStdString();
    const QString name = QFileInfo(file).fileName();
    if (name.startsWith(QStringLiteral("libdraxel_install_probe"))) continue;
    if (name.startsWith(QStringLiteral("libvq"))) {
      EXPECT_TRUE(file.startsWith(library)) << run << ": " << file.toStdString();
      loaded.insert(name);
    }
  }
  EXPECT_EQ(files.count(prefix + QStringLiteral("/bin/velmora")), 1u) << run;
  for (const QString &module : modules)
    EXPECT_EQ(loaded.count(module), 1u) << run << ": " << module.toStdString() << " was not loaded";
}

// The installed velmora with the probe preloaded, in the given mode; the
// probe's outputs go to <home>/<mode>.
DriverRun runInstalled(const QTemporaryDir &home, const QString &prefix, const QString &mode,
                       const QStringList &arguments) {
  const QString out = home.filePath(mode);
  const QString runtime = home.filePath(QStringLiteral("run"));
  QDir().mkpath(out);
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QStringList environment{
      // Its own runtime folder: a velmora another test started gets no hand-off.
      "XDG_RUNTIME_DIR=" + runtime,
      "LD_PRELOAD=" + home.filePath(QStringLiteral("probe/libdraxel_install_probe_start.so")),
      "VQ_INSTALL_PROBE_SCENARIO=" + home.filePath(QStringLiteral("probe/libdraxel_install_probe_scenario.so")),
      "VQ_INSTALL_PROBE_MODE=" + mode,
      "VQ_INSTALL_PROBE_OUT=" + out,
      "VQ_INSTALL_PROBE_MOVIE=" + home.filePath(QStringLiteral("bars.mov")),
      "VQ_INSTALL_PROBE_SCREENPLAY=" + home.filePath(QStringLiteral("Story.fountain")),
      "VQ_INSTALL_PROBE_PROJECT=" + home.filePath(QStringLiteral("Story.vqproj"))};
  // No screenshots: the variable named is never set.
  return runUnderXServer(home, QStringLiteral("env"),
                         environment + QStringList{prefix + QStringLiteral("/bin/velmora")} + arguments,
                         "VQ_INSTALLED_PROGRAM_NO_SHOTS", 600000);
}

constexpr char kInstalledScreenplay[] = R"(Title: Story

INT. KITCHEN - NIGHT

ANN pours tea for two.

ANN
You came back.
)";
} // namespace

TEST(InstalledProgram, MovedInstallationOpensPrintsAndExportsFromItsOwnFolder) {
  if (const QString missing = missingDriverTools(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  const MovedInstallation &installation = movedInstallation();
  ASSERT_TRUE(installation.error.isEmpty()) << installation.error.toStdString();
  QTemporaryDir home;
  // The probe runs from the test's folder, away from the build.
  QDir().mkpath(home.filePath(QStringLiteral("probe")));
  for (const char *probe : {VQ_INSTALL_PROBE_START, VQ_INSTALL_PROBE_SCENARIO})
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(probe),
                            home.filePath("probe/" + QFileInfo(QString::fromLocal8Bit(probe)).fileName())));
  ASSERT_EQ(writeBarsMovie(home.filePath(QStringLiteral("bars.mov")), 2), QString());
  QFile screenplay(home.filePath(QStringLiteral("Story.fountain")));
  ASSERT_TRUE(screenplay.open(QIODevice::WriteOnly));
  screenplay.write(kInstalledScreenplay);
  screenplay.close();

  const DriverRun made = runInstalled(home, installation.prefix, QStringLiteral("make"), {});
  expectDriverPassed(made);
  ASSERT_TRUE(QFile::exists(home.filePath(QStringLiteral("Story.vqproj/library")))) << made.output.toStdString();
  expectLoadedFromInstallation(readText(home.filePath(QStringLiteral("make/maps.txt"))), installation.prefix,
                               {"libvqbase.so", "libvqtimeline.so", "libvqproject.so", "libvqmedia.so"}, "make");

  const DriverRun used =
      runInstalled(home, installation.prefix, QStringLiteral("use"), {home.filePath(QStringLiteral("Story.vqproj"))});
  expectDriverPassed(used);
  expectLoadedFromInstallation(readText(home.filePath(QStringLiteral("use/maps.txt"))), installation.prefix,
                               {"libvqbase.so", "libvqtimeline.so", "libvqproject.so", "libvqprint.so",
                                "libvqmoviecodecs.so", "libvqmedia.so"},
                               "use");
  // Modules and the engine's resources (shaders, font aliases) were all found:
  // neither the module loader nor the engine reported anything.
  const QRegularExpression reported(QStringLiteral("^(error: |warning: )|cannot be used"),
                                    QRegularExpression::MultilineOption);
  for (const DriverRun *run : {&made, &used})
    EXPECT_FALSE(run->output.contains(reported)) << run->output.toStdString();

  const QString pdf = home.filePath(QStringLiteral("use/screenplay.pdf"));
  EXPECT_TRUE(readText(pdf).startsWith(QStringLiteral("%PDF")));
  EXPECT_TRUE(runTool(QStringLiteral("pdftotext"), {pdf, "-"}).contains(QStringLiteral("KITCHEN")));
  QFile movie(home.filePath(QStringLiteral("use/movie.mov")));
  ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
  EXPECT_EQ(movie.read(8).mid(4), QByteArray("ftyp"));
}

TEST(InstalledProgram, ProjectTypeIsKnownByNameAndOpensWithVelmora) {
  for (const char *tool : {"xdg-mime", "mimetype", "update-mime-database", "update-desktop-database"}) {
    if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  const MovedInstallation &installation = movedInstallation();
  ASSERT_TRUE(installation.error.isEmpty()) << installation.error.toStdString();
  QTemporaryDir data;
  const QString share = installation.prefix + QStringLiteral("/share/");
  ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("mime/packages"))));
  ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("applications"))));
  ASSERT_TRUE(QFile::copy(share + "mime/packages/velmora.xml", data.filePath(QStringLiteral("mime/packages/velmora.xml"))));
  ASSERT_TRUE(QFile::copy(share + "applications/velmora.desktop", data.filePath(QStringLiteral("applications/velmora.desktop"))));
  runTool(QStringLiteral("update-mime-database"), {data.filePath(QStringLiteral("mime"))});
  runTool(QStringLiteral("update-desktop-database"), {data.filePath(QStringLiteral("applications"))});

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
  env.insert(QStringLiteral("XDG_DATA_DIRS"), data.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.filePath(QStringLiteral("config")));
  env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
  // A project's name gives its type; a project is a folder, which every
  // desktop reports as inode/directory whatever its name.
  QFile named(data.filePath(QStringLiteral("Story.vqproj")));
  ASSERT_TRUE(named.open(QIODevice::WriteOnly));
  named.close();
  EXPECT_EQ(runTool(QStringLiteral("xdg-mime"), {"query", "filetype", named.fileName()}, env),
            QStringLiteral("application/x-velmora-project"));
  EXPECT_EQ(runTool(QStringLiteral("xdg-mime"), {"query", "default", "application/x-velmora-project"}, env),
            QStringLiteral("velmora.desktop"));
  // Folders are examined by the two files every project holds.
  EXPECT_TRUE(readText(data.filePath(QStringLiteral("mime/treemagic"))).contains(QStringLiteral("\"ui-settings\"=file")));
}
