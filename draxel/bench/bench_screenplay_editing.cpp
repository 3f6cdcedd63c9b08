// The screenplay editor on a 120-page screenplay: one keystroke on page 1, 60
// or 120 (typing rules, highlighting pass, highlighter, layout) against
// redrawing the edited block and its heading-to-heading span with a plain
// syntax highlighter; and the conversion of the whole text into story
// changes against the Fountain reader's parse of the same lines. Typed keys
// go through the whole road: key events into the focused editor, the
// conversion each pause starts, against a plain text editor with a trivial
// highlighter taking the same keys.

#include "../../vqbase/bench/paired_timing.h"
#include "screenplay_editor/VQScreenplayHighlightPass.h"
#include "screenplay_editor/VQScreenplayTextEditorViewController.h"
#include "screenplay_editor/VQScreenplayTextSync.h"
#include "screenplay_editor/VQScreenplayTextView.h"
#include "screenplay_bench_support.h"
#include "widget_bench_main.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_fountain_structure.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kPages = 120;

QString screenplayText() { return screenplay_bench::screenplayText(kPages); }

using screenplay_bench::PlainHighlighter;

struct Editor {
  VQScreenplayTextEditorViewController controller;
  Editor(const QString &text) {
    controller.setRoot(VQScreenplayTreeOfText(text));
    controller.reloadData();
    controller.view()->resize(1000, 800);
    controller.view()->show();
  }
};

void BM_ScreenplayKeystroke(benchmark::State &state) {
  const QString text = screenplayText();
  Editor editor(text);
  VQScreenplayTextView *view = editor.controller.textView();
  const QString shown = view->rawText();
  // An action line on the page the argument names.
  const qsizetype page = (shown.size() * (state.range(0) - 1)) / kPages;
  const int middle = int(shown.indexOf(QLatin1String("The *door*"), page));
  const auto span = VQScreenplayRehighlightSpan(shown, middle, 1);

  QTextDocument reference;
  reference.setPlainText(shown);
  PlainHighlighter plain(&reference);
  const QTextBlock edited = reference.findBlock(middle);
  double subject = 0, floor = 0, spanTime = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    view->replaceText(middle, 0, QStringLiteral("x"));
    subject += seconds_since(t0);
    view->replaceText(middle, 1, QString()); // back to the same text, untimed
    auto t1 = clock_type::now();
    plain.rehighlightBlock(edited);
    floor += seconds_since(t1);
    auto t2 = clock_type::now();
    for (QTextBlock block = reference.findBlock(span.first); block.isValid() && block.position() < span.second;
         block = block.next())
      plain.rehighlightBlock(block);
    spanTime += seconds_since(t2);
  }
  bench::report_pair(state, "keystroke", subject, "rehighlight_span", spanTime, 1, 1e3, "ms");
  state.counters["floor_block_ms"] = benchmark::Counter(floor * 1e3 / double(state.iterations()));
}
BENCHMARK(BM_ScreenplayKeystroke)->Arg(1)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond);

