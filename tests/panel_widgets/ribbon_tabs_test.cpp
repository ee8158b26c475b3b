// The three tool-bar pages: what they show when built, and what they emit when used.
#include "ui/ribbon_tabs/ribbon_tabs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "support/signal_log.h"

namespace kestrel::test {
namespace {

// Pairs a check's name with its actual and expected values as QVariant, so controls, layouts and
// menus of mixed types can go into one list and be compared by QVariant equality.
struct Fact {
  QString what;
  QVariant actual;
  QVariant expected;
};

// Checks every fact instead of stopping at the first mismatch, so one run reports all wrong texts
// and layouts together, each with its name and both values as strings.
void expect_facts(const std::vector<Fact>& facts) {
  for (const Fact& fact : facts) {
    EXPECT_EQ(fact.actual, fact.expected) << fact.what.toStdString() << ": " << fact.actual.toString().toStdString()
                                          << " != " << fact.expected.toString().toStdString();
  }
}

// Formats a widget's grid place as "row,column rowSpanxcolumnSpan"; for example, the snapshot
// button in row 1, column 0, covering one cell, gives "1,0 1x1".
QString grid_cell(QGridLayout* grid, QWidget* widget) {
  int row = -1, column = -1, row_span = 0, column_span = 0;
  grid->getItemPosition(grid->indexOf(widget), &row, &column, &row_span, &column_span);
  return QStringLiteral("%1,%2 %3x%4").arg(row).arg(column).arg(row_span).arg(column_span);
}

// Looks for the QFormLayout first on the field's parent and then on the grandparent, because a
// field can sit inside a wrapper widget, as the GPU checkbox row shows when its parent is passed
// in.
QString form_label(QWidget* field) {
  auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout());
  if (form == nullptr) form = qobject_cast<QFormLayout*>(field->parentWidget()->parentWidget()->layout());
  // This text differs from the empty string returned below, so a field outside any form is never
  // mistaken for a form row with no label.
  if (form == nullptr) return QStringLiteral("<no form>");
  auto* label = qobject_cast<QLabel*>(form->labelForField(field));
  // A missing label widget and a label that is not a QLabel both give an empty string, so either
  // style of empty-label row compares equal to QString().
  if (label == nullptr) {  // a row with an empty label text has a label widget or none, by style
    return QString();
  }
  return label->text();
}

// Returns the item texts in index order, so a check against a QStringList also checks the order
// the user sees.
QStringList combo_items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// The probe is created before the three pages, so it hears any signal they emit while they are
// built; the test expects none.
TEST(RibbonTabsTest, NothingIsEmittedWhileThePagesAreBuilt) {
  ConstructionSignalProbe probe;
  FileTabWidget file_page;
  DisplayTabWidget display_page;
  SettingsTabWidget settings_page;
  EXPECT_EQ(probe.emitted(), QStringList{});

  // The probe does hear the pages once they are used.
  display_page.bg_combo->setCurrentIndex(2);
  // Each value differs from that control's default (index 0, 512 MB), and 600 lies within the
  // cache range, so each call emits exactly once and shows the probe is listening.
  settings_page.cache_spin->setValue(600);
  EXPECT_EQ(probe.emitted(), (QStringList{"kestrel::DisplayTabWidget::background_color_changed",
                                          "kestrel::SettingsTabWidget::cache_size_changed"}));
}

TEST(RibbonTabsTest, FilePageTextsAndLayout) {
  FileTabWidget page;
  auto* grid = qobject_cast<QGridLayout*>(page.layout());
  ASSERT_NE(grid, nullptr);
  // All layout, button and menu checks are collected here and reported together by expect_facts at
  // the end of the test.
  std::vector<Fact> facts{
      {"grid spacing", grid->spacing(), 3},
      {"grid margins", QVariant::fromValue(grid->contentsMargins()), QVariant::fromValue(QMargins(3, 3, 3, 3))},
      {"row 3 stretch", grid->rowStretch(3), 1},
      {"column 3 stretch", grid->columnStretch(3), 1},
      {"movie popup mode", page.movie_button->popupMode(), QToolButton::MenuButtonPopup},
      {"movie button style", page.movie_button->toolButtonStyle(), Qt::ToolButtonTextOnly},
      {"movie horizontal policy", page.movie_button->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding},
      {"movie vertical policy", page.movie_button->sizePolicy().verticalPolicy(), QSizePolicy::Fixed},
      {"logger", QString::fromLatin1(page.logger.categoryName()), "orrery_ext_kestrel.ui.ribbon_tabs"},
  };
  // Each row gives a button's text, tool tip and grid cell; the button's own text doubles as the
  // label in any failure message.
  const struct {
    QAbstractButton* button;
    const char* text;
    const char* tool_tip;
    const char* cell;
  } buttons[] = {
      {page.load_button, "📁 Load Volume...", "Load a volume from file", "0,0 1x1"},
      {page.load_sequence_button, "🖼️ Load Image Sequence...", "Load multiple image files as a volume", "0,1 1x1"},
      {page.camera_path_button, "🎥 Create Advanced Movie...", "Create and customize camera path for movie export",
       "0,2 1x1"},
      {page.snapshot_button, "📷 Save Snapshot...", "Save current view as image", "1,0 1x1"},
      {page.movie_button, "🎬 Export Movie...", "Export a preset camera-motion movie", "1,1 1x1"},
  };
  for (const auto& b : buttons) {
    const QString name = QString::fromUtf8(b.text);
    facts.push_back({name + " text", b.button->text(), QString::fromUtf8(b.text)});
    facts.push_back({name + " tool tip", b.button->toolTip(), QString::fromUtf8(b.tool_tip)});
    facts.push_back({name + " cell", grid_cell(grid, b.button), b.cell});
  }

  // The menu and each of its actions must be owned by the movie button, and the menu must show the
  // tool tips of its entries.
  QMenu* menu = page.movie_button->menu();
  ASSERT_NE(menu, nullptr);
  facts.push_back({"menu parent", menu->parent() == page.movie_button, true});
  facts.push_back({"menu shows tool tips", menu->toolTipsVisible(), true});
  const QList<QAction*> actions = menu->actions();
  const struct {
    const char* label;
    const char* tool_tip;
  } entries[] = {
      {"Spin (360° horizontal)", "Rotate 360° around the vertical axis"},
      {"Rock Left–Right", "Swing left and right and back to center"},
      {"Tilt Up–Down", "Tilt up and down and back to center"},
      {"Up–Down–Left–Right Tour", "Pan right, left, up, down, then return"},
      {"Vertical Spin (360°)", "Rotate 360° around the horizontal axis"},
  };
  // Stopping here keeps actions[i] below in range, since the entries table has five rows.
  ASSERT_EQ(actions.size(), 5);
  for (int i = 0; i < 5; ++i) {
    facts.push_back({QStringLiteral("entry %1 label").arg(i), actions[i]->text(), QString::fromUtf8(entries[i].label)});
    facts.push_back(
        {QStringLiteral("entry %1 tool tip").arg(i), actions[i]->toolTip(), QString::fromUtf8(entries[i].tool_tip)});
    facts.push_back({QStringLiteral("entry %1 parent").arg(i), actions[i]->parent() == page.movie_button, true});
  }
  expect_facts(facts);
}

TEST(RibbonTabsTest, FilePageEmitsOneSignalPerCommand) {
  FileTabWidget page;
  page.show();
  SignalLog log(&page);

  const struct {
    QAbstractButton* button;
    const char* entry;
  } clicks[] = {
      {page.load_button, "load_volume_clicked"},
      {page.load_sequence_button, "load_image_sequence_clicked"},
      {page.camera_path_button, "create_camera_path_clicked"},
      {page.snapshot_button, "save_snapshot_clicked"},
  };
  // The log is cleared before each click, so every button must account for exactly one entry by
  // itself.
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.entry);
    log.clear();
    QTest::mouseClick(click.button, Qt::LeftButton);
    EXPECT_EQ(log.entries(), QStringList{click.entry});
  }

  // The body of the movie button exports the first preset.
  log.clear();
  // The click lands at x = 8, far from the arrow on the right, so in MenuButtonPopup mode it hits
  // the button body and fires the default action.
  QTest::mouseClick(page.movie_button, Qt::LeftButton, {}, QPoint(8, page.movie_button->height() / 2));
  EXPECT_EQ(log.entries(), QStringList{"export_movie_clicked(spin)"});

  // Each menu entry exports its own row's key.
  log.clear();
  // Triggering the actions in menu order ties each row to its key, from spin through to vspin.
  for (QAction* action : page.movie_button->menu()->actions()) action->trigger();
  EXPECT_EQ(log.entries(),
            (QStringList{"export_movie_clicked(spin)", "export_movie_clicked(rock_lr)", "export_movie_clicked(rock_ud)",
                         "export_movie_clicked(tour)", "export_movie_clicked(vspin)"}));

  // Opening the menu by its arrow and closing it without a choice exports nothing.
  log.clear();
  // A press on the arrow opens the menu with a blocking exec, so the timer has to be queued before
  // the press; it then runs inside the menu's event loop, notes that the menu was visible and
  // closes it, which lets the press return.
  bool menu_was_open = false;
  QTimer::singleShot(50, &page, [&] {
    QMenu* menu = page.movie_button->menu();
    menu_was_open = menu->isVisible();
    menu->close();
  });
  QTest::mousePress(page.movie_button, Qt::LeftButton, {},
                    QPoint(page.movie_button->width() - 4, page.movie_button->height() / 2));
  EXPECT_TRUE(menu_was_open);
  EXPECT_TRUE(log.entries().isEmpty());
}

