// How binary mode looks: the mask threshold and opacity, the lighting preset, the blend mode and
// the material of the mask volume.

#include "depth_painter/depth_painter.h"
#include "depth_painter/lighting.h"

namespace kestrel {

void DepthPainter::apply_binary_thresholds(double low, double high) {
  const ThresholdKey key{low, high, render_state.opacity};
  if (_last_binary_opacity_key == key) return;
  // A NaN threshold would reach the filter's conversion to the image's 8-bit type; refuse it
  // before the key is kept, so a refused value is never remembered as applied.
  require_finite(low, "The low threshold");
  require_finite(high, "The high threshold");
  const double opacity = require_finite(render_state.opacity, "The opacity");
  _last_binary_opacity_key = key;

  // The mask chain runs when the mask is drawn; run here, it would smooth the whole image for
  // every new painter, display image and render step, whatever the mode.
  if (_binary_threshold_filter) {
    _binary_threshold_filter->ThresholdByLower(low);
    _binary_threshold_filter->SetInValue(0);
    _binary_threshold_filter->SetOutValue(255);
    _binary_threshold_filter->Modified();
  }
  fill_binary_opacity(_binary_opacity, opacity);
  _binary_opacity->Modified();
  _binary_property->Modified();
}

void DepthPainter::apply_binary_lighting(const LightModeArg& mode) {
  apply_light_preset(_binary_property, light_preset(mode.resolve()));
}

void DepthPainter::apply_binary_blend_mode(const BlendModeArg& mode) {
  std::optional<BlendMode> member;
  try {
    member = mode.resolve();
  } catch (const std::exception&) {
    qCDebug(logger).noquote()
        << QStringLiteral("apply_binary_blend_mode: invalid mode '%1'").arg(QString::fromStdString(mode.text()));
  }
  if (member) {
    switch (*member) {
      case BlendMode::COMPOSITE:
        _binary_mapper->SetBlendModeToComposite();
        break;
      case BlendMode::MIP:
        _binary_mapper->SetBlendModeToMaximumIntensity();
        break;
      case BlendMode::MINIP:
        _binary_mapper->SetBlendModeToMinimumIntensity();
        break;
      case BlendMode::AVERAGE:
        _binary_mapper->SetBlendModeToAverageIntensity();
        break;
      case BlendMode::ADDITIVE:
        _binary_mapper->SetBlendModeToAdditive();
        break;
      case BlendMode::OPAQUE:
      case BlendMode::ALPHA:
        break;  // a surface look; the mask keeps its blending
    }
  }
  _binary_mapper->Modified();
}

void DepthPainter::apply_binary_appearance(const RenderAppearance& appearance_values) {
  apply_material(_binary_property, appearance_values);
  _binary_property->ShadeOn();
  _binary_property->Modified();
}

}  // namespace kestrel
