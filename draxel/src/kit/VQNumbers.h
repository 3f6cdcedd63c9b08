#pragma once
#include <QVariant>

// A number of any numeric kind (not a vector, not text).
bool VQIsNumber(const QVariant &value);
