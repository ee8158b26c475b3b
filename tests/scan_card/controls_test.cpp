// Render-mode, step, blend and lighting controls; clipping and axis-transform rows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <stdexcept>

#include "card_spy.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel::test {
namespace {

// Checks the card's render, lighting, clipping and axis-transform controls: the items, texts,
// tooltips and sizes each starts with, and the signal each sends. The table-driven tests clear a
// CardSpy before each action, then compare its formatted entries, such as step_changed(4, 64),
// with the expected list. items_of reads a combo box's item data for one role, display text by
// default, so the tests can check both the shown labels and the user-role keys of the render-mode
// combo. The volume index given at construction, or later through update_volume_index, is the
// first argument of each signal shown here, and a new index shows up in the signals that follow.
QStringList items_of(const QComboBox* combo, int role = Qt::DisplayRole) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemData(i, role).toString();
  return items;
}

TEST(RenderControlsTest, StartAsBuilt) {
  ScanCard card(0, "vol");
  // Fifteen lighting presets, with flat first and selected at the start.
  EXPECT_EQ(items_of(card.light_combo),
            (QStringList{"flat", "phong", "ct_bone", "ct_soft_tissue", "ct_lung", "ct_abdomen", "mr_t1", "mr_t2",
                         "angiography", "ultrasound", "pet", "scattering", "retina", "bone", "vessel"}));
  EXPECT_EQ(card.light_combo->minimumWidth(), 100);
  EXPECT_EQ(items_of(card.render_mode_combo),
            (QStringList{"Volume", "Binary", "Slice", "Surface", "Mesh", "Surface (Opaque)", "Mesh (Opaque)"}));
  // Each shown name maps to a lower-case key in the user role, and render_mode_changed sends that
  // key rather than the text.
  EXPECT_EQ(items_of(card.render_mode_combo, Qt::UserRole),
            (QStringList{"volume", "binary", "slice", "surface", "mesh", "opaque_surface", "opaque_mesh"}));
  // Steps are powers of two from 1 to 64, and the combo starts at 2.
  EXPECT_EQ(items_of(card.step_combo), (QStringList{"1", "2", "4", "8", "16", "32", "64"}));
  EXPECT_EQ(card.step_combo->toolTip(),
            "Downsampling factor for surface, opaque surface, mesh, opaque mesh, and binary modes");
  EXPECT_EQ(items_of(card.blend_mode_combo),
            (QStringList{"composite", "mip", "minip", "average", "additive", "opaque", "alpha"}));
  // None of the four combos is editable, so only listed items can be chosen.
  for (QComboBox* combo : {card.light_combo, card.render_mode_combo, card.step_combo, card.blend_mode_combo}) {
    EXPECT_FALSE(combo->isEditable());
  }
  EXPECT_EQ(card.light_combo->currentText(), "flat");
  EXPECT_EQ(card.render_mode_combo->currentText(), "Volume");
  EXPECT_EQ(card.step_combo->currentText(), "2");
  EXPECT_EQ(card.blend_mode_combo->currentText(), "composite");

  EXPECT_EQ(card._lighting_detail_btn->text(), QString::fromUtf8("\u2630"));
  EXPECT_EQ(card._lighting_detail_btn->toolTip(), "Show/hide lighting detail parameters");
  // The detail button has the same fixed 22 by 22 size as the other small row buttons.
  EXPECT_EQ(card._lighting_detail_btn->size(), QSize(22, 22));
  EXPECT_TRUE(card._lighting_detail_btn->isCheckable());
  EXPECT_FALSE(card._lighting_detail_btn->isChecked());
  // The detail panel starts hidden behind its unchecked checkable button.
  EXPECT_TRUE(card._lighting_detail_widget->isHidden());

  const struct {
    QDoubleSpinBox* box;
    const char* text;
  } materials[] = {{card.ambient_spinbox, "0.30"}, {card.diffuse_spinbox, "0.70"}, {card.specular_spinbox, "0.00"}};
  for (const auto& m : materials) {
    EXPECT_EQ(m.box->text(), m.text);
    EXPECT_DOUBLE_EQ(m.box->minimum(), 0.0);
    EXPECT_DOUBLE_EQ(m.box->maximum(), 1.0);
    EXPECT_DOUBLE_EQ(m.box->singleStep(), 0.01);
  }
  // Specular power is a whole-number box from 1 to 100 that starts at 1.
  EXPECT_EQ(card.specpower_spinbox->text(), "1");
  EXPECT_EQ(std::make_pair(card.specpower_spinbox->minimum(), card.specpower_spinbox->maximum()),
            std::make_pair(1, 100));
  // The FaceCulling and Shadow boxes drive backface_culling_changed and edge_visibility_changed
  // respectively, as the signal test shows.
  EXPECT_EQ(card.backface_checkbox->text(), "FaceCulling");
  EXPECT_EQ(card.edge_checkbox->text(), "Shadow");
  EXPECT_FALSE(card.backface_checkbox->isChecked());
  EXPECT_FALSE(card.edge_checkbox->isChecked());
}

