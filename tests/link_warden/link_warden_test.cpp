// The slice link controller: positions behind the link switch, and callback passes over a list
// that changes while it is walked.

#include "link_warden/link_warden.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "orrery/core/logging.h"

namespace kestrel {
namespace {

using Calls = std::vector<std::string>;

LinkWarden::SliceCallback recorder(Calls& calls, const std::string& name) {
  return [&calls, name](int orientation, int position) {
    calls.push_back(name + "(" + std::to_string(orientation) + "," + std::to_string(position) + ")");
  };
}

TEST(LinkWarden, PositionsAreStoredPerOrientationAndToldOnlyWhileLinked) {
  orrery::ScopedLogCapture log;
  LinkWarden warden;
  Calls calls;
  warden.register_slice_callback(recorder(calls, "A"));
  EXPECT_TRUE(warden.is_linked_slices());

  warden.set_slice_position(1, 40);
  warden.set_slice_position(1, 40);  // no change detection: told again
  warden.set_slice_position(3, 10);  // outside 0..2: ignored
  warden.set_slice_position(-1, 10);
  EXPECT_EQ(calls, (Calls{"A(1,40)", "A(1,40)"}));
  EXPECT_EQ(warden.get_slice_position(1), 40);
  EXPECT_EQ(warden.get_slice_position(3), 0);
  EXPECT_EQ(warden.get_slice_position(-1), 0);
  EXPECT_TRUE(log.records().empty());

  warden.set_linked_slices(false);
  warden.set_slice_position(2, -7);
  EXPECT_EQ(warden.get_slice_position(2), -7);
  EXPECT_EQ(calls.size(), 2u);
  warden.set_linked_slices(false);
  ASSERT_EQ(log.records().size(), 2u);
  EXPECT_EQ(log.records()[0].message, "Linked slices: False");
  EXPECT_EQ(log.records()[0].category, "orrery_ext_kestrel.link_warden");

  // A reset tells every orientation whatever the switch, after zeroing all three.
  warden.register_slice_callback([&](int, int) {
    calls.push_back("sum=" + std::to_string(warden.get_slice_position(0) + warden.get_slice_position(1) +
                                            warden.get_slice_position(2)));
  });
  calls.clear();
  warden.reset();
  EXPECT_EQ(calls, (Calls{"A(0,0)", "sum=0", "A(1,0)", "sum=0", "A(2,0)", "sum=0"}));
  calls.clear();
  warden._notify_slice_callbacks(7, 3);
  EXPECT_EQ(calls.front(), "A(7,3)");
}

TEST(LinkWarden, RegistrationsChangeDuringAPassAsTheLiveListSays) {
  LinkWarden warden;
  Calls calls;
  LinkWarden::Token a = 0;
  a = warden.register_slice_callback([&](int o, int p) {
    calls.push_back("A");
    warden.unregister_slice_callback(a);  // removes itself: B moves into its place this pass
    (void)o, (void)p;
  });
  warden.register_slice_callback(recorder(calls, "B"));
  warden.register_slice_callback(recorder(calls, "C"));
  warden.set_slice_position(0, 1);
  EXPECT_EQ(calls, (Calls{"A", "C(0,1)"}));
  calls.clear();
  warden.set_slice_position(0, 2);
  EXPECT_EQ(calls, (Calls{"B(0,2)", "C(0,2)"}));

  // Registered during a pass: runs at the end of that same pass, once.
  LinkWarden late;
  Calls order;
  bool added = false;
  late.register_slice_callback([&](int, int) {
    order.push_back("first");
    if (!added) added = true, late.register_slice_callback([&](int, int) { order.push_back("late"); });
  });
  late.register_slice_callback([&](int, int) { order.push_back("second"); });
  late.set_slice_position(2, 5);
  EXPECT_EQ(order, (Calls{"first", "second", "late"}));

  // The same callable twice runs twice; one unregistration leaves one; unknown tokens do nothing.
  LinkWarden twice;
  int runs = 0;
  const auto count = [&](int, int) { ++runs; };
  const auto first = twice.register_slice_callback(count);
  twice.register_slice_callback(count);
  twice.set_slice_position(0, 0);
  EXPECT_EQ(runs, 2);
  twice.unregister_slice_callback(first);
  twice.unregister_slice_callback(first);
  twice.unregister_slice_callback(999);
  twice.set_slice_position(0, 0);
  EXPECT_EQ(runs, 3);
}

TEST(LinkWarden, FailingCallbacksAreLoggedAndThePassGoesOn) {
  orrery::ScopedLogCapture log;
  LinkWarden warden;
  Calls calls;
  warden.register_slice_callback([](int, int) { throw std::runtime_error("view is gone"); });
  warden.register_slice_callback(LinkWarden::SliceCallback{});  // nothing to call
  warden.register_slice_callback(recorder(calls, "C"));
  warden.set_slice_position(0, 9);
  EXPECT_EQ(calls, (Calls{"C(0,9)"}));
  const auto errors = log.records(QtCriticalMsg, "orrery_ext_kestrel.link_warden");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].message, "Error in slice callback: view is gone");
  EXPECT_TRUE(errors[1].message.startsWith("Error in slice callback: ")) << errors[1].message.toStdString();

  QVariant seen;
  warden.register_camera_callback([](const QVariant&) { throw std::runtime_error("no camera"); });
  const auto token = warden.register_camera_callback([&](const QVariant& data) { seen = data; });
  warden._notify_camera_callbacks(QVariant(QStringLiteral("pose")));
  EXPECT_EQ(seen.toString(), "pose");
  EXPECT_EQ(log.count_containing("Error in camera callback: no camera"), 1);
  warden.unregister_camera_callback(token);
  EXPECT_EQ(warden.camera_callback_count(), 1u);
}

TEST(LinkWarden, ViewsThatEchoEachOtherStopAtTheDepthBound) {
  orrery::ScopedLogCapture log;
  LinkWarden warden;
  int calls = 0;
  // Each view answers a change by setting the position again, as two linked views would.
  warden.register_slice_callback([&](int orientation, int position) {
    ++calls;
    warden.set_slice_position(orientation, position + 1);
  });
  warden.set_slice_position(0, 0);
  EXPECT_EQ(calls, LinkWarden::MAX_NESTED_PASSES);
  EXPECT_EQ(warden.get_slice_position(0), LinkWarden::MAX_NESTED_PASSES);
  EXPECT_EQ(log.count_containing("Slice callbacks nested 8 passes deep; this pass is skipped"), 1);
  // The bound is per nesting, not for the controller's life.
  warden.set_slice_position(1, 100);
  EXPECT_EQ(calls, 2 * LinkWarden::MAX_NESTED_PASSES);
}

}  // namespace
}  // namespace kestrel
