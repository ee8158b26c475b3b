#pragma once
// The vocabulary a painter shares with its callers: render, blend and light modes, the lighting
// preset table, the per-volume state records and the mode families.

#include <QString>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace kestrel {

// Cropping-region flags for a volume mapper: every region but the central one, so cropping
// removes the inside of the box and keeps everything around it.
inline constexpr int INVERTED_SUBVOLUME = 0x07FFDFFF;
// Gaussian standard deviation, in voxels on each axis, applied before thresholding a binary mask.
inline constexpr double BINARY_SMOOTH_STDEV = 1.25;

// Threshold and opacity state of one volume, in display values.
struct RenderState {
  double lower = 0.0;
  double upper = 255.0;
  double opacity = 1.0;
  double iso = 128.0;
  bool operator==(const RenderState&) const = default;
};

// Material state of one volume.
struct RenderAppearance {
  double ambient = 0.2;
  double diffuse = 0.7;
  double specular = 0.3;
  double specular_power = 30.0;
  bool backface_culling = false;
  bool edge_visibility = false;
  bool scalar_visibility = false;
  bool operator==(const RenderAppearance&) const = default;
};

enum class LightMode {
  FLAT,
  PHONG,
  CT_BONE,
  CT_SOFT_TISSUE,
  CT_LUNG,
  CT_ABDOMEN,
  MR_T1,
  MR_T2,
  ANGIOGRAPHY,
  ULTRASOUND,
  PET,
  SCATTERING,
  RETINA,
  BONE,
  VESSEL,
};

// One lighting preset row.
struct LightPreset {
  LightMode mode;
  double ambient;
  double diffuse;
  double specular;
  int specular_power;
  double opacity_unit_distance;  // scalar-opacity unit distance of the ray-cast properties
};

// One row per light mode, in the enumeration's order.
inline constexpr std::array<LightPreset, 15> LIGHT_PRESETS{{
    {LightMode::FLAT, 1.0, 0.0, 0.0, 1, 0.5},
    {LightMode::PHONG, 0.2, 0.7, 0.3, 16, 0.5},
    {LightMode::CT_BONE, 0.2, 0.7, 0.3, 30, 0.5},
    {LightMode::CT_SOFT_TISSUE, 0.3, 0.65, 0.05, 10, 0.5},
    {LightMode::CT_LUNG, 0.15, 0.8, 0.05, 6, 0.5},
    {LightMode::CT_ABDOMEN, 0.25, 0.65, 0.1, 16, 0.5},
    {LightMode::MR_T1, 0.3, 0.6, 0.1, 12, 0.5},
    {LightMode::MR_T2, 0.25, 0.7, 0.05, 8, 0.5},
    {LightMode::ANGIOGRAPHY, 0.15, 0.85, 0.0, 1, 0.5},
    {LightMode::ULTRASOUND, 0.4, 0.55, 0.05, 4, 0.5},
    {LightMode::PET, 0.2, 0.75, 0.05, 6, 0.5},
    {LightMode::SCATTERING, 0.1, 0.9, 0.0, 1, 0.5},
    {LightMode::RETINA, 0.5, 0.45, 0.05, 6, 0.2},
    {LightMode::BONE, 0.3, 0.6, 0.1, 20, 0.7},
    {LightMode::VESSEL, 0.2, 0.7, 0.1, 12, 0.4},
}};

// The preset row of `mode`; the PHONG row for a value outside the table.
const LightPreset& light_preset(LightMode mode) noexcept;

enum class BlendMode { COMPOSITE, MIP, MINIP, AVERAGE, ADDITIVE, OPAQUE, ALPHA };

enum class RenderMode { VOLUME, SURFACE, OPAQUE_SURFACE, OPAQUE_MESH, MESH, BINARY, SLICE };

