// Per-volume clipping of the joint ray caster: the mapper's own clipping planes and cropping when
// one volume is drawn, a fragment-shader block with four uniforms per clipped port when several are.
#include <vtkDataArray.h>
#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkImageData.h>
#include <vtkMultiVolume.h>
#include <vtkNew.h>
#include <vtkOpenGLShaderProperty.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPointData.h>
#include <vtkUniforms.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "kestrel_support/logging.h"
#include "stack_painter/exclude_box.h"
#include "stack_painter/stack_painter.h"

namespace kestrel {
namespace {

constexpr int kKeepValues = 4 * StackPainter::MAX_KEEP_PLANES;  // 32
constexpr int kExcludeValues = 24;

std::string with_port(const char* name, int port) { return std::string(name) + std::to_string(port); }

// Narrowing a double beyond float range is undefined; such planes saturate instead.
float to_float(double value) {
  if (std::isnan(value)) return static_cast<float>(value);
  return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

template <std::size_t N>
std::array<float, N> pack(const std::vector<TexPlane>& planes) {
  std::array<float, N> values{};
  std::size_t k = 0;
  for (const TexPlane& plane : planes) {
    for (double value : plane) {
      if (k < N) values[k++] = to_float(value);
    }
  }
  return values;
}

}  // namespace

TexPlane StackPainter::_world_plane_to_tex(const Vec3& origin, const Vec3& normal, const Bounds6& bounds) {
  const double nx = normal[0] * (bounds[1] - bounds[0]);
  const double ny = normal[1] * (bounds[3] - bounds[2]);
  const double nz = normal[2] * (bounds[5] - bounds[4]);
  double d = normal[0] * (bounds[0] - origin[0]);
  d += normal[1] * (bounds[2] - origin[1]);
  d += normal[2] * (bounds[4] - origin[2]);
  return {nx, ny, nz, d};
}

std::vector<TexPlane> StackPainter::_box_planes_tex(const Bounds6& box, const Bounds6& bounds) {
  const double cx = 0.5 * (box[0] + box[1]);
  const double cy = 0.5 * (box[2] + box[3]);
  const double cz = 0.5 * (box[4] + box[5]);
  return {
      _world_plane_to_tex({box[0], cy, cz}, {1.0, 0.0, 0.0}, bounds),
      _world_plane_to_tex({box[1], cy, cz}, {-1.0, 0.0, 0.0}, bounds),
      _world_plane_to_tex({cx, box[2], cz}, {0.0, 1.0, 0.0}, bounds),
      _world_plane_to_tex({cx, box[3], cz}, {0.0, -1.0, 0.0}, bounds),
      _world_plane_to_tex({cx, cy, box[4]}, {0.0, 0.0, 1.0}, bounds),
      _world_plane_to_tex({cx, cy, box[5]}, {0.0, 0.0, -1.0}, bounds),
  };
}

Bounds6 StackPainter::_sample_bounds(vtkImageData* image) {
  if (!image) return {0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
  Bounds6 bounds;
  const double* b = image->GetBounds();
  std::copy(b, b + 6, bounds.begin());
  // Cell scalars already span the bounds; point scalars are sampled at texel centres, so texture
  // coordinates 0 and 1 lie half a voxel outside the first and last points.
  if (!image->GetPointData() || !image->GetPointData()->GetScalars()) return bounds;
  const double* spacing = image->GetSpacing();
  for (int axis = 0; axis < 3; ++axis) {
    const double half = 0.5 * std::abs(spacing[axis]);
    bounds[2 * axis] -= half;
    bounds[2 * axis + 1] += half;
  }
  return bounds;
}

std::string StackPainter::_opacity_anchor(int i) {
  return "g_srcColor.a = computeOpacity(scalar,in_opacityTransferFunc_" + std::to_string(i) + "[0]);";
}

std::string StackPainter::_clip_snippet(int i) {
  const std::string n = std::to_string(i);
  std::string text = "\n";
  text += "{\n";
  text += "  bool _vclip = false;\n";
  text += "  for (int _ck = 0; _ck < in_nClip" + n + "; ++_ck) {\n";
  text += "    vec3 _cn = vec3(in_clip" + n + "[_ck*4], in_clip" + n + "[_ck*4+1], in_clip" + n + "[_ck*4+2]);\n";
  text += "    if (dot(_cn, texPos) + in_clip" + n + "[_ck*4+3] < 0.0) { _vclip = true; }\n";
  text += "  }\n";
  text += "  if (in_nExcl" + n + " > 0) {\n";
  text += "    bool _inside = true;\n";
  text += "    for (int _ek = 0; _ek < in_nExcl" + n + "; ++_ek) {\n";
  text += "      vec3 _en = vec3(in_excl" + n + "[_ek*4], in_excl" + n + "[_ek*4+1], in_excl" + n + "[_ek*4+2]);\n";
  text += "      if (dot(_en, texPos) + in_excl" + n + "[_ek*4+3] < 0.0) { _inside = false; }\n";
  text += "    }\n";
  text += "    if (_inside) { _vclip = true; }\n";
  text += "  }\n";
  text += "  if (_vclip) { g_srcColor.a = 0.0; }\n";
  text += "}\n";
  return text;
}

std::vector<TexPlane> StackPainter::_keep_planes_tex(const Entry& entry) const {
  // Converted against the sampled span, not the image bounds, so the shader cuts where the
  // one-volume path and the clipping widgets do.
  std::vector<TexPlane> planes;
  planes.reserve(entry.clip.keep_planes.size());
  for (const WorldPlane& plane : entry.clip.keep_planes) {
    planes.push_back(_world_plane_to_tex(plane.origin, plane.normal, entry.sample_bounds));
  }
  return planes;
}

std::vector<TexPlane> StackPainter::_exclude_planes_tex(const Entry& entry) const {
  const auto box = usable_exclude_box(entry.clip.exclude_box);
  if (!box) return {};
  return _box_planes_tex(*box, entry.sample_bounds);
}

void StackPainter::_refresh_clipping(bool force) {
  ++refresh_stats_.requests;
  refresh_stats_.last_forced = force;

  // Only ported entries are sampled, so only they shape the clip structure.
  const int n = _port_count;
  ClipStructure structure{n, {}};
  for (int i = 0; i < n; ++i) structure.keys.push_back(_entries[static_cast<std::size_t>(i)]->clip.structure_key());

  if (!force && n >= 2 && _last_structure && *_last_structure == structure) {
    _set_shader_uniform_values();
    ++refresh_stats_.uniform_updates;
    touch();
    return;
  }

  // Clear only what is there: every change of the replacements or of the uniform list rebuilds the shader.
  if (shader_property_->GetNumberOfShaderReplacements() > 0) shader_property_->ClearAllFragmentShaderReplacements();
  vtkUniforms* uniforms = shader_property_->GetFragmentCustomUniforms();
  if (uniforms->GetNumberOfUniforms() > 0) uniforms->RemoveAllUniforms();
  if (n == 1) {
    _apply_native(*_entries.front());
  } else {
    _clear_native_clipping();
    if (n >= 2) {
      _apply_ray_constants();
      _apply_shader_structure();
      _set_shader_uniform_values();
    }
  }
  _last_structure = std::move(structure);
  ++refresh_stats_.full_rebuilds;
  touch();
}

void StackPainter::_clear_native_clipping() {
  vtkPlaneCollection* planes = mapper_->GetClippingPlanes();
  if (planes && planes->GetNumberOfItems() > 0) {
    mapper_->RemoveAllClippingPlanes();
    mapper_->Modified();
  }
  mapper_->SetCropping(false);
}

double StackPainter::_to_mapper_coordinate(double world, int axis, const Entry& entry) {
  // The single-volume shader samples point scalars at texel centres but places clipping planes and
  // cropping against the point bounds, which puts them up to half a voxel away from where they
  // were asked for. Handing it the world value mapped from the sampled span onto the point bounds
  // makes it cut exactly there, as the shader path does.
  const double low = entry.bounds[2 * axis], high = entry.bounds[2 * axis + 1];
  const double span_low = entry.sample_bounds[2 * axis], span_high = entry.sample_bounds[2 * axis + 1];
  if (!(high > low) || !(span_high > span_low)) return world;
  return low + (world - span_low) * ((high - low) / (span_high - span_low));
}

void StackPainter::_apply_native(Entry& entry) {
  const auto& keep = entry.clip.keep_planes;
  // The one-volume shader holds MAX_KEEP_PLANES planes and reads past its array from the next one on.
  const std::size_t passed = std::min(keep.size(), static_cast<std::size_t>(MAX_KEEP_PLANES));
  if (keep.size() > passed) {
    if (!entry.warned_plane_limit) {
      entry.warned_plane_limit = true;
      qCWarning(lc_stack_painter).noquote() << QStringLiteral("Only the first %1 of %2 keep planes clip the volume")
                                                   .arg(MAX_KEEP_PLANES)
                                                   .arg(keep.size());
    }
  } else {
    entry.warned_plane_limit = false;
  }

  // Moving planes reuses the mapper's plane objects: a changed plane count rebuilds the shader,
  // changed plane values do not.
  vtkPlaneCollection* current = mapper_->GetClippingPlanes();
  const int current_count = current ? current->GetNumberOfItems() : 0;
  if (current_count != static_cast<int>(passed)) {
    if (current_count > 0) mapper_->RemoveAllClippingPlanes();
    for (std::size_t k = 0; k < passed; ++k) {
      vtkNew<vtkPlane> plane;
      mapper_->AddClippingPlane(plane);
    }
    mapper_->Modified();
    current = mapper_->GetClippingPlanes();
  }
  for (std::size_t k = 0; k < passed; ++k) {
    double origin[3], normal[3];
    for (int axis = 0; axis < 3; ++axis) {
      origin[axis] = _to_mapper_coordinate(keep[k].origin[axis], axis, entry);
      // The plane's sides must stay the same under the per-axis scaling, so the normal takes its inverse.
      const double scale = _to_mapper_coordinate(1.0, axis, entry) - _to_mapper_coordinate(0.0, axis, entry);
      normal[axis] = scale != 0.0 ? keep[k].normal[axis] / scale : keep[k].normal[axis];
    }
    vtkPlane* plane = current->GetItem(static_cast<int>(k));
    plane->SetOrigin(origin);
    plane->SetNormal(normal);
  }

  if (const auto box = usable_exclude_box(entry.clip.exclude_box)) {
    double planes[6];
    for (int k = 0; k < 6; ++k) planes[k] = _to_mapper_coordinate((*box)[k], k / 2, entry);
    mapper_->SetCropping(true);
    mapper_->SetCroppingRegionPlanes(planes);
    mapper_->SetCroppingRegionFlags(INVERTED_SUBVOLUME);
  } else {
    mapper_->SetCropping(false);
  }
}

void StackPainter::_apply_shader_structure() {
  for (int i = 0; i < _port_count; ++i) {
    if (_entries[static_cast<std::size_t>(i)]->clip.is_empty()) continue;
    const std::string anchor = _opacity_anchor(i);
    shader_property_->AddFragmentShaderReplacement(anchor, false, anchor + _clip_snippet(i), false);
  }
}

void StackPainter::_set_shader_uniform_values() {
  vtkUniforms* uniforms = shader_property_->GetFragmentCustomUniforms();
  for (int i = 0; i < _port_count; ++i) {
    const Entry& entry = *_entries[static_cast<std::size_t>(i)];
    if (entry.clip.is_empty()) continue;
    std::vector<TexPlane> keep = _keep_planes_tex(entry);
    if (keep.size() > static_cast<std::size_t>(MAX_KEEP_PLANES)) keep.resize(MAX_KEEP_PLANES);
    const std::vector<TexPlane> excl = _exclude_planes_tex(entry);
    const auto keep_values = pack<kKeepValues>(keep);
    const auto excl_values = pack<kExcludeValues>(excl);
    uniforms->SetUniformi(with_port("in_nClip", i).c_str(), static_cast<int>(keep.size()));
    uniforms->SetUniform1fv(with_port("in_clip", i).c_str(), kKeepValues, keep_values.data());
    uniforms->SetUniformi(with_port("in_nExcl", i).c_str(), static_cast<int>(excl.size()));
    uniforms->SetUniform1fv(with_port("in_excl", i).c_str(), kExcludeValues, excl_values.data());
  }
}

}  // namespace kestrel
