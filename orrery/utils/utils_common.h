#pragma once
// The host's small utilities that extensions call: workspace variable lookup and
// variable-name checking and sanitising.

#include <QString>
#include <optional>

#include "orrery/workspace/workspace_value.h"

namespace orrery {

class Utils {
 public:
  // The value of the named variable, or none when the workspace has no such variable.
  static std::optional<WorkspaceValue> get_var_from_ws_with_var_name(const WorkspaceData& workspace_data,
                                                                     const QString& var_name);

  // A variable name: with every underscore removed it is a non-empty run of letters and
  // numbers (in the Unicode sense), and its first character is not a digit.
  static bool is_valid_variable_name(const QString& name);

  // A valid variable name made from `name`: a valid name comes back unchanged; otherwise runs
  // of other characters become one underscore, underscores at the ends go, and a name that
  // would start with a digit or hold no letter or number gets the prefix "var".
  static QString sanitize_variable_name(const QString& name);
};

}  // namespace orrery