inline constexpr std::array<LightMode, 15> ALL_LIGHT_MODES{
    LightMode::FLAT,       LightMode::PHONG,      LightMode::CT_BONE, LightMode::CT_SOFT_TISSUE, LightMode::CT_LUNG,
    LightMode::CT_ABDOMEN, LightMode::MR_T1,      LightMode::MR_T2,   LightMode::ANGIOGRAPHY,    LightMode::ULTRASOUND,
    LightMode::PET,        LightMode::SCATTERING, LightMode::RETINA,  LightMode::BONE,           LightMode::VESSEL};
inline constexpr std::array<BlendMode, 7> ALL_BLEND_MODES{BlendMode::COMPOSITE, BlendMode::MIP,      BlendMode::MINIP,
                                                          BlendMode::AVERAGE,   BlendMode::ADDITIVE, BlendMode::OPAQUE,
                                                          BlendMode::ALPHA};
inline constexpr std::array<RenderMode, 7> ALL_RENDER_MODES{
    RenderMode::VOLUME, RenderMode::SURFACE, RenderMode::OPAQUE_SURFACE, RenderMode::OPAQUE_MESH,
    RenderMode::MESH,   RenderMode::BINARY,  RenderMode::SLICE};

// The value texts ("volume", "composite", "ct_bone", ...).
std::string_view to_value(RenderMode mode) noexcept;
std::string_view to_value(BlendMode mode) noexcept;
std::string_view to_value(LightMode mode) noexcept;

// Value lookup: a member comes back unchanged; a text must be exactly a member's value, else
// std::invalid_argument "'<text>' is not a valid RenderMode" (BlendMode, LightMode).
template <class E>
E from_value(std::string_view text);
template <>
RenderMode from_value<RenderMode>(std::string_view text);
template <>
BlendMode from_value<BlendMode>(std::string_view text);
template <>
LightMode from_value<LightMode>(std::string_view text);
template <class E>
constexpr E from_value(E member) noexcept {
  return member;
}

// A mode argument as callers give it: the member or its value text. Converted where the
// operation says, so an invalid text fails at that point and not at the call.
template <class E>
class ModeArg {
 public:
  ModeArg(E member) : value_(member) {}                                 // NOLINT
  ModeArg(std::string_view text) : value_(std::string(text)) {}         // NOLINT
  ModeArg(const char* text) : value_(std::string(text ? text : "")) {}  // NOLINT
  ModeArg(const std::string& text) : value_(text) {}                    // NOLINT
  ModeArg(const QString& text) : value_(text.toStdString()) {}          // NOLINT

  // The member; throws std::invalid_argument for a text that is no value.
  E resolve() const {
    if (const E* member = std::get_if<E>(&value_)) return *member;
    return from_value<E>(std::get<std::string>(value_));
  }
  bool is_text() const { return std::holds_alternative<std::string>(value_); }
  // The argument as a text, for messages: the value text of a member.
  std::string text() const {
    if (const E* member = std::get_if<E>(&value_)) return std::string(to_value(*member));
    return std::get<std::string>(value_);
  }

 private:
  std::variant<E, std::string> value_;
};

using RenderModeArg = ModeArg<RenderMode>;
using BlendModeArg = ModeArg<BlendMode>;
using LightModeArg = ModeArg<LightMode>;

// Mode families.
constexpr bool is_surface_family(RenderMode mode) noexcept {
  return mode == RenderMode::SURFACE || mode == RenderMode::OPAQUE_SURFACE || mode == RenderMode::OPAQUE_MESH ||
         mode == RenderMode::MESH;
}
constexpr bool is_sheen_mode(RenderMode mode) noexcept {
  return mode == RenderMode::OPAQUE_SURFACE || mode == RenderMode::OPAQUE_MESH;
}
constexpr bool is_wireframe_mode(RenderMode mode) noexcept {
  return mode == RenderMode::MESH || mode == RenderMode::OPAQUE_MESH;
}
constexpr bool is_3d_prop_mode(RenderMode mode) noexcept { return mode != RenderMode::SLICE; }

}  // namespace kestrel
