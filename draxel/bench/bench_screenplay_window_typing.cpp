// Words typed on page 120 of a 120-page screenplay in the project's own
// screenplay editor window, as the window gets them: a real click in the
// text, then keys to the focused widget. Measured in CPU time of the whole
// process: handling each key, painting the window after it, and the
// conversion each pause in typing starts (a pause after every word), each
// less what the idle window spends over the same time. The reference is the
// same keys into a plain text editor with a trivial highlighter in a window
// of the same size. Run under a display (xvfb-run -a).

#include "../tests/event_waits.h"
#include "document/VQDocument.h"
#include "document/VQProjectSettings.h"
#include "screenplay_editor/VQScreenplayEditorViewController.h"
#include "screenplay_editor/VQScreenplayEditorWindowController.h"
#include "screenplay_editor/VQScreenplayTextEditorViewController.h"
#include "screenplay_editor/VQScreenplayTextView.h"
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQWelcomeCtrl.h"
#include "shell/VQWindowController.h"

#include "../../vqbase/bench/paired_timing.h"
#include "screenplay_bench_support.h"
#include "widget_bench_main.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kPages = 120;
const QString kWord = QStringLiteral(" quietly");
constexpr int kWords = 12;

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
  int paints = 0;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// Process CPU and wall time over the runs of some work.
struct Spent {
  double cpu = 0, wall = 0;
  template <typename Work> void operator()(Work &&work) {
    const auto t0 = clock_type::now();
    const double c0 = bench::process_seconds();
    work();
    cpu += bench::process_seconds() - c0;
    wall += seconds_since(t0);
  }
  // Less what the idle process spends in as long.
  double beyondIdle(double idleCpuPerSecond) const { return cpu - idleCpuPerSecond * wall; }
};

// The idle process's CPU per second of wall time, with the window shown.
double idleCpuPerSecond() {
  Spent idle;
  idle([] {
    const QDeadlineTimer quiet(2000);
    spinUntil([&] { return quiet.hasExpired(); }, 3000);
  });
  return idle.cpu / idle.wall;
}

struct Typing {
  Spent keys, paints, pauses;
};

// Each character of the word as a key at the focused widget, then its paint.
void typeWord(PaintCounter &counter, Typing &typing) {
  for (const QChar c : kWord) {
    const int before = counter.paints;
    typing.keys([&] {
      QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    });
    typing.paints([&] { spinUntil([&] { return counter.paints > before; }, 2000); });
  }
}

void clickAt(QTextEdit *view, int position) {
  QTextCursor cursor = view->textCursor();
  cursor.setPosition(position);
  view->setTextCursor(cursor);
  view->ensureCursorVisible();
  QCoreApplication::processEvents();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect().center());
}

void BM_ScreenplayWindowTyping(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("bench.fountain");
  const QString text = screenplay_bench::screenplayText(kPages);
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return state.SkipWithError("cannot write the screenplay");
    file.write(text.toUtf8());
  }
  VQProjectFrontEnd frontEnd(nullptr);
  QVariantMap settings = VQWelcomeCtrl::sharedWelcomeCtrl().settingsDict();
  settings.insert(kVQProjectScreenplayPath, path);
  QString error;
  if (!frontEnd.createProject(settings, path, QStringLiteral("Typing"), &error))
    return state.SkipWithError(qPrintable("no project: " + error));
  VQDocument *doc = frontEnd.documentAt(frontEnd.documentCount() - 1);
  VQScreenplayEditorWindowController *editorWindow = windowControllerOf(*doc)->screenplayEditorWindowController();
  editorWindow->window()->resize(1200, 900);
  editorWindow->window()->show();
  editorWindow->window()->activateWindow();
  VQScreenplayTextEditorViewController *editor =
      editorWindow->screenplayEditorViewController()->textEditorViewController();
  VQScreenplayTextView *view = editor->textView();
  if (!QTest::qWaitForWindowExposed(editorWindow->window()) || !spinUntil([&] { return !view->rawText().isEmpty(); }))
    return state.SkipWithError("the screenplay is not shown");

  QPlainTextEdit plainView;
  plainView.setPlainText(view->rawText());
  screenplay_bench::PlainHighlighter plain(plainView.document());
  plainView.resize(editorWindow->window()->size());

  const QString shown = view->rawText();
  const qsizetype lastPage = (shown.size() * (kPages - 1)) / kPages;
  const int at = int(shown.indexOf(QLatin1String(" opens"), shown.indexOf(QLatin1String("The *door*"), lastPage)));

  Typing subject, reference;
  double idle = 0, plainIdle = 0;
  for (auto _ : state) {
    // The project window and its editor: a click on page 120, then words with a pause after each.
    clickAt(view, at);
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    idle = idleCpuPerSecond();
    for (int word = 0; word < kWords; ++word) {
      typeWord(counter, subject);
      // The conversion and what the window does after it, with a moment's margin.
      subject.pauses([&] {
        spinUntil([&] { return !editor->hasPendingConversion(); });
        const QDeadlineTimer after(100);
        spinUntil([&] { return after.hasExpired(); });
      });
    }
    view->viewport()->removeEventFilter(&counter);
    if (QApplication::focusWidget() != view || view->rawText().size() != shown.size() + kWords * kWord.size())
      state.SkipWithError("the keys did not reach the screenplay");

    // The plain editor alone on screen, its window as large.
    editorWindow->window()->hide();
    windowControllerOf(*doc)->window()->hide();
    plainView.show();
    plainView.activateWindow();
    QTest::qWaitForWindowExposed(&plainView);
    {
      QTextCursor cursor = plainView.textCursor();
      cursor.setPosition(at);
      plainView.setTextCursor(cursor);
      plainView.ensureCursorVisible();
      QCoreApplication::processEvents();
      QTest::mouseClick(plainView.viewport(), Qt::LeftButton, {}, plainView.cursorRect().center());
    }
    PaintCounter plainCounter;
    plainView.viewport()->installEventFilter(&plainCounter);
    plainIdle = idleCpuPerSecond();
    for (int word = 0; word < kWords; ++word) typeWord(plainCounter, reference);
    plainView.viewport()->removeEventFilter(&plainCounter);
  }
  const double keys = double(state.iterations()) * kWords * double(kWord.size());
  const double pauses = double(state.iterations()) * kWords;
  const auto perKey = [&](double seconds) { return seconds / keys * 1e3; };
  state.counters["idle_cpu_ms_per_s"] = idle * 1e3;
  state.counters["key_cpu_ms"] = perKey(subject.keys.beyondIdle(idle));
  state.counters["paint_cpu_ms"] = perKey(subject.paints.beyondIdle(idle));
  state.counters["pause_cpu_ms"] = subject.pauses.beyondIdle(idle) / pauses * 1e3;
  // The goal's figure: a key with its share of the pauses, the paint left out.
  state.counters["key_and_pause_cpu_ms"] = perKey(subject.keys.beyondIdle(idle) + subject.pauses.beyondIdle(idle));
  state.counters["plain_key_cpu_ms"] = perKey(reference.keys.beyondIdle(plainIdle));
  state.counters["plain_paint_cpu_ms"] = perKey(reference.paints.beyondIdle(plainIdle));
  state.counters["key_and_pause_vs_plain_key"] =
      (subject.keys.beyondIdle(idle) + subject.pauses.beyondIdle(idle)) / reference.keys.beyondIdle(plainIdle);
}
BENCHMARK(BM_ScreenplayWindowTyping)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