TEST(RenderControlsTest, EachControlSendsItsValueAtOnceWithTheCurrentIndex) {
  ScanCard card(4, "vol");
  CardSpy spy(&card);
  const struct {
    std::function<void()> act;
    QString sent;
  } cases[] = {
      {[&] { card.light_combo->setCurrentText("ct_soft_tissue"); }, "light_mode_changed(4, ct_soft_tissue)"},
      {[&] { card.light_combo->setCurrentText("ct_soft_tissue"); }, ""},  // the shown item: nothing
      {[&] { card.render_mode_combo->setCurrentText("Mesh (Opaque)"); }, "render_mode_changed(4, opaque_mesh)"},
      {[&] { card.render_mode_combo->setCurrentText("Surface (Opaque)"); }, "render_mode_changed(4, opaque_surface)"},
      {[&] { card.step_combo->setCurrentText("64"); }, "step_changed(4, 64)"},
      {[&] { card.step_combo->setCurrentText("64"); }, ""},
      {[&] { card.blend_mode_combo->setCurrentText("mip"); }, "blend_mode_changed(4, mip)"},
      {[&] { card.ambient_spinbox->setValue(0.5); }, "ambient_changed(4, 0.5)"},
      {[&] { card.diffuse_spinbox->setValue(0.25); }, "diffuse_changed(4, 0.25)"},
      {[&] { card.specular_spinbox->setValue(0.75); }, "specular_changed(4, 0.75)"},
      {[&] { card.specpower_spinbox->setValue(2); }, "specular_power_changed(4, 2)"},
      {[&] { card.backface_checkbox->click(); }, "backface_culling_changed(4, true)"},
      {[&] { card.backface_checkbox->click(); }, "backface_culling_changed(4, false)"},
      {[&] { card.edge_checkbox->click(); }, "edge_visibility_changed(4, true)"},
      {[&] { card.edge_checkbox->click(); }, "edge_visibility_changed(4, false)"},
      {[&] {
         // Changing the index between actions shows that the current index is read at emission
         // time: 4 before the change, 8 after it.
         card.update_volume_index(8);
         card.edge_checkbox->click();
       },
       "edge_visibility_changed(8, true)"},
      {[&] { card.specpower_spinbox->setValue(3); }, "specular_power_changed(8, 3)"},
      {[&] { card.step_combo->setCurrentText("1"); }, "step_changed(8, 1)"},
  };
  // Each case starts from an empty log, so an empty expected string means the action sent nothing,
  // as when a combo is set to the item it already shows.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    spy.clear();
    cases[i].act();
    EXPECT_EQ(spy.entries(), cases[i].sent.isEmpty() ? QStringList{} : QStringList{cases[i].sent}) << "case " << i;
  }
  // The integer and floating-point types the window relies on.
  EXPECT_EQ(spy.calls("step_changed").back()[1].typeId(), QMetaType::Int);
  // The step is sent as an int parsed from the combo text, while specular power from its integer
  // box is sent as a double.
  EXPECT_EQ(spy.calls("specular_power_changed").back()[1].typeId(), QMetaType::Double);
}

