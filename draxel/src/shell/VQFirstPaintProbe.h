#pragma once
// A measuring aid for start-up benchmarks: with VELMORA_FIRST_PAINT_PROBE set
// in the environment, the first paint of the watched window prints
// "first-paint" on standard output and ends the program.
class QWidget;

namespace VQFirstPaintProbe {
bool isRequested();
void watch(QWidget *window);
} // namespace VQFirstPaintProbe
