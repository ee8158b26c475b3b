#pragma once
// Waiting in tests: on the condition itself, or on Qt's own timer clock; never on a fixed wall
// time. CI may run the sanitized suite on two busy cores, where one GL render takes seconds.

#include <QObject>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrel::test {

// How long any wait may last before its test counts as hung. It only ends a hung test: no
// healthy wait comes near it, however slow the machine.
inline constexpr int hang_limit_ms = 120'000;

// Lets Qt run until `done` holds; false only when the test hung.
template <class Done>
[[nodiscard]] bool wait_until(Done done) {
  return QTest::qWaitFor(std::move(done), hang_limit_ms);
}

// Lets Qt run until a precise timer of `ms`, started now, fires, and returns what `look` returns
// in that timer's call. Qt fires due timers in the order they fall due, so `look` sees every
// timer that falls due before it as fired and none that falls due after it, however late a
// busy machine gets to run the loop (a wall-clock wait sees both kinds fired once it runs late).
// A step of a sequence that must come before a throttle or debounce runs out belongs in `look`.
template <class Look>
auto seen_after(int ms, Look look) {
  using Seen = decltype(look());
  QObject context;  // cancels the timer if the wait gives up
  bool fired = false;
  if constexpr (std::is_void_v<Seen>) {
    QTimer::singleShot(ms, Qt::PreciseTimer, &context, [&] {
      look();
      fired = true;
    });
    EXPECT_TRUE(wait_until([&] { return fired; })) << "a " << ms << " ms timer never fired";
  } else {
    std::optional<Seen> seen;
    QTimer::singleShot(ms, Qt::PreciseTimer, &context, [&] {
      seen = look();
      fired = true;
    });
    EXPECT_TRUE(wait_until([&] { return fired; })) << "a " << ms << " ms timer never fired";
    return seen.value_or(Seen{});
  }
}

// Lets every Qt timer that falls due within `ms` from now fire (see seen_after).
inline void run_timers_for(int ms) {
  seen_after(ms, [] {});
}

}  // namespace kestrel::test
