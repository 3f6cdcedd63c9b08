#pragma once
// A measuring aid for start-up benchmarks: with VELMORA_FIRST_PAINT_PROBE set
// in the environment, the first paint of the watched window prints
// "first-paint" on standard output; the program then runs on as painted, so
// that the benchmark can read what it has loaded before ending it.
class QWidget;

namespace VQFirstPaintProbe {
bool isRequested();
void watch(QWidget *window);
} // namespace VQFirstPaintProbe
