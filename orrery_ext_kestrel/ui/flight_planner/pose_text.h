#pragma once
// Numbers as the anchor rows and the detail panel's camera read-outs write them.

#include <QString>
#include <cstdio>

#include "stack_painter/clip_types.h"

namespace kestrel {

// `value` in fixed notation as C's printf writes it: exact ties round to even (2.25 gives 2.2)
// and a value that rounds to zero from below keeps its sign.
inline QString fixed_text(double value, int decimals) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return QString::fromLatin1(buffer);
}

// "(x, y, z)" in fixed notation with `decimals` decimals.
inline QString vector_text(const Vec3& v, int decimals) {
  return QStringLiteral("(") + fixed_text(v[0], decimals) + QStringLiteral(", ") + fixed_text(v[1], decimals) +
         QStringLiteral(", ") + fixed_text(v[2], decimals) + QStringLiteral(")");
}

}  // namespace kestrel
