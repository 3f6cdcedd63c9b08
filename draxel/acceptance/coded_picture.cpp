/*
 * Reduces a picture to 8-bit grey and has lumaCode read the frame index from those bytes.
 */
#include "coded_picture.h"

namespace coded_movie {

int pictureCode(const QImage &picture) {
  if (picture.isNull()) return -1;
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  return lumaCode(grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine()));
}

} // namespace coded_movie
