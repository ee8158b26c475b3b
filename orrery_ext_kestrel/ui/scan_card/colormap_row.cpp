// The colour-map row: the colour bar with its map menu, the single-colour button and the label
// colour-map menu, and the handlers that turn each choice into one colormap_changed.
#include <QAction>
#include <QColorDialog>
#include <QGraphicsGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QSizePolicy>
#include <QToolButton>

#include "kestrel_support/dialogs.h"
#include "kestrel_support/guard.h"
#include "orrery/graphics/color_button.h"
#include "orrery/graphics/colorbar_item.h"
#include "orrery/graphics/colormap_catalogue.h"
#include "orrery/graphics/colormap_menu.h"
#include "orrery/graphics/graphics_layout_widget.h"
#include "ui/scan_card/label_colormap_dialog.h"
#include "ui/scan_card/label_colormaps.h"
#include "ui/scan_card/panel_style.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {

// Builds and returns, without placing it, a row with three colour sources: the colour bar with its
// map menu, the single-colour button and the label-map button. The menu pick and the colour pick
// go through _on_colormap_changed, and the label presets and the Custom… dialog go through
// _set_label_colormap; either way one colormap_changed is emitted for volume_index.
QHBoxLayout* ScanCard::_setup_colormap_row() {
  auto* cmap_light_group = new QHBoxLayout;

  colormap_bar_widget = new orrery::GraphicsLayoutWidget;
  colormap_bar_widget->central_layout()->setContentsMargins(0, 0, 0, 0);
  colormap_bar_widget->setMaximumHeight(22);

  auto* colormap_menu = new orrery::ColorMapMenu(/*show_collections=*/true, colormap_bar_widget);
  // The bar spans 0..255 for both values and limits, takes no mouse edits, starts with the map
  // found under "CET-L1", and carries the map menu.
  colormap_bar = new orrery::ColorBarItem({.values = {0.0, 255.0},
                                           .limits = {0.0, 255.0},
                                           .rounding = 1.0,
                                           .orientation = Qt::Horizontal,
                                           .interactive = false,
                                           .colormap = orrery::get_colormap(QStringLiteral("CET-L1")),
                                           .colormap_menu = colormap_menu});
  QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
  policy.setHorizontalStretch(1);
  // Keeping the size when hidden means the colour button and the label button keep their positions
  // if the bar is hidden.
  policy.setRetainSizeWhenHidden(true);
  colormap_bar->setSizePolicy(policy);
  colormap_bar->set_axis_visible(false);

  // The map is wrapped in a QVariant so that _on_colormap_changed can tell this source from the
  // colour button by its meta type.
  connect(colormap_menu, &orrery::ColorMapMenu::colormap_triggered, this, [this](const orrery::ColorMap& map) {
    guarded(logger, QStringLiteral("Failed to apply the colour map"),
            [&] { _on_colormap_changed(QVariant::fromValue(map)); });
  });
  // The menu is restyled each time just before it opens, with the menu itself as context, so the
  // connection ends when the menu is destroyed.
  connect(colormap_menu, &QMenu::aboutToShow, colormap_menu,
          [colormap_menu] { _apply_dark_palette_stylesheet(colormap_menu); });

  colormap_bar_widget->add_item(colormap_bar);
  cmap_light_group->addWidget(colormap_bar_widget);

  color_button = new orrery::ColorButton;
  color_button->setFixedSize(22, 22);
  connect(color_button, &orrery::ColorButton::color_changed, this, [this](orrery::ColorButton* button) {
    guarded(logger, QStringLiteral("Failed to apply the colour"),
            [&] { _on_colormap_changed(QVariant::fromValue(button)); });
  });
  // The filter object is parented to this card and watches the button's own colour dialog.
  _color_dialog_theme_applier = new ShowEventThemeApplier(color_button->color_dialog(), this);
  color_button->color_dialog()->installEventFilter(_color_dialog_theme_applier);
  cmap_light_group->addWidget(color_button);

  label_colormap_button = new QToolButton;
  label_colormap_button->setText(QString::fromUtf8("\U0001F3A8"));
  label_colormap_button->setFixedSize(48, 22);
  label_colormap_button->setToolTip(
      QStringLiteral("Apply a discrete label colormap (0=black, 1=red, 2=blue, ...) or edit a custom one"));
  label_colormap_button->setPopupMode(QToolButton::InstantPopup);

  auto* label_menu = new QMenu(label_colormap_button);
  // One action per preset size; each captures its count by value, so "8 labels" always applies
  // default_label_colors(8).
  for (const int count : {2, 4, 8, 16}) {
    QAction* action = label_menu->addAction(QString::number(count) + QStringLiteral(" labels"));
    connect(action, &QAction::triggered, this, [this, count] {
      guarded(logger, QStringLiteral("Failed to apply the label colormap"),
              [&] { _apply_default_label_colormap(count); });
    });
  }
  label_menu->addSeparator();
  QAction* custom = label_menu->addAction(QString::fromUtf8("Custom\u2026"));
  connect(custom, &QAction::triggered, this, [this] {
    guarded(logger, QStringLiteral("Failed to edit the label colormap"), [&] { _open_label_colormap_dialog(); });
  });
  connect(label_menu, &QMenu::aboutToShow, label_menu, [label_menu] { _apply_dark_palette_stylesheet(label_menu); });
  label_colormap_button->setMenu(label_menu);
  cmap_light_group->addWidget(label_colormap_button);

  return cmap_light_group;
}

