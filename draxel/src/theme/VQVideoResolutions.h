#pragma once
// The named video resolutions the program offers: each label with its
// [width, height]. A fixed table, built once; safe from any thread.

#include <QVariantMap>

namespace VQVideoResolutions {
const QVariantMap &table();
} // namespace VQVideoResolutions
