#pragma once
// Reading a coded movie's frame index (see coded_movie.h) back from what the
// viewer shows.

#include "coded_movie.h"

#include <QImage>

namespace coded_movie {

// The frame index a picture shows (the whole picture, any size), or -1 when
// it shows no code (black, empty or another picture).
int pictureCode(const QImage &picture);

} // namespace coded_movie