// Reads the colours from whichever source fired. After a map pick it copies the RGB of each stop
// of the bar's current map. After a colour pick it sends two rows, black then the chosen colour,
// so pure red gives {0,0,0},{1,0,0}. Any other source returns without emitting.
void ScanCard::_on_colormap_changed(const QVariant& source) {
  std::vector<LabelColor> rows;
  if (source.metaType() == QMetaType::fromType<orrery::ColorMap>()) {
    // The bar has switched to the picked map already; its map is what the volume gets.
    for (const auto& stop : colormap_bar->colormap().stop_colors()) rows.push_back({stop[0], stop[1], stop[2]});
  } else if (qobject_cast<orrery::ColorButton*>(source.value<QObject*>()) != nullptr) {
    const QColor color = color_button->color();
    rows.push_back({0.0, 0.0, 0.0});
    rows.push_back({color.redF(), color.greenF(), color.blueF()});
  } else {
    return;
  }
  // Clearing the stored label colours means the next Custom… dialog opens on the default eight
  // rather than on a label map that was replaced.
  _label_colors.reset();
  emit colormap_changed(volume_index, ColormapChoice{QStringLiteral("continuous"), std::move(rows)});
}

void ScanCard::_apply_default_label_colormap(int num_labels) { _set_label_colormap(default_label_colors(num_labels)); }

void ScanCard::_open_label_colormap_dialog() {
  // Opens on the last applied label colours when there are any, otherwise on
  // default_label_colors(8).
  const std::vector<LabelColor> initial =
      _label_colors && !_label_colors->empty() ? *_label_colors : default_label_colors(8);
  LabelColormapDialog dialog(initial, this);
  _apply_dark_palette_stylesheet(&dialog);
  // Only an accepted dialog applies its colours; cancelling leaves both the bar and the volume
  // unchanged.
  if (dialogs().exec_dialog(dialog) == QDialog::Accepted) _set_label_colormap(dialog.label_colors());
}

// The colours are stored first and emitted last. A failure to rebuild the bar's discrete map is
// only logged at debug level, so the volume still gets the "label" choice even when the bar shows
// the previous map.
void ScanCard::_set_label_colormap(const std::vector<LabelColor>& label_colors) {
  _label_colors = label_colors;
  try {
    colormap_bar->set_colormap(build_discrete_colorbar_colormap(*_label_colors));
  } catch (const std::exception& failure) {
    qCDebug(logger).noquote() << "Failed to update color bar with label colormap:" << failure.what();
  }
  emit colormap_changed(volume_index, ColormapChoice{QStringLiteral("label"), *_label_colors});
}

}  // namespace kestrel