TEST(RenderControlsTest, ModeItemWithoutDataAndNonNumericStepSendNothing) {
  ScanCard card(0, "vol");
  CardSpy spy(&card);
  // An item added without user-role data has no key to send, so selecting it emits no
  // render_mode_changed.
  card.render_mode_combo->addItem("Nothing");
  card.render_mode_combo->setCurrentText("Nothing");
  // Step text that does not parse as a number, including empty text, is dropped without a signal.
  card._on_step_changed("two");
  card._on_step_changed("");
  EXPECT_EQ(spy.entries(), QStringList{});
}

TEST(RenderControlsTest, LightingSpinboxesTakeValuesSilently) {
  ScanCard card(0, "vol");
  CardSpy spy(&card);
  // These updates set all four boxes with their signals blocked, so none of them reaches the log.
  card.update_lighting_spinboxes(1.0, 0.0, 0.0, 1);
  EXPECT_EQ(card.ambient_spinbox->text(), "1.00");
  EXPECT_EQ(card.diffuse_spinbox->text(), "0.00");
  EXPECT_EQ(card.specular_spinbox->text(), "0.00");
  EXPECT_EQ(card.specpower_spinbox->text(), "1");
  // A power of 16.9 shows as 16.
  card.update_lighting_spinboxes(0.2, 0.9, 0.4, 16.9);
  EXPECT_EQ(card.specpower_spinbox->value(), 16);        // truncated, not rounded
  // Values outside a box's range are held at its bounds: 7.0 becomes 1.0, -1.0 becomes 0.0 and
  // 1e12 becomes 100.
  card.update_lighting_spinboxes(7.0, -1.0, 0.5, 1e12);  // clamped by the boxes
  EXPECT_DOUBLE_EQ(card.ambient_spinbox->value(), 1.0);
  EXPECT_DOUBLE_EQ(card.diffuse_spinbox->value(), 0.0);
  EXPECT_EQ(card.specpower_spinbox->value(), 100);
  EXPECT_THROW(card.update_lighting_spinboxes(0.1, 0.1, 0.1, std::nan("")), std::invalid_argument);
  EXPECT_DOUBLE_EQ(card.ambient_spinbox->value(), 1.0);  // nothing changed ...
  EXPECT_FALSE(card.ambient_spinbox->signalsBlocked());  // ... and nothing stays blocked
  EXPECT_FALSE(card.specpower_spinbox->signalsBlocked());
  // No call emitted anything, including the one that threw.
  EXPECT_EQ(spy.entries(), QStringList{});
}

TEST(RenderControlsTest, DetailPanelFollowsItsButtonAndTheFold) {
  ScanCard card(0, "vol");
  // The card is shown because isVisible is true only when every ancestor is visible; a hidden card
  // would report false whatever the button says.
  card.show();
  card._lighting_detail_btn->click();
  EXPECT_TRUE(card._lighting_detail_widget->isVisible());
  // Folding hides the panel; unfolding shows it again only while the detail button is checked, as
  // the last steps show with the button off.
  card.set_folded(true);
  EXPECT_FALSE(card._lighting_detail_widget->isVisible());
  card.set_folded(false);
  EXPECT_TRUE(card._lighting_detail_widget->isVisible());
  card._lighting_detail_btn->click();
  EXPECT_FALSE(card._lighting_detail_widget->isVisible());
  card.set_folded(true);
  card.set_folded(false);
  EXPECT_FALSE(card._lighting_detail_widget->isVisible());
}

