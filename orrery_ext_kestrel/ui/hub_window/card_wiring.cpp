// The 28 card signals and the window slots they reach, in the order a card is wired.
#include "kestrel_support/guard.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {

// Every signal reaches its slot through route, with this window as the connection's context, so Qt
// drops the connections when the window is destroyed. The name given to route is the text a
// failure is logged under. It is always the slot's own name written as a literal, so a renamed
// slot needs its string changed too. Otherwise the log points at the old name.
void KestrelExtensionWidget::_connect_card_signals(ScanCard* card) {
  // A failing handler ends at the failing step and is logged under its own name; nothing leaves
  // the slot.
  const auto route = [this](const char* name, auto handler) {
    // The variadic lambda takes the signal's arguments as they come and hands them unchanged to
    // the member function. A slot whose parameters cannot accept a signal's arguments therefore
    // fails to compile at this call. The captured name is always a string literal, so the pointer
    // stays valid for as long as the connection lasts.
    return [this, name, handler](auto... args) {
      // The call runs inside guarded, which logs a failure under the slot's name and keeps it from
      // leaving the slot.
      guarded(logger, QString::fromLatin1(name), [&] { (this->*handler)(args...); });
    };
  };
  using W = KestrelExtensionWidget;
  connect(card, &ScanCard::remove_requested, this,
          route("_on_volume_remove_requested", &W::_on_volume_remove_requested));
  connect(card, &ScanCard::save_to_workspace_requested, this,
          route("_on_volume_save_to_workspace_requested", &W::_on_volume_save_to_workspace_requested));
  connect(card, &ScanCard::visibility_changed, this,
          route("_on_volume_visibility_changed", &W::_on_volume_visibility_changed));
  // Opacity only schedules a state update that the coalescing timer applies later. Threshold,
  // wired next, goes to the painter at once.
  connect(card, &ScanCard::opacity_changed, this, route("_on_volume_opacity_changed", &W::_on_volume_opacity_changed));
  connect(card, &ScanCard::threshold_changed, this,
          route("_on_volume_threshold_changed", &W::_on_volume_threshold_changed));
  // The display-range, auto-adjust and reset slots change the scan record first, then the card's
  // ranges, then the painter's image.
  connect(card, &ScanCard::display_range_changed, this,
          route("_on_volume_display_range_changed", &W::_on_volume_display_range_changed));
  connect(card, &ScanCard::auto_adjust_requested, this,
          route("_on_volume_auto_adjust_requested", &W::_on_volume_auto_adjust_requested));
  connect(card, &ScanCard::display_range_reset_requested, this,
          route("_on_volume_display_range_reset_requested", &W::_on_volume_display_range_reset_requested));
  connect(card, &ScanCard::colormap_changed, this,
          route("_on_volume_colormap_changed", &W::_on_volume_colormap_changed));
  connect(card, &ScanCard::blend_mode_changed, this,
          route("_on_volume_blend_mode_changed", &W::_on_volume_blend_mode_changed));
  connect(card, &ScanCard::render_mode_changed, this,
          route("_on_volume_render_mode_changed", &W::_on_volume_render_mode_changed));
  connect(card, &ScanCard::step_changed, this, route("_on_volume_step_changed", &W::_on_volume_step_changed));
  connect(card, &ScanCard::light_mode_changed, this, route("_on_light_mode_changed", &W::_on_light_mode_changed));
  connect(card, &ScanCard::ambient_changed, this, route("_on_ambient_changed", &W::_on_ambient_changed));
  connect(card, &ScanCard::diffuse_changed, this, route("_on_diffuse_changed", &W::_on_diffuse_changed));
  connect(card, &ScanCard::specular_changed, this, route("_on_specular_changed", &W::_on_specular_changed));
  connect(card, &ScanCard::specular_power_changed, this,
          route("_on_specular_power_changed", &W::_on_specular_power_changed));
  connect(card, &ScanCard::backface_culling_changed, this,
          route("_on_backface_culling_changed", &W::_on_backface_culling_changed));
  connect(card, &ScanCard::edge_visibility_changed, this,
          route("_on_edge_visibility_changed", &W::_on_edge_visibility_changed));
  connect(card, &ScanCard::scalar_visibility_changed, this,
          route("_on_scalar_visibility_changed", &W::_on_scalar_visibility_changed));
  // The clipping slots also guard their own painter call through route_clipping. A failure there
  // is logged under the clipping label and never reaches this route's guard.
  connect(card, &ScanCard::clipping_plane_changed, this,
          route("_on_clipping_plane_changed", &W::_on_clipping_plane_changed));
  connect(card, &ScanCard::axis_clipping_changed, this,
          route("_on_axis_clipping_changed", &W::_on_axis_clipping_changed));
  connect(card, &ScanCard::clipping_plane_visibility_changed, this,
          route("_on_clipping_plane_visibility_changed", &W::_on_clipping_plane_visibility_changed));
  connect(card, &ScanCard::clip_reset_requested, this, route("_on_clip_reset_requested", &W::_on_clip_reset_requested));
  connect(card, &ScanCard::axis_clip_reset_requested, this,
          route("_on_axis_clip_reset_requested", &W::_on_axis_clip_reset_requested));
  connect(card, &ScanCard::free_box_clipping_changed, this,
          route("_on_free_box_clipping_changed", &W::_on_free_box_clipping_changed));
  connect(card, &ScanCard::free_box_clip_reset_requested, this,
          route("_on_free_box_clip_reset_requested", &W::_on_free_box_clip_reset_requested));
  // The axis-transform slot catches a failed transform itself and shows a dialog. Only a failure
  // while redrawing the painter reaches this route's log.
  connect(card, &ScanCard::axis_transform_requested, this,
          route("_on_volume_axis_transform_requested", &W::_on_volume_axis_transform_requested));
}

}  // namespace kestrel