TEST(RibbonTabsTest, DisplayAndSettingsPagesTextsRangesAndDefaults) {
  DisplayTabWidget display;
  SettingsTabWidget settings;
  // The form is reached through the combo box's parent, because the page's top-level layout is not
  // the form itself.
  auto* display_form = qobject_cast<QFormLayout*>(display.bg_combo->parentWidget()->layout());
  ASSERT_NE(display_form, nullptr);
  // The info label is found as the first QLabel on the settings page that wraps words.
  auto* info_label = [&]() -> QLabel* {
    for (QLabel* label : settings.findChildren<QLabel*>()) {
      if (label->wordWrap()) return label;
    }
    return nullptr;
  }();
  ASSERT_NE(info_label, nullptr);

  expect_facts({
      {"display margins", QVariant::fromValue(display.layout()->contentsMargins()),
       QVariant::fromValue(QMargins(3, 3, 3, 3))},
      {"display spacing", display.layout()->spacing(), 3},
      {"display form growth", display_form->fieldGrowthPolicy(), QFormLayout::ExpandingFieldsGrow},
      {"display form spacing", display_form->spacing(), 3},
      {"background label", form_label(display.bg_combo), "Background:"},
      {"background items", combo_items(display.bg_combo), QStringList{"Black", "White", "Gray"}},
      {"background current", display.bg_combo->currentText(), "Black"},
      {"background tool tip", display.bg_combo->toolTip(), QString()},
      {"display logger", QString::fromLatin1(display.logger.categoryName()), "orrery_ext_kestrel.ui.ribbon_tabs"},

      {"settings margins", QVariant::fromValue(settings.layout()->contentsMargins()),
       QVariant::fromValue(QMargins(3, 3, 3, 3))},
      {"quality label", form_label(settings.quality_combo), "Quality:"},
      {"quality items", combo_items(settings.quality_combo), QStringList{"Low", "Medium", "High", "Ultra"}},
      {"quality current", settings.quality_combo->currentText(), "Medium"},
      {"quality tool tip", settings.quality_combo->toolTip(), "Higher quality uses more GPU resources"},
      {"gpu text", settings.gpu_checkbox->text(), "Enable GPU Acceleration"},
      {"gpu checked", settings.gpu_checkbox->isChecked(), true},
      {"gpu tool tip", settings.gpu_checkbox->toolTip(), "Use GPU for faster rendering"},
      {"gpu row label", form_label(settings.gpu_checkbox->parentWidget()), QString()},
      {"cache label", form_label(settings.cache_spin), "Cache Size:"},
      {"cache minimum", settings.cache_spin->minimum(), 100},
      {"cache maximum", settings.cache_spin->maximum(), 2000},
      {"cache step", settings.cache_spin->singleStep(), 1},
      {"cache value", settings.cache_spin->value(), 512},
      {"cache suffix", settings.cache_spin->suffix(), " MB"},
      {"cache text", settings.cache_spin->text(), "512 MB"},
      {"cache tool tip", settings.cache_spin->toolTip(), "Memory allocated for volume caching"},
      {"info text", info_label->text(), QString::fromUtf8("ℹ️ Changes may require reloading volumes")},
      {"info style", info_label->styleSheet(), "color: #888; font-size: 10pt;"},
      {"group boxes untitled",
       settings.findChildren<QGroupBox*>().size() == 2 && settings.findChildren<QGroupBox*>()[0]->title().isEmpty() &&
           settings.findChildren<QGroupBox*>()[1]->title().isEmpty(),
       true},
  });
}

