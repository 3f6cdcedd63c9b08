#pragma once
// The letters that name shots: a shot's running letter in its scene, and the
// suffix of a new shot's default name.

#include <QChar>
#include <QString>

// The letter of the shot numbered number (from 1) in its scene: A to Z, then A again.
inline QChar VQScreenplayShotLetter(qsizetype number) { return QChar(u'A' + int((number - 1) % 26)); }

// count in base 26 with the digits A to Z, most significant first: 0 "A", 25 "Z", 26 "BA".
inline QString VQScreenplayShotSuffix(qsizetype count) {
  QString suffix;
  do {
    suffix.prepend(QChar(u'A' + int(count % 26)));
    count /= 26;
  } while (count > 0);
  return suffix;
}
