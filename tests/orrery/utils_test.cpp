// Workspace lookup and variable names: the validity rule and a sanitiser whose output always
// passes it.
#include <gtest/gtest.h>

#include "orrery/utils/utils_common.h"

namespace {

using orrery::Utils;

// Builds a QString from UTF-8 bytes, so each case below can spell a name outside ASCII as escaped
// byte sequences in the source.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Covers underscores, letters from several scripts, a character outside the basic plane and a
// trailing number sign. A name made only of underscores is refused as well as a leading digit,
// whitespace, punctuation and a lone surrogate.
TEST(VariableName, ValidityFollowsLettersNumbersUnderscoresAndNoLeadingDigit) {
  struct Case {
    QString name;
    bool valid;
  };
  const Case cases[] = {
      {u("vol1"), true},
      {u("_vol"), true},
      {u("a_"), true},
      {u("class"), true},
      {u("Größe"), true},
      {u("体积"), true},
      {u("\xF0\x9D\x91\xA5"), true},  // mathematical italic x, outside the basic plane
      {u("x\xC2\xBD"), true},         // x followed by one half, a number
      {u(""), false},
      {u("_"), false},
      {u("___"), false},
      {u("1vol"), false},
      {u("my vol"), false},
      {u("my-vol"), false},
      {u(" vol"), false},
      {u("vol\n"), false},
      {u("\xC2\xB2x"), false},  // superscript two leads
      {u("\xD9\xA3"
         "a"),
       false},                                // Arabic-Indic digit three leads
      {u("e\xCC\x81"), false},                // e with a separate combining accent
      {QString(QChar(0xD800)) + "a", false},  // lone surrogate
  };
  // The failure message prints the name itself, so a failing row is found by its text rather than
  // by its position in the table.
  for (const Case& c : cases) EXPECT_EQ(Utils::is_valid_variable_name(c.name), c.valid) << c.name.toStdString();
}

TEST(VariableName, SanitisedNamesAreValidAndKeepWhatTheyCan) {
  struct Case {
    QString input;
    QString expected;
  };
  const Case cases[] = {
      {u(""), u("var")},
      {u("Untitled"), u("Untitled")},
      {u("volume_2"), u("volume_2")},
      {u("_vol"), u("_vol")},
      {u("a__b"), u("a__b")},
      {u("class"), u("class")},
      {u("1vol"), u("var_1vol")},
      {u("2"), u("var_2")},
      {u("my vol"), u("my_vol")},
      {u("  head  "), u("head")},
      {u("head phantom.tif"), u("head_phantom_tif")},
      {u("my-vol!"), u("my_vol")},
      {u("a-_-b"), u("a_b")},
      {u("_"), u("var")},
      {u("___"), u("var")},
      {u("..."), u("var")},
      {u("vol\n"), u("vol")},
      {u("Größe 2"), u("Größe_2")},
      {u("e\xCC\x81t\xC3\xA9"), u("\xC3\xA9t\xC3\xA9")},  // accents composed, not dropped
      {u("\xF0\x9F\x99\x82vol"), u("vol")},               // emoji
      {u("\xF0\x9F\x99\x82"), u("var")},
      {u("\xC2\xB2x"), u("var_\xC2\xB2x")},
      {u("\xD9\xA3 scans"), u("var_\xD9\xA3_scans")},
      {QString(QChar(0xD800)) + "a", u("a")},
  };
  // Each output is checked three ways: it equals the expected text, it passes the validity rule,
  // and sanitising it again leaves it unchanged. For example "1vol" becomes "var_1vol", which is
  // valid and maps to itself.
  for (const Case& c : cases) {
    const QString out = Utils::sanitize_variable_name(c.input);
    EXPECT_EQ(out, c.expected) << c.input.toStdString();
    EXPECT_TRUE(Utils::is_valid_variable_name(out)) << out.toStdString();
    EXPECT_EQ(Utils::sanitize_variable_name(out), out) << "sanitising twice changes " << out.toStdString();
  }
}

// Goes beyond the table with a brute-force sweep. Inputs like "  ", "-." or "__" leave nothing
// usable, so the sanitiser must fall back to a name that still passes the rule.
TEST(VariableName, EveryPrintableAsciiPairSanitisesToAValidName) {
  // Runs from space (0x20) up to 0x7e, 95 characters, so 95 × 95 = 9025 two-character inputs are
  // tried.
  for (char a = 0x20; a < 0x7f; ++a)
    for (char b = 0x20; b < 0x7f; ++b) {
      const QString input = QString(QLatin1Char(a)) + QLatin1Char(b);
      // ASSERT stops at the first failing pair instead of reporting thousands of them.
      ASSERT_TRUE(Utils::is_valid_variable_name(Utils::sanitize_variable_name(input))) << input.toStdString();
    }
}

TEST(WorkspaceLookup, FindsTheNamedVariableOrNothing) {
  orrery::WorkspaceData data;
  data.emplace("vol", orrery::NdArray::zeros(orrery::DType::UInt8, {2, 3, 4}));
  data.emplace("note", QStringLiteral("text"));
  const auto vol = Utils::get_var_from_ws_with_var_name(data, QStringLiteral("vol"));
  ASSERT_TRUE(vol.has_value());
  ASSERT_TRUE(vol->is_array());
  // The found value shares its buffer with the stored array, so the lookup hands back the same
  // array data.
  EXPECT_TRUE(vol->array()->shares_buffer_with(*data.at("vol").array()));
  // Lookup is by exact name: a different case or a trailing newline finds nothing.
  EXPECT_FALSE(Utils::get_var_from_ws_with_var_name(data, QStringLiteral("Vol")).has_value());
  EXPECT_FALSE(Utils::get_var_from_ws_with_var_name(data, QStringLiteral("vol\n")).has_value());
  EXPECT_FALSE(Utils::get_var_from_ws_with_var_name({}, QStringLiteral("vol")).has_value());
  // A string variable is still found, but array() on it gives nullptr. A caller must check
  // is_array() or the pointer before treating a hit as an array.
  EXPECT_EQ(Utils::get_var_from_ws_with_var_name(data, QStringLiteral("note"))->array(), nullptr);
}

}  // namespace
