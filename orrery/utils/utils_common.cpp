/*
 * Looks up workspace values by name, tells whether a string may serve as a variable name, and
 * turns any string into one that may.
 */
#include "orrery/utils/utils_common.h"

#include <QChar>
#include <QList>

namespace orrery {

namespace {

bool is_letter_or_number(char32_t c) { return QChar::isLetterOrNumber(c); }
// Decimal digits of any script and characters with a digit value, such as superscript two.
bool is_digit(char32_t c) { return QChar::digitValue(c) >= 0; }

}  // namespace

std::optional<WorkspaceValue> Utils::get_var_from_ws_with_var_name(const WorkspaceData& workspace_data,
                                                                   const QString& var_name) {
  const auto it = workspace_data.find(var_name);
  if (it == workspace_data.end()) return std::nullopt;
  return it->second;
}

// A name is valid when it holds only underscores and letters or numbers, has at least one that is
// not an underscore, and does not begin with a digit. An empty name fails before front() is
// reached.
bool Utils::is_valid_variable_name(const QString& name) {
  const QList<uint> code_points = name.toUcs4();
  bool any_letter_or_number = false;
  for (uint c : code_points) {
    if (c == '_') continue;
    if (!is_letter_or_number(c)) return false;
    any_letter_or_number = true;
  }
  return any_letter_or_number && !is_digit(code_points.front());
}

// Each run of other characters becomes one underscore, and runs at either end are dropped. For
// example, "2 bad-name" becomes "2_bad_name" and then "var_2_bad_name", and "--" becomes "var".
QString Utils::sanitize_variable_name(const QString& name) {
  if (is_valid_variable_name(name)) return name;
  // Composed form first, so that a letter with a separate accent stays one letter.
  const QList<uint> code_points = name.normalized(QString::NormalizationForm_C).toUcs4();
  QString out;
  bool pending_underscore = false;
  for (uint c : code_points) {
    if (c != '_' && is_letter_or_number(c)) {
      if (pending_underscore && !out.isEmpty()) out += QLatin1Char('_');
      pending_underscore = false;
      const char32_t text[] = {c};
      out += QString::fromUcs4(text, 1);
    } else {
      pending_underscore = true;
    }
  }
  if (out.isEmpty()) return QStringLiteral("var");
  if (is_digit(out.toUcs4().front())) out.prepend(QStringLiteral("var_"));
  return out;
}

}  // namespace orrery
