/*
 * Checks how ScanRegistry tells its listeners about added, removed and cleared volume records, and
 * what it logs, using a fixture whose recorder listener stores each event together with the
 * registry's volume count at the moment of delivery. Because that count is read inside the
 * listener, the expected event lists show whether a change is already visible when its
 * notification runs. Further tests cover bad indices, a null record, listeners that throw,
 * repeated and stale registration tokens, and listeners that register, unregister or change the
 * registry while a notification is still being delivered.
 */
#include "scan_registry/scan_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "orrery/core/logging.h"
#include "scan_grid_test_util.h"

namespace kestrel {
namespace {

// One delivered notification: its type, its optional index, and the volume count the listener saw.
// The defaulted == lets whole event sequences be compared in one expectation.
struct Event {
  QString type;
  std::optional<int> data;
  int count_seen;
  bool operator==(const Event&) const = default;
};

// A two-voxel uint8 record with unit spacing and zero origin. Only its name tells records apart,
// and the name is what appears in the log messages.
std::shared_ptr<ScanGrid> volume(const QString& name) {
  return std::make_shared<ScanGrid>(test::row_volume<std::uint8_t>({1, 2}), Triple{1, 1, 1}, Triple{0, 0, 0}, name);
}

class ScanRegistryTest : public ::testing::Test {
 protected:
  ScanRegistry registry;
  std::vector<Event> events;
  // Holds log records for the fixture's lifetime. messages() filters them by level and by the
  // registry's logging category.
  orrery::ScopedLogCapture log;