// Down moves the combo box from Black to White and emits once; setting the index that is already
// current emits nothing, because QComboBox only reports an actual change.
TEST(RibbonTabsTest, DisplayPageReportsTheChosenBackgroundOnly) {
  DisplayTabWidget page;
  page.show();
  SignalLog log(&page);
  page.bg_combo->setFocus();
  QTest::keyClick(page.bg_combo, Qt::Key_Down);
  EXPECT_EQ(log.entries(), QStringList{"background_color_changed(White)"});
  page.bg_combo->setCurrentIndex(1);  // already current
  EXPECT_EQ(log.entries().size(), 1);
  // Down then goes from White to Gray, and Home goes back to Black, which adds two more entries to
  // the log.
  QTest::keyClick(page.bg_combo, Qt::Key_Down);
  QTest::keyClick(page.bg_combo, Qt::Key_Home);
  // Only the background signal ever fires; the other four have no control behind them.
  EXPECT_EQ(log.entries(), (QStringList{"background_color_changed(White)", "background_color_changed(Gray)",
                                        "background_color_changed(Black)"}));
}

TEST(RibbonTabsTest, SettingsPageReportsEachControl) {
  SettingsTabWidget page;
  page.show();
  SignalLog log(&page);

  // End jumps to Ultra, the last of the four quality items; the GPU box starts checked, so the
  // first click reports false; Up steps the cache from 512 to 513 with a step of 1.
  QTest::keyClick(page.quality_combo, Qt::Key_End);
  QTest::mouseClick(page.gpu_checkbox, Qt::LeftButton);
  QTest::mouseClick(page.gpu_checkbox, Qt::LeftButton);
  QTest::keyClick(page.cache_spin, Qt::Key_Up);
  EXPECT_EQ(log.entries(), (QStringList{"rendering_quality_changed(Ultra)", "gpu_toggled(false)", "gpu_toggled(true)",
                                        "cache_size_changed(513)"}));
  // The first argument of the first cache_size_changed call must be an int.
  EXPECT_EQ(log.calls("cache_size_changed").front().front().userType(), QMetaType::Int);

  // The cache size never leaves 100 to 2000, and stepping against a bound says nothing.
  page.cache_spin->setValue(100);
  // A value of 50 is clamped to the minimum of 100, so the spin box stays at the bound before the
  // Down key is tried.
  page.cache_spin->setValue(50);
  log.clear();
  QTest::keyClick(page.cache_spin, Qt::Key_Down);
  EXPECT_EQ(page.cache_spin->value(), 100);
  page.cache_spin->setValue(2000);
  page.cache_spin->setValue(5000);
  // Clearing the log here drops whatever the setValue calls emitted, so the empty-log check below
  // covers the Up key at the 2000 bound.
  log.clear();
  QTest::keyClick(page.cache_spin, Qt::Key_Up);
  EXPECT_EQ(page.cache_spin->value(), 2000);
  EXPECT_TRUE(log.entries().isEmpty());
}

}  // namespace
}  // namespace kestrel::test