TEST(ClippingControlsTest, RowStartsAsBuilt) {
  ScanCard card(0, "vol");
  const struct {
    QAbstractButton* button;
    const char* text;
    const char* tool_tip;
    bool fixed;
  } controls[] = {
      {card.clipping_plane_checkbox, "Plane", "Enable interactive clipping plane for this volume", false},
      {card.clip_reset_button, "\u21BA", "Reset clipping plane to default position", true},
      {card.axis_clipping_checkbox, "Box", "Enable axis-aligned crop box (drag each face along its own axis)", false},
      {card.axis_clip_reset_button, "\u21BA", "Reset XYZ crop box to full volume extent", true},
      {card.free_box_clipping_checkbox, "Cube",
       "Enable freely rotatable crop box (drag handles to rotate, translate, or scale)", false},
      {card.free_box_clip_reset_button, "\u21BA", "Reset free crop box to full volume extent", true},
      {card.clipping_plane_visible_button, "\u25C9", "Show or hide clipping widgets (clipping effect is preserved)",
       true},
  };
  QList<QWidget*> in_order;
  for (const auto& c : controls) {
    EXPECT_EQ(c.button->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.tool_tip));
    if (c.fixed) {
      // Only the reset and visibility buttons are held to 22 by 22; the three enable checkboxes
      // are left free to size to their text.
      EXPECT_EQ(c.button->maximumSize(), QSize(22, 22)) << c.tool_tip;
    }
    // Only the visibility toggle starts checked; the three enable boxes start off.
    EXPECT_EQ(c.button->isChecked(), c.button == card.clipping_plane_visible_button);
    in_order << c.button;
  }
  // All clipping controls share one flat, untitled group box, whose horizontal layout is walked
  // below.
  auto* box = qobject_cast<QGroupBox*>(card.clipping_plane_checkbox->parentWidget());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isFlat());
  EXPECT_TRUE(box->title().isEmpty());
  auto* layout = qobject_cast<QHBoxLayout*>(box->layout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->contentsMargins(), QMargins(4, 2, 4, 4));
  EXPECT_EQ(layout->spacing(), 4);
  QStringList texts;
  // Each layout item is named by its label text or button text, or <stretch> when it holds no
  // widget, giving the row's order including the "|" separator labels.
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* w = layout->itemAt(i)->widget();
    if (auto* label = qobject_cast<QLabel*>(w))
      texts << label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
      texts << button->text();
    else
      texts << "<stretch>";
  }
  EXPECT_EQ(texts,
            (QStringList{"Clipping:", "Plane", QString::fromUtf8("\u21BA"), "|", "Box", QString::fromUtf8("\u21BA"),
                         "|", "Cube", QString::fromUtf8("\u21BA"), "|", QString::fromUtf8("\u25C9"), "<stretch>"}));
}

TEST(ClippingControlsTest, EachControlSendsItsOwnSignalOnce) {
  ScanCard card(3, "vol");
  card.show();
  CardSpy spy(&card);
  card.clipping_plane_checkbox->click();
  card.axis_clipping_checkbox->click();
  card.free_box_clipping_checkbox->click();
  // Focus is set first so that Space reaches the plane checkbox; this second toggle turns it off
  // again.
  card.clipping_plane_checkbox->setFocus();
  QTest::keyClick(card.clipping_plane_checkbox, Qt::Key_Space);  // keyboard toggles alike
  card.clip_reset_button->click();
  card.axis_clip_reset_button->click();
  card.free_box_clip_reset_button->click();
  // The visibility button changes its glyph with its state and sends the new state.
  card.clipping_plane_visible_button->click();
  EXPECT_EQ(card.clipping_plane_visible_button->text(), QString::fromUtf8("\u25CB"));
  // Index 2 is sent from here on.
  card.update_volume_index(2);
  card.clipping_plane_visible_button->click();
  EXPECT_EQ(card.clipping_plane_visible_button->text(), QString::fromUtf8("\u25C9"));
  card.free_box_clipping_checkbox->click();
  EXPECT_EQ(spy.entries(),
            (QStringList{"clipping_plane_changed(3, true)", "axis_clipping_changed(3, true)",
                         "free_box_clipping_changed(3, true)", "clipping_plane_changed(3, false)",
                         "clip_reset_requested(3)", "axis_clip_reset_requested(3)", "free_box_clip_reset_requested(3)",
                         "clipping_plane_visibility_changed(3, false)", "clipping_plane_visibility_changed(2, true)",
                         "free_box_clipping_changed(2, false)"}));
  // No control touches another; resets leave their boxes as they were.
  EXPECT_FALSE(card.clipping_plane_checkbox->isChecked());
  // Box stays checked after its reset, since a reset only sends a request.
  EXPECT_TRUE(card.axis_clipping_checkbox->isChecked());
  EXPECT_FALSE(card.free_box_clipping_checkbox->isChecked());
}

