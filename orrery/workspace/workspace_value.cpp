/*
 * Turns a value into display text: its type name by visiting the variant, and its shape, where
 * arrays use the array's own shape formatting.
 */
#include "orrery/workspace/workspace_value.h"

namespace orrery {

QString WorkspaceValue::type_name() const {
  struct Namer {
    QString operator()(const NdArray& a) const { return QString::fromLatin1(dtype_name(a.dtype())); }
    QString operator()(double) const { return QStringLiteral("float64"); }
    QString operator()(std::int64_t) const { return QStringLiteral("int64"); }
    QString operator()(bool) const { return QStringLiteral("bool"); }
    QString operator()(const QString&) const { return QStringLiteral("str"); }
    QString operator()(const WorkspaceList&) const { return QStringLiteral("list"); }
  };
  // The variant base is visited directly. An array reports its element dtype, and each other
  // alternative reports a fixed name.
  return std::visit(Namer{}, static_cast<const WorkspaceValueBase&>(*this));
}

QString WorkspaceValue::shape_text() const {
  if (const NdArray* a = array()) return QString::fromStdString(orrery::shape_text(a->shape()));
  // A list reads as one-dimensional with its length: three items give "(3,)".
  if (const auto* list = std::get_if<WorkspaceList>(this)) return QStringLiteral("(%1,)").arg(list->size());
  if (std::holds_alternative<QString>(*this)) return {};
  // Only double, int64 and bool reach here, each shown as zero-dimensional.
  return QStringLiteral("()");
}

}  // namespace orrery
