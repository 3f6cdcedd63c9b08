// Scrolling an outline of 10,000 rows in a 1200-pixel view, one page per
// frame: the striped outline view against a plain QTreeView with alternating
// rows over the same model, drawn into the same kind of image.

#include "../../vqbase/bench/paired_timing.h"
#include "ui/VQOutlineView.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

QStandardItemModel *makeModel() {
  auto *model = new QStandardItemModel;
  model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Kind")});
  for (int i = 0; i < 10000; ++i)
    model->appendRow({new QStandardItem(QStringLiteral("Shot %1").arg(i)), new QStandardItem(QStringLiteral("Clip"))});
  return model;
}

// Scrolls one page down (wrapping at the end) and draws the viewport.
void frame(QTreeView &view, QImage &target) {
  QScrollBar *bar = view.verticalScrollBar();
  int next = bar->value() + view.viewport()->height();
  if (next > bar->maximum())
    next = 0;
  bar->setValue(next);
  view.viewport()->render(&target);
}

void BM_OutlineScrollPagePerFrame(benchmark::State &state) {
  std::unique_ptr<QStandardItemModel> model(makeModel());
  VQOutlineView outline;
  outline.setModel(model.get());
  outline.awakeFromNib();
  outline.fixColumnHeaders();
  outline.evenColor = QColor(34, 34, 34);
  outline.oddColor = QColor(23, 23, 23);
  outline.resize(400, 1200 + outline.header()->height());
  outline.show();
  QTreeView plain;
  plain.setModel(model.get());
  plain.setAlternatingRowColors(true);
  plain.setUniformRowHeights(true);
  plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  plain.resize(outline.size());
  plain.show();
  QApplication::processEvents();
  QImage a(outline.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QImage b(plain.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  double subject = 0, reference = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    frame(outline, a);
    const double s = seconds_since(t0);
    auto t1 = clock_type::now();
    frame(plain, b);
    reference += seconds_since(t1);
    subject += s;
  }
  bench::report_pair(state, "VQOutlineView", subject, "QTreeView", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_OutlineScrollPagePerFrame)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
