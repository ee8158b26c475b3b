// The workspace manager, the application context and how a hosted widget finds them.
#include <gtest/gtest.h>

#include <QDialog>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <memory>

#include "orrery/utils/utils_common.h"
#include "orrery/workspace/app_context.h"
#include "orrery/workspace/app_context_of.h"
#include "orrery/workspace/workspace_manager.h"

namespace {

using orrery::DType;
using orrery::NdArray;
using orrery::WorkspaceData;
using orrery::WorkspaceList;
using orrery::WorkspaceManager;
using orrery::WorkspaceValue;

TEST(WorkspaceValue, DescribesItsTypeAndShape) {
  struct Case {
    WorkspaceValue value;
    QString type;
    QString shape;
  };
  // Shape text is tuple-like: a one-dimensional array gets a trailing comma, "(7,)", a scalar
  // gives "()", and a list gives its length. A string gives an empty text rather than "()".
  const Case cases[] = {
      {NdArray::zeros(DType::UInt16, {128, 160, 160}), "uint16", "(128, 160, 160)"},
      {NdArray::zeros(DType::Float32, {7}), "float32", "(7,)"},
      {2.5, "float64", "()"},
      {std::int64_t{3}, "int64", "()"},
      {true, "bool", "()"},
      {QStringLiteral("notes"), "str", ""},
      {WorkspaceList{1.0, QStringLiteral("a"), std::int64_t{2}}, "list", "(3,)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.type_name(), c.type);
    EXPECT_EQ(c.value.shape_text(), c.shape) << c.type.toStdString();
  }
}

TEST(WorkspaceManager, UpdateReplacesTheContentAndAnnouncesItsSource) {
  WorkspaceManager manager;
  // The spy is attached before set_variable, so that call is the first counted emission.
  QSignalSpy changed(&manager, &WorkspaceManager::workspace_changed);
  manager.set_variable(QStringLiteral("old"), 1.0);

  WorkspaceData data = manager.get_workspace_data();
  const NdArray volume = NdArray::zeros(DType::UInt8, {2, 3, 4});
  data.insert_or_assign(QStringLiteral("vol_1"), volume);
  // get_workspace_data returns a copy, so inserting into it changes nothing in the manager until
  // update_workspace_data.
  EXPECT_FALSE(manager.variable(QStringLiteral("vol_1")).has_value()) << "a read map is a copy";

  manager.update_workspace_data(data, QStringLiteral("kestrel"));
  // Two emissions: one from set_variable and one from the update. The update's only argument is
  // the source name it was given.
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("kestrel"));
  EXPECT_EQ(manager.variable_names(), (QStringList{"old", "vol_1"}));
  // The stored array shares its buffer with the original volume, so the update keeps the array
  // data rather than duplicating it.
  EXPECT_TRUE(manager.get_workspace_data().at("vol_1").array()->shares_buffer_with(volume));

  // Writing back a map without a variable removes it, as the map is the whole workspace.
  data.erase(QStringLiteral("old"));
  manager.update_workspace_data(data, QStringLiteral("kestrel"));
  EXPECT_EQ(manager.variable_names(), QStringList{"vol_1"});
  EXPECT_TRUE(manager.remove_variable(QStringLiteral("vol_1")));
  // remove_variable returns true only when the name existed; removing again reports false.
  EXPECT_FALSE(manager.remove_variable(QStringLiteral("vol_1")));
  // 4 = set + two updates + the first removal, so the second removal, which found nothing, emits
  // nothing.
  EXPECT_EQ(changed.count(), 4);
}

TEST(WorkspaceManager, RefusesInvalidNamesWithoutChangingAnything) {
  WorkspaceManager manager;
  manager.set_variable(QStringLiteral("keep"), std::int64_t{1});
  // The spy starts after "keep" exists, so only the refused calls could count.
  QSignalSpy changed(&manager, &WorkspaceManager::workspace_changed);
  WorkspaceData data{{QStringLiteral("fine"), 1.0}, {QStringLiteral("my vol"), 2.0}};
  // The map holds one valid and one invalid name. The whole update is refused, so "fine" is not
  // added and "keep" is not dropped, although the map lacks it.
  EXPECT_THROW(manager.update_workspace_data(data, QStringLiteral("kestrel")), std::invalid_argument);
  EXPECT_THROW(manager.set_variable(QStringLiteral("1vol"), 1.0), std::invalid_argument);
  EXPECT_EQ(manager.variable_names(), QStringList{"keep"});
  EXPECT_EQ(changed.count(), 0);
}

TEST(AppContext, OffersTheWorkspaceManagerAndRegisteredComponents) {
  orrery::AppContext context;
  // A fresh context already offers a WorkspaceManager under the name "workspace_manager".
  auto* manager = qobject_cast<WorkspaceManager*>(context.get_component(QStringLiteral("workspace_manager")));
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(context.workspace_manager(), manager);
  EXPECT_EQ(context.get_component(QStringLiteral("no_such_component")), nullptr);

  auto extra = std::make_unique<QObject>();
  context.register_component(QStringLiteral("extra"), extra.get());
  EXPECT_EQ(context.get_component(QStringLiteral("extra")), extra.get());
  // component<T> also checks the type: the plain QObject under "extra" is not a WorkspaceManager,
  // so the result is nullptr.
  EXPECT_EQ(context.component<WorkspaceManager>(QStringLiteral("extra")), nullptr);
  extra.reset();
  // Once the registered object is destroyed, lookup yields nullptr instead of a dangling pointer.
  EXPECT_EQ(context.get_component(QStringLiteral("extra")), nullptr) << "a destroyed component is gone";
  // Registering nullptr over the built-in name clears it, and workspace_manager() reads that same
  // entry.
  context.register_component(QStringLiteral("workspace_manager"), nullptr);
  EXPECT_EQ(context.workspace_manager(), nullptr);
}

TEST(AppContext, IsFoundThroughTheTopLevelWindowOfAnyWidget) {
  orrery::AppContext context;
  QWidget top;
  auto* panel = new QWidget(&top);
  auto* button = new QWidget(panel);
  EXPECT_EQ(orrery::app_context_of(button), nullptr);
  orrery::set_app_context(&top, &context);
  // The context is set only on the top-level widget; a grandchild finds it by walking up to its
  // window.
  EXPECT_EQ(orrery::app_context_of(button), &context);
  EXPECT_EQ(orrery::app_context_of(&top), &context);
  EXPECT_EQ(orrery::app_context_of(nullptr), nullptr);

  // A dialog is a window of its own: its widgets see the dialog, not the host window.
  auto* dialog = new QDialog(&top);
  auto* inside = new QWidget(dialog);
  // The dialog is a window without a context, so widgets inside it find none, although the
  // dialog's parent has one.
  EXPECT_EQ(orrery::app_context_of(inside), nullptr);

  QWidget other;
  other.setProperty(orrery::kAppContextProperty, QVariant::fromValue<QObject*>(new QObject(&other)));
  // The property holds a QObject that is not an AppContext, and the lookup rejects it rather than
  // returning a wrong type.
  EXPECT_EQ(orrery::app_context_of(&other), nullptr) << "only an AppContext counts";
  orrery::set_app_context(&top, nullptr);
  EXPECT_EQ(orrery::app_context_of(button), nullptr);
}

TEST(WorkspaceDataSource, TheManagerServesAsTheParentFallbackInterface) {
  WorkspaceManager manager;
  manager.set_variable(QStringLiteral("x"), 1.0);
  QObject* as_object = &manager;
  // The cast from QObject* to the interface succeeds, so the manager can be passed wherever a
  // WorkspaceDataSource is expected; its map holds the one variable "x".
  auto* source = dynamic_cast<orrery::WorkspaceDataSource*>(as_object);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->get_workspace_data().size(), 1u);
}

}  // namespace
