#pragma once
// The lighting presets as the system's documentation lists them, written out independently of
// the painter's own table so a wrong row there shows up here.

#include <array>

namespace kestrel::test {

struct PresetRow {
  const char* value;
  double ambient;
  double diffuse;
  double specular;
  int specular_power;
  double unit_distance;
};

inline constexpr std::array<PresetRow, 15> PRESET_TABLE{{
    {"flat", 1.0, 0.0, 0.0, 1, 0.5},
    {"phong", 0.2, 0.7, 0.3, 16, 0.5},
    {"ct_bone", 0.2, 0.7, 0.3, 30, 0.5},
    {"ct_soft_tissue", 0.3, 0.65, 0.05, 10, 0.5},
    {"ct_lung", 0.15, 0.8, 0.05, 6, 0.5},
    {"ct_abdomen", 0.25, 0.65, 0.1, 16, 0.5},
    {"mr_t1", 0.3, 0.6, 0.1, 12, 0.5},
    {"mr_t2", 0.25, 0.7, 0.05, 8, 0.5},
    {"angiography", 0.15, 0.85, 0.0, 1, 0.5},
    {"ultrasound", 0.4, 0.55, 0.05, 4, 0.5},
    {"pet", 0.2, 0.75, 0.05, 6, 0.5},
    {"scattering", 0.1, 0.9, 0.0, 1, 0.5},
    {"retina", 0.5, 0.45, 0.05, 6, 0.2},
    {"bone", 0.3, 0.6, 0.1, 20, 0.7},
    {"vessel", 0.2, 0.7, 0.1, 12, 0.4},
}};

}  // namespace kestrel::test