  // The lambda captures this, so it must not outlive the fixture. Reading get_volume_count()
  // inside it records the state a listener sees, not the state after the call returns.
  ScanRegistry::Listener recorder() {
    return [this](const QString& type, std::optional<int> data) {
      events.push_back({type, data, registry.get_volume_count()});
    };
  }
  std::vector<QString> messages(QtMsgType type) const {
    std::vector<QString> out;
    for (const auto& r : log.records(type, "orrery_ext_kestrel.scan_registry")) out.push_back(r.message);
    return out;
  }
};

TEST_F(ScanRegistryTest, EventsArriveAfterEachChangeIsVisible) {
  registry.register_callback(recorder());
  std::shared_ptr<ScanGrid> seen_at_add;
  // Looks the record up through the index carried by the event, so seen_at_add only equals a if
  // the list already holds it when listeners run.
  registry.register_callback([&](const QString& type, std::optional<int> data) {
    if (type == "volume_added") seen_at_add = registry.get_volume(*data);
  });
  auto a = volume("a"), b = volume("b"), c = volume("c");
  EXPECT_EQ(registry.add_volume(a), 0);
  EXPECT_EQ(seen_at_add, a);
  registry.add_volume(b);
  registry.add_volume(c);
  // Before this call the list is [a, b, c], so the second c goes to index 3, and the count seen by
  // the recorder becomes 4.
  EXPECT_EQ(registry.add_volume(c), 3);  // the same record twice occupies two places

  std::shared_ptr<ScanGrid> after_removal;
  registry.register_callback([&](const QString& type, std::optional<int> data) {
    if (type == "volume_removed") after_removal = registry.get_volume(*data);
  });
  // The list [a, b, c, c] becomes [a, c, c]. Reading index 1 inside the listener returns c, which
  // shows the removal is already applied when the event is delivered.
  registry.remove_volume(1);
  EXPECT_EQ(after_removal, c);
  // The list is already empty on the second clear, yet the expected lists still contain a second
  // event and a second log line for it.
  registry.clear();
  registry.clear();

  // The third field traces the count: 1 to 4 across the adds, 3 after the removal, and 0 for both
  // clears.
  const std::vector<Event> expected = {{"volume_added", 0, 1},
                                       {"volume_added", 1, 2},
                                       {"volume_added", 2, 3},
                                       {"volume_added", 3, 4},
                                       {"volume_removed", 1, 3},
                                       {"volumes_cleared", std::nullopt, 0},
                                       {"volumes_cleared", std::nullopt, 0}};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(messages(QtInfoMsg),
            (std::vector<QString>{"Added volume: a (index: 0)", "Added volume: b (index: 1)",
                                  "Added volume: c (index: 2)", "Added volume: c (index: 3)", "Removing volume: b",
                                  "Clearing all volumes", "Clearing all volumes"}));
}

TEST_F(ScanRegistryTest, IndicesOutsideTheListAreNeverCountedFromTheEnd) {
  registry.register_callback(recorder());
  registry.add_volume(volume("a"));
  registry.add_volume(volume("b"));
  // Drops the two add events, so the emptiness check below covers only the invalid calls.
  events.clear();
  // -1 is rejected like 2 and 100, not read as the last element. Each bad index logs one warning
  // and sends no event.
  for (int index : {-1, 2, 100}) {
    EXPECT_EQ(registry.get_volume(index), nullptr);
    registry.remove_volume(index);
  }
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(registry.get_volume_count(), 2);
  EXPECT_EQ(messages(QtWarningMsg),
            (std::vector<QString>{"Invalid volume index: -1", "Invalid volume index: 2", "Invalid volume index: 100"}));
  // A null record throws before any listener runs or the count changes.
  EXPECT_THROW(registry.add_volume(nullptr), std::invalid_argument);
  EXPECT_EQ(registry.get_volume_count(), 2);

  // get_volumes() returns a separate vector. Growing it leaves the registry at 2, while its
  // elements are the same shared pointers the registry hands out.
  auto copy = registry.get_volumes();
  copy.push_back(volume("c"));
  EXPECT_EQ(registry.get_volume_count(), 2);
  EXPECT_EQ(copy[0], registry.get_volume(0));
}

TEST_F(ScanRegistryTest, AFailingListenerIsLoggedAndTheOthersStillRun) {
  // One listener throws a std::exception with a message and one throws a bare int. The recorder,
  // registered last, must still receive the event.
  registry.register_callback([](const QString&, std::optional<int>) { throw std::runtime_error("listener broke"); });
  registry.register_callback([](const QString&, std::optional<int>) { throw 42; });
  registry.register_callback(recorder());
  EXPECT_EQ(registry.add_volume(volume("a")), 0);
  EXPECT_EQ(registry.get_volume_count(), 1);
  EXPECT_EQ(events, (std::vector<Event>{{"volume_added", 0, 1}}));
  const auto errors = messages(QtCriticalMsg);
  // ASSERT, so errors[1] is only read when both failures were logged.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].startsWith("Error in callback")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains("listener broke"));
  // The thrown int has no message text, so only the prefix is checked.
  EXPECT_TRUE(errors[1].startsWith("Error in callback"));
}

TEST_F(ScanRegistryTest, RegistrationsAreCountedAndRemovedOneAtATime) {
  const auto listener = recorder();
  // One listener registered twice gets two tokens and runs twice per event. That is why two events
  // are expected after a single add.
  const auto first = registry.register_callback(listener);
  registry.register_callback(listener);
  registry.add_volume(volume("a"));
  EXPECT_EQ(events.size(), 2u);
  // Removes only the registration behind first. The second copy keeps running, so one more add
  // brings the total to 3.
  registry.unregister_callback(first);
  registry.unregister_callback(first);   // already gone: nothing happens
  registry.unregister_callback(999999);  // never registered
  registry.add_volume(volume("b"));
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(ScanRegistryTest, ListenersMayRegisterAndUnregisterDuringANotification) {
  // Registering from inside a listener reallocates the list under the walk; the walk must survive
  // and reach the newcomer for the same event.
  std::vector<std::string> order;
  // Held by reference in the second listener, which uses the token to unregister itself. It must
  // therefore be assigned before any event is sent.
  ScanRegistry::ListenerToken second = 0;
  bool registered = false;
  registry.register_callback([&](const QString&, std::optional<int>) {
    order.push_back("first");
    // The flag makes the seventeen registrations happen only on the first event, so later events
    // run the same set of listeners.
    if (!registered) {
      registered = true;
      for (int i = 0; i < 16; ++i) registry.register_callback([](const QString&, std::optional<int>) {});
      registry.register_callback([&](const QString&, std::optional<int>) { order.push_back("late"); });
    }
  });
  second = registry.register_callback([&](const QString&, std::optional<int>) {
    order.push_back("second");
    registry.unregister_callback(second);  // removes itself while running
  });
  registry.register_callback([&](const QString&, std::optional<int>) { order.push_back("third"); });
  registry.add_volume(volume("a"));
  // "third" moved into the place of "second" and is skipped this time, as the live walk implies.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "late"}));
  order.clear();
  // On the second event "third" runs from its new slot. The sixteen no-op listeners run between
  // "third" and "late" without adding to order.
  registry.add_volume(volume("b"));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "third", "late"}));

  // A change made inside a listener delivers its own event, nested, before the outer walk resumes.
  ScanRegistry nested;
  std::vector<QString> seen;
  nested.register_callback([&](const QString& type, std::optional<int> data) {
    seen.push_back(type + QString::number(data.value_or(-1)));
    // Also checks the type because the nested removal event carries index 0 as well. Without that
    // check the listener would try to remove again on its own nested event.
    if (type == "volume_added" && data == 0) nested.remove_volume(0);
  });
  nested.register_callback([&](const QString& type, std::optional<int> data) {
    seen.push_back("2:" + type + QString::number(data.value_or(-1)));
  });
  nested.add_volume(volume("n"));
  // Listener 1 sees the add and triggers the removal. Both listeners then receive the removal, and
  // only after that does listener 2 receive the original add.
  EXPECT_EQ(seen, (std::vector<QString>{"volume_added0", "volume_removed0", "2:volume_removed0", "2:volume_added0"}));
}

}  // namespace
}  // namespace kestrel
