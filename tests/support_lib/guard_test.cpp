/*
 * Checks that kestrel::guarded returns true when its function completes and false when it throws.
 * A throwing call logs the given text followed by the exception's type and what(), or "unknown
 * exception", at critical level. The test also checks that guarded_with_message additionally shows
 * a message box built from its title and its prefix.
 */
#include "kestrel_support/guard.h"
#include "support/fixtures.h"

#include <stdexcept>

Q_LOGGING_CATEGORY(lc_guard_test, "orrery_ext_kestrel.guard_test")

namespace {

TEST(Guard, LogsFailuresInTheExceptionFormAndShowsTheMessageBox) {
  orrery::ScopedLogCapture capture;
  kestrel::test::ScopedScriptedDialogs dialogs;
  // A call that completes logs nothing, which is why four calls lead to three expected records.
  EXPECT_TRUE(kestrel::guarded(lc_guard_test(), "unused", [] {}));
  EXPECT_FALSE(kestrel::guarded(lc_guard_test(), "Failed to refresh", [] { throw std::out_of_range("index 7"); }));
  EXPECT_FALSE(kestrel::guarded(lc_guard_test(), "Failed oddly", [] { throw 42; }));
  // Only this call reaches the dialog seam, which records a message box whose text is the prefix
  // joined to what().
  EXPECT_FALSE(kestrel::guarded_with_message(nullptr, lc_guard_test(), "Failed to load", "Load Error",
                                             "Could not load: ", [] { throw std::invalid_argument("bad file"); }));

  const auto errors = capture.records(QtCriticalMsg, "orrery_ext_kestrel.guard_test");
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].message, "Failed to refresh\nstd::out_of_range: index 7");
  EXPECT_EQ(errors[1].message, "Failed oddly\nunknown exception");
  EXPECT_EQ(errors[2].message, "Failed to load\nstd::invalid_argument: bad file");
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(dialogs->asked[0].title, "Load Error");
  EXPECT_EQ(dialogs->asked[0].text, "Could not load: bad file");
}

}  // namespace