TEST(AxisControlsTest, RowStartsAsBuilt) {
  ScanCard card(0, "vol");
  const struct {
    QCheckBox* box;
    const char* text;
    const char* tool_tip;
  } boxes[] = {
      {card.flip_x_checkbox, "X", "Flip volume along dimension 0"},
      {card.flip_y_checkbox, "Y", "Flip volume along dimension 1"},
      {card.flip_z_checkbox, "Z", "Flip volume along dimension 2"},
      {card.transpose_xy_checkbox, "XY", "Swap dimensions 0 and 1"},
      {card.transpose_xz_checkbox, "XZ", "Swap dimensions 0 and 2"},
      {card.transpose_yz_checkbox, "YZ", "Swap dimensions 1 and 2"},
  };
  for (const auto& b : boxes) {
    EXPECT_EQ(b.box->text(), b.text);
    EXPECT_EQ(b.box->toolTip(), b.tool_tip);
    EXPECT_FALSE(b.box->isChecked());
    EXPECT_FALSE(b.box->isTristate());
  }
  // The transform checkboxes share one flat group box, laid out with tighter margins than the
  // clipping row.
  auto* box = qobject_cast<QGroupBox*>(card.flip_x_checkbox->parentWidget());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isFlat());
  auto* layout = qobject_cast<QHBoxLayout*>(box->layout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->contentsMargins(), QMargins(2, 2, 2, 4)) << "tight enough to fit the volume list";
  QStringList texts;
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* w = layout->itemAt(i)->widget();
    if (auto* label = qobject_cast<QLabel*>(w))
      texts << label->text();
    else if (auto* check = qobject_cast<QCheckBox*>(w))
      texts << check->text();
    else
      texts << "<stretch>";
  }
  // Two text labels, Transform: Flip and Swap, and a "|" label separate the flip boxes from the
  // swap boxes.
  EXPECT_EQ(texts, (QStringList{"Transform: Flip", "X", "Y", "Z", "|", "Swap", "XY", "XZ", "YZ", "<stretch>"}));
}

TEST(AxisControlsTest, EveryChangeAsksOnceForItsOwnOperation) {
  ScanCard card(1, "vol");
  card.show();
  CardSpy spy(&card);
  const struct {
    QCheckBox* box;
    const char* op;
  } boxes[] = {{card.flip_x_checkbox, "flip_x"},
               {card.flip_y_checkbox, "flip_y"},
               {card.flip_z_checkbox, "flip_z"},
               {card.transpose_xy_checkbox, "transpose_xy"},
               {card.transpose_xz_checkbox, "transpose_xz"},
               {card.transpose_yz_checkbox, "transpose_yz"}};
  // Each box is toggled twice, once by mouse and once by Space, so it ends unchecked after sending
  // two identical requests.
  for (const auto& b : boxes) {
    spy.clear();
    b.box->click();
    b.box->setFocus();
    QTest::keyClick(b.box, Qt::Key_Space);
    // QStringList(2, s) holds the same entry twice.
    EXPECT_EQ(spy.entries(), QStringList(2, QStringLiteral("axis_transform_requested(1, %1)").arg(b.op)));
    EXPECT_FALSE(b.box->isChecked());
  }
  // Requests go out in click order; the boxes only record how often each was changed.
  spy.clear();
  card.transpose_xy_checkbox->click();
  card.flip_x_checkbox->click();
  // The new index applies only to clicks after this call.
  card.update_volume_index(0);
  card.transpose_xy_checkbox->click();
  EXPECT_EQ(spy.entries(),
            (QStringList{"axis_transform_requested(1, transpose_xy)", "axis_transform_requested(1, flip_x)",
                         "axis_transform_requested(0, transpose_xy)"}));
  // flip_x was clicked once and stays checked; transpose_xy was clicked twice and is unchecked
  // again.
  EXPECT_TRUE(card.flip_x_checkbox->isChecked());
  EXPECT_FALSE(card.transpose_xy_checkbox->isChecked());
}

}  // namespace
}  // namespace kestrel::test
