#pragma once
// The joint ray caster: every volume in volume mode is sampled by one GPU ray-cast mapper over one
// multi-volume prop, one mapper input port per registered volume in list order, each volume clipped
// on its own by keep planes and an exclude box.

#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkImageData.h>
#include <vtkMultiVolume.h>
#include <vtkNew.h>
#include <vtkOpenGLShaderProperty.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>
#include <vtkWeakPointer.h>

#include <QLoggingCategory>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stack_painter/clip_types.h"
#include "stack_painter/multi_volume_prop.h"
#include "stack_painter/ray_cast_mapper.h"

Q_DECLARE_LOGGING_CATEGORY(lc_stack_painter)

namespace kestrel {

class StackPainter {
 public:
  // A caller's handle for one registered volume; equal keys address the same entry.
  using Key = std::uint64_t;

  // Keep planes per port that reach the shader (and, since the one-volume shader holds no more,
  // the mapper's own clipping planes).
  static constexpr int MAX_KEEP_PLANES = 8;
  // Cropping flags: all 27 regions but the central one, so cropping removes the inside of the box.
  static constexpr int INVERTED_SUBVOLUME = 0x7FFDFFF;

  // The clip record of one volume, in world coordinates.
  struct PortClip {
    std::vector<WorldPlane> keep_planes;
    std::optional<Bounds6> exclude_box;

    bool is_empty() const { return keep_planes.empty() && !exclude_box; }
    // (number of keep planes, 6 with an exclude box else 0).
    std::pair<int, int> structure_key() const { return {static_cast<int>(keep_planes.size()), exclude_box ? 6 : 0}; }
  };

  // What the last full clip rebuild was built for: the number of ported entries and their keys.
  struct ClipStructure {
    int count = 0;
    std::vector<std::pair<int, int>> keys;
    bool operator==(const ClipStructure&) const = default;
  };

  // How clip refreshes were served; lets callers and tests see what a change cost.
  struct RefreshStats {
    int requests = 0;
    int full_rebuilds = 0;
    int uniform_updates = 0;
    std::optional<bool> last_forced;
  };

  explicit StackPainter(vtkRenderer* renderer);
  ~StackPainter();
  StackPainter(const StackPainter&) = delete;
  StackPainter& operator=(const StackPainter&) = delete;

  // A key that equals no other key made in this process.
  static Key new_key();

  // Registers a volume at the end of the list and returns the vtkVolume that stands for it.
  vtkVolume* add_volume(Key key, vtkImageData* image, vtkVolumeProperty* vol_property);
  void remove_volume(Key key);
  void set_order(const std::vector<Key>& keys_in_order);
  bool has_volume(Key key) const;
  // Whether the volume holds a port, and so is sampled by the ray caster. The mapper has a fixed
  // number of ports; entries beyond it stay registered but are not drawn until an earlier one leaves.
  bool is_drawn(Key key) const;
  void set_image(Key key, vtkImageData* image);
  void set_property(Key key, vtkVolumeProperty* vol_property);
  void set_active(Key key, bool active);
  void set_clip(Key key, const std::vector<WorldPlane>& keep_planes, const std::optional<Bounds6>& exclude_box);
  // Marks the prop modified so the next render takes up changes inside properties and transfer functions.
  void touch();

  vtkRenderer* renderer() const;
  vtkGPUVolumeRayCastMapper* mapper() const { return mapper_; }
  vtkMultiVolume* multi_volume() const { return multi_volume_; }
  vtkOpenGLShaderProperty* shader_property() const { return shader_property_; }
  vtkVolumeProperty* null_property() const { return _null_property; }

  int port_limit() const;
  int port_count() const { return _port_count; }
  bool in_scene() const { return _in_scene; }
  // No drawn volume is switched on: the prop stays in the scene but casts no rays.
  bool is_idle() const;
  std::optional<int> port_of(Key key) const;
  const std::optional<ClipStructure>& last_structure() const { return _last_structure; }
  const RefreshStats& refresh_stats() const { return refresh_stats_; }

  // World plane to a texture plane of a port whose texture coordinates run from 0 at the
  // bounds' minimum to 1 at their maximum on each axis.
  static TexPlane _world_plane_to_tex(const Vec3& origin, const Vec3& normal, const Bounds6& bounds);
  // The six face planes of an exclude box (normals into the box) against `bounds`.
  static std::vector<TexPlane> _box_planes_tex(const Bounds6& box, const Bounds6& bounds);
  // The span that a port's texture coordinates 0 to 1 cover: point samples sit at texel centres,
  // so half a voxel beyond the image bounds on each side.
  static Bounds6 _sample_bounds(vtkImageData* image);
  // The clip block inserted after port i's opacity line.
  static std::string _clip_snippet(int i);
  static std::string _opacity_anchor(int i);
  // The mapper's per-sample texture position line for port i, and the places in its shader
  // template where the joint sampling code goes (joint_sampling.cpp).
  static std::string _texture_position_line(int port);
  static const char* const RAY_FUNCTION_ANCHOR;
  static const char* const RAY_INIT_ANCHOR;

 private:
  struct Entry {
    Entry(Key key, vtkImageData* image, vtkVolumeProperty* vol_property);
    void take_image(vtkImageData* new_image);

    Key key;
    vtkSmartPointer<vtkImageData> image;
    vtkSmartPointer<vtkVolumeProperty> real_property;
    vtkSmartPointer<vtkVolume> volume;
    bool active = true;
    Bounds6 bounds{0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
    Bounds6 sample_bounds{0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
    PortClip clip;
    bool warned_without_port = false;
    bool warned_plane_limit = false;
  };

  std::optional<std::size_t> _index_of(Key key) const;
  Entry* _entry(Key key) const;
  void _disconnect_port(int port);
  void _rebuild_ports();
  void _ensure_in_scene();
  void _sync_null_property();
  void _sync_idle();

  // Clipping (clipping.cpp).
  void _refresh_clipping(bool force);
  void _apply_native(Entry& entry);
  void _apply_shader_structure();
  void _set_shader_uniform_values();
  void _clear_native_clipping();
  std::vector<TexPlane> _keep_planes_tex(const Entry& entry) const;
  std::vector<TexPlane> _exclude_planes_tex(const Entry& entry) const;
  static double _to_mapper_coordinate(double world, int axis, const Entry& entry);

  // Joint sampling (joint_sampling.cpp) and its step (sample_step.cpp).
  void _apply_ray_constants();
  // Hands the mapper the joint step for the volumes now on the ports.
  void _refresh_sample_step();

  vtkWeakPointer<vtkRenderer> renderer_;
  vtkNew<StackRayCastMapper> mapper_;
  vtkSmartPointer<StackMultiVolume> multi_volume_;
  vtkSmartPointer<vtkOpenGLShaderProperty> shader_property_;
  vtkNew<vtkVolumeProperty> _null_property;
  vtkNew<vtkPiecewiseFunction> null_opacity_;
  std::vector<std::unique_ptr<Entry>> _entries;
  int _port_count = 0;
  bool _in_scene = false;
  std::optional<ClipStructure> _last_structure;
  RefreshStats refresh_stats_;
};

}  // namespace kestrel
