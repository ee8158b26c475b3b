#pragma once
// What a workspace variable can hold: an n-dimensional array, a scalar, a text or a list of
// further values.

#include <QString>
#include <cstdint>
#include <map>
#include <variant>
#include <vector>

#include "orrery/core/nd_array.h"

namespace orrery {

class WorkspaceValue;
using WorkspaceList = std::vector<WorkspaceValue>;
using WorkspaceValueBase = std::variant<NdArray, double, std::int64_t, bool, QString, WorkspaceList>;

class WorkspaceValue : public WorkspaceValueBase {
 public:
  using WorkspaceValueBase::WorkspaceValueBase;
  using WorkspaceValueBase::operator=;

  bool is_array() const { return std::holds_alternative<NdArray>(*this); }
  // The array, or null when the value holds something else.
  const NdArray* array() const { return std::get_if<NdArray>(this); }

  // "uint16", "float64", "int64", "bool", "str" or "list".
  QString type_name() const;
  // "(128, 160, 160)" for arrays, "()" for scalars, "(n,)" for lists, empty for texts.
  QString shape_text() const;
};

// Name to value, ordered by name.
using WorkspaceData = std::map<QString, WorkspaceValue>;

}  // namespace orrery
