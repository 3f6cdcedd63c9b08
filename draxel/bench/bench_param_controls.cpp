// Inspector parameter rows: building a tab of 60 rows (dispatch, cache hit,
// configuration, placing) against plain Qt rows (QLabel, QLineEdit, QSlider)
// built anew; refreshing those 60 rows at a new playhead time against
// QDoubleSpinBox::setValue on as many boxes; completing tags over 10,000
// names per keystroke against QCompleter on a QStringListModel.

#include "inspector/VQParamCtrl.h"
#include "inspector/VQTokenCtrl.h"
#include "kit/VQVector.h"

#include "../../vqbase/bench/paired_timing.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStringListModel>

#include <memory>
#include <vector>

namespace {

// Called first by each benchmark here, since widgets need a QApplication. The function-local
// statics build it once for the whole process and it is not deleted. argc and argv are static as
// well because QApplication keeps referring to them after its constructor returns.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_param_controls";
  static char *argv[] = {name, nullptr};
  // Must precede the constructor, which reads the variable to choose its platform plugin. A
  // platform set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication *app = new QApplication(argc, argv);
  (void)app;
}

// An effects tab: transforms, opacity sliders, colour dials, text colours.
std::vector<QVariantMap> fxTab(double time) {
  // Twelve nodes with five rows each give the 60 rows. Only values depend on time: at 0.2 the
  // position's x is 0.7, the opacity 50.2 and the gain 0.52. Types, names and order stay the same,
  // so index i means the same row at any time, which BM_PlayheadRefresh relies on.
  std::vector<QVariantMap> tab;
  const QVariantMap keyFrame{{"hasPrev", true}, {"hasNext", true}, {"interpolation", 1}};
  for (int node = 0; node < 12; ++node) {
    const QString owner = QStringLiteral("Node%1").arg(node);
    tab.push_back({{"type", "vector4d"}, {"name", "position"}, {"parentName", owner}, {"vectorSize", 2},
                   {"value", VQVector({0.5 + time, 0.25}).toVariant()}, {"scale", QVariantList{1920, 1080}},
                   {"defaultValue", VQVector({0, 0}).toVariant()}, {"step", 1}, {"minValue", -1e7}, {"maxValue", 1e7},
                   {"keyFrame", keyFrame}, {"editable", true}});
    // Same type as position, but with vectorSize 1 the value is a plain number instead of a
    // VQVector variant.
    tab.push_back({{"type", "vector4d"}, {"name", "rotation"}, {"parentName", owner}, {"vectorSize", 1},
                   {"value", time}, {"unit", "degree"}, {"defaultValue", 0.0}, {"step", 1}, {"minValue", -1e7},
                   {"maxValue", 1e7}, {"keyFrame", keyFrame}});
    tab.push_back({{"type", "slider"}, {"name", "opacity"}, {"parentName", owner}, {"value", 50 + time},
                   {"defaultValue", 100}, {"minValue", 0}, {"maxValue", 100}, {"step", 1}, {"unit", "%"},
                   {"editable", true}, {"keyFrame", keyFrame}});
    tab.push_back({{"type", "colour-dial"}, {"name", "gain"}, {"parentName", owner}, {"value", 0.5 + time / 10},
                   {"defaultValue", 0.5}, {"minValue", 0}, {"maxValue", 2}, {"step", 1}, {"labels", QStringList{"Gain"}}});
    // One row carrying three values: value, value2 and value3 belong to name, name2 and name3, and
    // defaultValue lists their defaults in that same order.
    tab.push_back({{"type", "colour-checkbox-slider"}, {"name", "fill"}, {"name2", "fillOn"}, {"name3", "amount"},
                   {"parentName", owner}, {"value", VQVector({1, time / 10, 0, 1}).toVariant()}, {"value2", true},
                   {"value3", 50.0}, {"vectorSize", 4}, {"minValue", 0}, {"maxValue", 100}, {"step", 0.1},
                   {"defaultValue", QVariantList{VQVector({1, 1, 1, 1}).toVariant(), false, 100.0}}});
  }
  return tab;
}

void BM_BuildFxTab(benchmark::State &state) {
  ensureApplication();
  const std::vector<QVariantMap> tab = fxTab(0);
  // Successive iterations build into alternate parents: turn flips before use, so the order is 1,
  // 0, 1 and so on.
  QWidget parents[2];
  int turn = 0;
  // The first build fills the cache; the timed ones are the inspector's rebuilds.
  for (const QVariantMap &info : tab)
    VQParamCtrl::createControllerForInfo(info, &parents[1]);
  double subject = 0, reference = 0;
  for (auto _ : state) {
    QWidget *parent = &parents[turn ^= 1];
    double t0 = bench::thread_seconds();
    for (const QVariantMap &info : tab)
      benchmark::DoNotOptimize(VQParamCtrl::createControllerForInfo(info, parent));
    subject += bench::thread_seconds() - t0;

    t0 = bench::thread_seconds();
    // A new parent each time, so that no plain row is reused.
    auto plain = std::make_unique<QWidget>();
    for (const QVariantMap &info : tab) {
      auto *row = new QWidget(plain.get());
      row->setFixedSize(440, 32);
      new QLabel(info.value("name").toString(), row);
      auto *field = new QLineEdit(row);
      field->setText(info.value("value").toString());
      auto *slider = new QSlider(Qt::Horizontal, row);
      slider->setRange(0, 10000);
      slider->setValue(5000);
    }
    reference += bench::thread_seconds() - t0;
    // Deleting the plain rows comes after the clock is read, so the reference is charged for
    // building only.
    plain.reset();
  }
  bench::report_pair(state, "tab", subject, "plain_qt_rows", reference, 1, 1e3, "ms");
}
BENCHMARK(BM_BuildFxTab)->Unit(benchmark::kMillisecond);

