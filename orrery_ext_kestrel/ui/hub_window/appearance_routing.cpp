// Colour map, blend mode, render mode, render step, lighting preset and material values: each
// goes to the volume's painter unchanged, then one render is asked for.
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/scan_card/colormap_choice.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {

// Every handler here looks up the painter by index and returns without effect when _painter_at
// gives none, then asks for one render after the change.
void KestrelExtensionWidget::_on_volume_colormap_changed(int volume_index, const ColormapChoice& choice) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  // The card's record carries its colours as rows; the painter's takes the same rows.
  DepthPainter::ColormapChoice painter_choice{.mode = choice.mode, .colors = std::nullopt};
  if (!choice.colors.empty()) {
    DepthPainter::ColorTable rows;
    rows.reserve(choice.colors.size());
    // Only components 0 to 2 of each colour are copied into a row.
    for (const LabelColor& colour : choice.colors) rows.push_back({colour[0], colour[1], colour[2]});
    painter_choice.colors = std::move(rows);
  }
  painter->update_colormap(painter_choice);
  // The refresh comes after the painter update so the render shows the new colour map.
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_volume_blend_mode_changed(int volume_index, const QString& mode) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_blend_mode(mode);
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_volume_render_mode_changed(int volume_index, const QString& mode) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_render_mode(mode);
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_volume_step_changed(int volume_index, int step) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_render_step(step);
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_light_mode_changed(int volume_index, const QString& mode) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_light_mode(mode);
  // The mode name is converted to std::string to look up its four preset values.
  const std::array<double, 4> preset = DepthPainter::get_light_preset(mode.toStdString());
  // Without a card the painter still switches mode and only the spinbox update is skipped.
  if (ScanCard* card = _card_at(volume_index))
    card->update_lighting_spinboxes(preset[0], preset[1], preset[2], preset[3]);
  _refresh_all_views();
}

// The material values go to the painter unchanged; the card is not updated, unlike in the
// light-mode handler.
void KestrelExtensionWidget::_on_ambient_changed(int volume_index, double value) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_ambient(value);
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_diffuse_changed(int volume_index, double value) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_diffuse(value);
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_specular_changed(int volume_index, double value) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_specular(value);
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_specular_power_changed(int volume_index, double value) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_specular_power(value);
  _refresh_all_views();
}

// The three toggles below follow the same pattern, each ending in its own full refresh.
void KestrelExtensionWidget::_on_backface_culling_changed(int volume_index, bool enabled) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_backface_culling(enabled);
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_edge_visibility_changed(int volume_index, bool enabled) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_edge_visibility(enabled);
  _refresh_all_views();
}

void KestrelExtensionWidget::_on_scalar_visibility_changed(int volume_index, bool enabled) {
  DepthPainter* painter = _painter_at(volume_index);
  if (!painter) return;
  painter->update_scalar_visibility(enabled);
  // One change gives one refresh, so a burst of changes renders once per change.
  _refresh_all_views();
}

}  // namespace kestrel