// Each key as the window gets it: pressed and released at the focused widget.
void typeKey(QWidget *widget, int key, const QString &text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

void typeWord(QWidget *widget, const QString &word) {
  for (const QChar c : word) typeKey(widget, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A, QString(c));
}

void eraseWord(QWidget *widget, const QString &word) {
  for (qsizetype i = 0; i < word.size(); ++i) typeKey(widget, Qt::Key_Backspace, {});
}

void placeCaret(QTextEdit *view, int position) {
  QTextCursor cursor = view->textCursor();
  cursor.setPosition(position);
  view->setTextCursor(cursor);
}

// Wall and CPU time of the calling thread over the runs of some work.
struct Timed {
  double wall = 0, cpu = 0;
  template <typename Work> void operator()(Work &&work) {
    const auto t0 = clock_type::now();
    const double c0 = bench::thread_seconds();
    work();
    wall += seconds_since(t0);
    cpu += bench::thread_seconds() - c0;
  }
};

// Keys typed on a page of a 120-page screenplay with a pause after a word
// and after erasing it: the keys (typing rules, highlighting, layout) and the
// pauses' conversions, against the same keys in a plain text editor.
void BM_ScreenplayTypedKeys(benchmark::State &state) {
  Editor editor(screenplayText());
  // Pauses come from the loop, not from a timer.
  editor.controller.autosaveDelay = 3600;
  VQScreenplayTextView *view = editor.controller.textView();
  const QString shown = view->rawText();
  const qsizetype page = (shown.size() * (state.range(0) - 1)) / kPages;
  const int at = int(shown.indexOf(QLatin1String(" opens"), shown.indexOf(QLatin1String("The *door*"), page)));
  placeCaret(view, at);

  QPlainTextEdit plainView;
  plainView.setPlainText(shown);
  PlainHighlighter plain(plainView.document());
  plainView.resize(1000, 800);
  plainView.show();
  QTextCursor plainCaret = plainView.textCursor();
  plainCaret.setPosition(at);
  plainView.setTextCursor(plainCaret);

  const QString word = QStringLiteral(" quietly");
  Timed keys, pauses, reference;
  for (auto _ : state) {
    keys([&] { typeWord(view, word); });
    pauses([&] { editor.controller.savePendingChanges(); });
    keys([&] { eraseWord(view, word); });
    pauses([&] { editor.controller.savePendingChanges(); });
    reference([&] {
      typeWord(&plainView, word);
      eraseWord(&plainView, word);
    });
  }
  if (view->rawText() != shown || plainView.toPlainText() != shown) state.SkipWithError("the keys did not reach the text");
  const double typed = double(state.iterations()) * 2 * double(word.size()), paused = double(state.iterations()) * 2;
  // Per key: the key alone, and the key with its share of the pauses' conversions.
  state.counters["key_ms"] = keys.wall / typed * 1e3;
  state.counters["key_cpu_ms"] = keys.cpu / typed * 1e3;
  state.counters["key_and_pause_ms"] = (keys.wall + pauses.wall) / typed * 1e3;
  state.counters["key_and_pause_cpu_ms"] = (keys.cpu + pauses.cpu) / typed * 1e3;
  state.counters["pause_cpu_ms"] = pauses.cpu / paused * 1e3;
  state.counters["plain_key_ms"] = reference.wall / typed * 1e3;
  state.counters["plain_key_cpu_ms"] = reference.cpu / typed * 1e3;
  state.counters["key_vs_plain"] = keys.cpu / reference.cpu;
  state.counters["key_and_pause_vs_plain"] = (keys.cpu + pauses.cpu) / reference.cpu;
}
BENCHMARK(BM_ScreenplayTypedKeys)->Arg(1)->Arg(120)->Unit(benchmark::kMillisecond);

void BM_ScreenplayFullSync(benchmark::State &state) {
  const QString text = screenplayText();
  Editor editor(text);
  VQScreenplayTextView *view = editor.controller.textView();
  const int middle = int(view->rawText().indexOf(QLatin1String("The *door*"), view->rawText().size() / 2));
  view->replaceText(middle, 0, QStringLiteral("x"));
  const QString shown = view->rawText();
  std::vector<vq_sptr<zi_object>> lines;
  for (const QString &line : shown.split(QLatin1Char('\n'))) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    lines.push_back(zi_string::create(bytes.constData(), static_cast<unsigned long>(bytes.size())));
  }
  const vq_sptr<zi_array> array = vq_array_from(lines);
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    benchmark::DoNotOptimize(editor.controller.pendingTextChangesInRange(0, 0));
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    benchmark::DoNotOptimize(parse_fountain_withstructure(array, nullptr, nullptr, 30000.0 / 1001.0));
    reference += seconds_since(t1);
  }
  bench::report_pair(state, "sync_per_page", subject / kPages, "parse_per_page", reference / kPages, 1, 1e3, "ms");
}
BENCHMARK(BM_ScreenplayFullSync)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
