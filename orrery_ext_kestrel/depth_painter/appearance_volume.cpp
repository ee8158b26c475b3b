// How volume mode looks: the threshold step, the lighting preset, the blend mode and the material
// of the property that the joint ray caster draws this volume with.

#include "depth_painter/depth_painter.h"
#include "depth_painter/lighting.h"

namespace kestrel {

void DepthPainter::apply_volume_thresholds(double low, double high) {
  const ThresholdKey key{low, high, render_state.opacity};
  if (_last_threshold == key) return;
  // Filled before the key is kept, so a refused value is never remembered as applied.
  fill_threshold_step(_volume_opacity, low, high, render_state.opacity);
  _last_threshold = key;
  _volume_opacity->Modified();
  _hand_volume_opacity_to_vtk();
  _volume_property->Modified();
  if (_mv) _mv->touch();
}

void DepthPainter::apply_volume_lighting(const LightModeArg& mode) {
  apply_light_preset(_volume_property, light_preset(mode.resolve()));
}

void DepthPainter::apply_volume_blend_mode(const BlendModeArg& mode) {
  BlendMode member;
  try {
    member = mode.resolve();
  } catch (const std::exception&) {
    qCDebug(logger).noquote()
        << QStringLiteral("apply_volume_blend_mode: invalid mode '%1'").arg(QString::fromStdString(mode.text()));
    return;
  }
  if (member != BlendMode::COMPOSITE)
    qCDebug(logger).noquote() << QStringLiteral("Volume blend mode '%1' ignored: vtkMultiVolume is composite-only")
                                     .arg(QString::fromUtf8(to_value(member).data(),
                                                            static_cast<qsizetype>(to_value(member).size())));
  if (_mv) _mv->touch();
}

void DepthPainter::apply_volume_appearance(const RenderAppearance& appearance_values) {
  apply_material(_volume_property, appearance_values);
  _volume_property->Modified();
}

}  // namespace kestrel
