// The screenplay editor on a 120-page screenplay: one keystroke on page 1, 60
// or 120 (typing rules, highlighting pass, highlighter, layout) against
// redrawing the edited block and its heading-to-heading span with a plain
// syntax highlighter; and the conversion of the whole text into story
// changes against the Fountain reader's parse of the same lines.

#include "../../vqbase/bench/paired_timing.h"
#include "screenplay_editor/VQScreenplayHighlightPass.h"
#include "screenplay_editor/VQScreenplayTextEditorViewController.h"
#include "screenplay_editor/VQScreenplayTextSync.h"
#include "screenplay_editor/VQScreenplayTextView.h"
#include "widget_bench_main.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_fountain_structure.h"

#include <QSyntaxHighlighter>
#include <QTextBlock>

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kPages = 120;

// About 55 lines a page: scenes of action, cues and dialogue under sections.
QString screenplayText() {
  QStringList lines{"Title: Bench", "Author: Someone", ""};
  for (int scene = 0; lines.size() < kPages * 55; ++scene) {
    if (scene % 13 == 0) lines << QStringLiteral("# Act %1").arg(scene / 13 + 1) << "";
    lines << QStringLiteral("INT. ROOM %1 - DAY").arg(scene) << "";
    for (int i = 0; i < 8; ++i)
      lines << QStringLiteral("The *door* opens on line %1 of scene %2.").arg(i).arg(scene) << ""
            << QStringLiteral("MARGOT") << QStringLiteral("(quietly)") << QStringLiteral("Not **now**.") << "";
  }
  return lines.join(QLatin1Char('\n'));
}

class PlainHighlighter : public QSyntaxHighlighter {
public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
  void highlightBlock(const QString &text) override {
    QTextCharFormat format;
    format.setFontWeight(text.startsWith(QLatin1String("INT.")) ? QFont::Bold : QFont::Normal);
    setFormat(0, int(text.size()), format);
  }
};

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
