// Printing a 120-page screenplay to PDF (styling, markup, title page, layout
// and painting) against QTextDocument::print of the same text in the same
// font on the same page size.

#include "../../vqbase/bench/paired_timing.h"
#include "screenplay_editor/VQScreenplayPrinter.h"
#include "screenplay_editor/VQScreenplayStyles.h"
#include "shell/VQStartup.h"
#include "widget_bench_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QPrinter>
#include <QTextDocument>

namespace {
using bench::clock_type;
using bench::seconds_since;

constexpr int kPages = 120;

// About 54 printed lines a page: scenes of action, cues, parentheticals and dialogue under sections.
QString screenplayText() {
  // Title page fields; the empty string ends them, as a blank line does in Fountain.
  QStringList lines{"Title: Bench", "Author: Someone", "Draft date: 1 May 2026", ""};
  // The length is checked only between scenes, so the text runs slightly over. A scene adds 50
  // lines, and every 13th adds 4 more for its act: after 128 scenes there are 6,444 lines, below
  // the 6,480 wanted, so one more brings 6,494.
  for (int scene = 0; lines.size() < kPages * 54; ++scene) {
    if (scene % 13 == 0) lines << QStringLiteral("# Act %1").arg(scene / 13 + 1) << "" << "= The act turns." << "";
    lines << QStringLiteral("INT. ROOM %1 - DAY").arg(scene) << "";
    // The blank line after the action matters: Fountain takes a line in capitals as a character
    // cue only when an empty line precedes it.
    for (int i = 0; i < 8; ++i)
      lines << QStringLiteral("The *door* opens on line %1 of scene %2, and the light falls across the floor.").arg(i).arg(scene)
            << "" << QStringLiteral("MARGOT") << QStringLiteral("(quietly)")
            << QStringLiteral("Not **now**. We said we would wait for the train [[check]].") << "";
  }
  return lines.join(QLatin1Char('\n'));
}

// Shared by both sides so that they print to the same format and page size.
void preparePdf(QPrinter &printer, const QString &path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageSize(QPageSize(QPageSize::Letter));
}

void BM_ScreenplayPrintToPdf(benchmark::State &state) {
  // Comes before the font is made and before either print, so both sides work under the same
  // substitutions.
  VQStartup::installFontSubstitutions();
  const QString text = screenplayText();
  // The process id keeps runs going on at the same time from overwriting each other's files.
  const QString dir = QDir::tempPath() + QStringLiteral("/vq_bench_print_%1").arg(QCoreApplication::applicationPid());
  QDir().mkpath(dir);
  QFont font = VQScreenplayFont(VQScreenplayMedium::Print);
  double subject = 0, reference = 0;
  int pages = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    {
      VQScreenplayPrinter printer(text);
      QPrinter pdf(QPrinter::HighResolution);
      preparePdf(pdf, dir + QStringLiteral("/subject.pdf"));
      printer.printTo(pdf);
      // Pages as the screenplay printer laid them out, which need not equal kPages, since that
      // only sets the number of source lines.
      pages = printer.combinedView().numPages;
    }
    subject += seconds_since(t0);
    auto t1 = clock_type::now();
    {
      QTextDocument document;
      document.setDefaultFont(font);
      // The markup stays in as literal characters here, so this side does no parsing or styling.
      document.setPlainText(text);
      QPrinter pdf(QPrinter::HighResolution);
      preparePdf(pdf, dir + QStringLiteral("/reference.pdf"));
      document.print(&pdf);
    }
    reference += seconds_since(t1);
  }
  QDir(dir).removeRecursively();
  state.counters["pages"] = pages;
  bench::report_pair(state, "print", subject, "qtextdocument_print", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_ScreenplayPrintToPdf)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
