#pragma once
// A clip's bed: a rounded rectangle with a soft vertical gradient and a dark
// rim, or a flat one when the box is narrow. Beds are drawn once and then
// copied: a narrow one whole, a wide one (the same picture at any width but
// for its middle) as two end caps with a middle column stretched between
// them. A lane of boxes paints as blits, not as hundreds of antialiased paths.

#include <QColor>
#include <QRectF>

class QPainter;

void VQDrawClipBed(QPainter &painter, const QRectF &r, const QColor &fill);
