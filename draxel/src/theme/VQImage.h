#pragma once
// An image value: a name, a size in points, a template flag and its pixels,
// either a bitmap or an SVG drawn at whatever size is asked. Copies share the
// pixels. Usable on any thread (only QImage is used).

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;

class VQImage {
public:
  VQImage() = default; // no image

  // The program's image of that name: "<name>.svg" (else "<name>.png") in the
  // image folder; a name ending in "Template" is a template. No image when
  // there is no such file.
  static VQImage imageNamed(const QString &name);
  // A bitmap; its size in points is the bitmap's size unless given.
  static VQImage fromImage(const QImage &image, const QSizeF &size = QSizeF());
  // SVG data; no image when it does not parse.
  static VQImage fromSvg(const QByteArray &svg, const QString &name = QString());

  bool isNull() const { return !data_; }
  const QString &name() const { return name_; }
  QSizeF size() const { return size_; }
  void setSize(const QSizeF &size) { size_ = size; }
  bool isTemplate() const { return template_; }
  void setTemplate(bool isTemplate) { template_ = isTemplate; }

  // The pixels at a size in pixels (the size in points when not given),
  // premultiplied ARGB; a null image when there is none.
  QImage toImage(const QSize &pixelSize = QSize()) const;
  // The pixels at a size in pixels with every painted pixel in the colour,
  // coverage kept. Kept for the next call with the same size and colour.
  QImage tintedImage(const QSize &pixelSize, const QColor &color) const;
  // Draws the pixels into the rectangle, untinted.
  void draw(QPainter &painter, const QRectF &rect) const;

private:
  struct Data;
  std::shared_ptr<const Data> data_;
  QString name_;
  QSizeF size_;
  bool template_ = false;
};
