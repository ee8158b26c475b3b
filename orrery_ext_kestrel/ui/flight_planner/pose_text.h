#pragma once
// Numbers as the anchor rows and the detail panel's camera read-outs write them.

#include <QString>
#include <algorithm>
#include <cstdio>
#include <string>

#include "stack_painter/clip_types.h"

namespace kestrel {

// Appends `value` in fixed notation as C's printf writes it: exact ties round to even (2.25
// gives 2.2) and a value that rounds to zero from below keeps its sign.
inline void append_fixed(std::string& text, double value, int decimals) {
  char buffer[400];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  if (length > 0) text.append(buffer, static_cast<std::size_t>(std::min<int>(length, sizeof buffer - 1)));
}

// `value` in fixed notation, as append_fixed writes it.
inline QString fixed_text(double value, int decimals) {
  std::string text;
  append_fixed(text, value, decimals);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// "(x, y, z)" in fixed notation with `decimals` decimals.
inline QString vector_text(const Vec3& v, int decimals) {
  return QStringLiteral("(") + fixed_text(v[0], decimals) + QStringLiteral(", ") + fixed_text(v[1], decimals) +
         QStringLiteral(", ") + fixed_text(v[2], decimals) + QStringLiteral(")");
}

}  // namespace kestrel