void BM_PlayheadRefresh(benchmark::State &state) {
  ensureApplication();
  QWidget parent;
  std::vector<VQParamCtrl *> ctrls;
  for (const QVariantMap &info : fxTab(0))
    ctrls.push_back(VQParamCtrl::createControllerForInfo(info, &parent));
  // Both sets of infos are made before the loop to keep building maps out of the timing. Two
  // different times are needed because refreshing to the same time again would present values that
  // had not changed.
  const std::vector<QVariantMap> frames[2] = {fxTab(0.1), fxTab(0.2)};
  std::vector<std::unique_ptr<QDoubleSpinBox>> boxes;
  for (size_t i = 0; i < ctrls.size(); ++i) {
    // Each box has two owners, the parent widget and the unique_ptr. This works because boxes is
    // declared after parent and so destroyed first, and a deleted child removes itself from its
    // parent. In the opposite order the boxes would be deleted twice.
    boxes.push_back(std::make_unique<QDoubleSpinBox>(&parent));
    boxes.back()->setRange(-1e9, 1e9);
  }
  double subject = 0, reference = 0;
  int frame = 0;
  for (auto _ : state) {
    // frame flips before use, so the first iteration shows time 0.2, the next 0.1.
    const std::vector<QVariantMap> &infos = frames[frame ^= 1];
    double t0 = bench::thread_seconds();
    for (size_t i = 0; i < ctrls.size(); ++i) {
      // The comparison has to come before updateValue, while the row still holds the previous
      // frame's value; its result decides the focus flag.
      const bool equal = ctrls[i]->valueEqual(infos[i]);
      ctrls[i]->setFocus(!equal);
      ctrls[i]->updateValue(infos[i]);
    }
    subject += bench::thread_seconds() - t0;

    t0 = bench::thread_seconds();
    // Adding frame moves each box by 1 from one iteration to the next, so setValue always has a
    // change to make. Box 59 switches between about 8.43 and 9.43.
    for (size_t i = 0; i < boxes.size(); ++i)
      boxes[i]->setValue(frame + double(i) / 7);
    reference += bench::thread_seconds() - t0;
  }
  bench::report_pair(state, "refresh", subject, "spinbox_setValue", reference, 1, 1e6, "us");
}
BENCHMARK(BM_PlayheadRefresh)->Unit(benchmark::kMicrosecond);

// Makes 10,000 distinct names: i % 16 picks the word and i / 16 its number, so i = 17 gives "Day
// 1". Each word occurs 625 times, numbered 0 to 624.
QStringList tagNames() {
  static const char *words[] = {"Night", "Day", "Exterior", "Interior", "Étude", "Rain", "Crowd", "Close",
                                "Wide", "Dialogue", "Chase", "Dawn", "Dusk", "Station", "Train", "Ñandú"};
  QStringList names;
  for (int i = 0; i < 10000; ++i)
    names << QStringLiteral("%1 %2").arg(QString::fromUtf8(words[i % 16])).arg(i / 16);
  return names;
}

void BM_TagCompletion(benchmark::State &state) {
  ensureApplication();
  const QStringList names = tagNames();
  QWidget parent;
  auto *ctrl = qobject_cast<VQTokenCtrl *>(VQParamCtrl::createControllerForInfo(
      {{"type", "tag"}, {"name", "Tags"}, {"value", QVariantList()}, {"valueOptions", names}, {"editable", true}},
      &parent));
  QStringListModel model(names);
  QCompleter completer(&model);
  completer.setCaseSensitivity(Qt::CaseInsensitive);
  completer.setFilterMode(Qt::MatchStartsWith);
  completer.setCompletionMode(QCompleter::PopupCompletion);
  // The prefixes range from broad to narrow: "d" fits four words and so 2,500 names, while "night
  // 1" fits 111 (1, 10 to 19 and 100 to 199). Neighbours differ, also from the last back to the
  // first, so the completer gets a new prefix at each step.
  const QStringList keystrokes{"n", "ni", "nig", "nigh", "night", "night 1", "e", "ex", "ext", "d", "da", "dawn 3"};
  double subject = 0, reference = 0;
  qint64 found = 0, foundRef = 0;
  for (auto _ : state) {
    double t0 = bench::thread_seconds();
    for (const QString &typed : keystrokes)
      found += ctrl->completionsForSubstring(ctrl->tokenEditor(), typed, 0).size();
    subject += bench::thread_seconds() - t0;

    t0 = bench::thread_seconds();
    for (const QString &typed : keystrokes) {
      completer.setCompletionPrefix(typed);
      QAbstractItemModel *completions = completer.completionModel();
      // The matches are read out as strings, so that the reference also ends with a list of names
      // and not just a filtered model.
      QStringList offered;
      for (int row = 0, rows = completions->rowCount(); row < rows; ++row)
        offered << completions->index(row, 0).data().toString();
      foundRef += offered.size();
    }
    reference += bench::thread_seconds() - t0;
  }
  benchmark::DoNotOptimize(found + foundRef);
  // Each iteration goes through the whole list of keystrokes, so its length is passed to give the
  // time per keystroke.
  bench::report_pair(state, "keystroke", subject, "qcompleter", reference, double(keystrokes.size()), 1e6, "us");
}
BENCHMARK(BM_TagCompletion)->Unit(benchmark::kMillisecond);

} // namespace
