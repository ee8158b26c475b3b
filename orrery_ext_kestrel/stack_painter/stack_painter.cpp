// Ports, entries and scene membership of the joint ray caster.
#include "stack_painter/stack_painter.h"

#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkImageData.h>
#include <vtkMultiVolume.h>
#include <vtkOpenGLShaderProperty.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <algorithm>
#include <atomic>

#include "kestrel_support/logging.h"
#include "stack_painter/multi_volume_prop.h"

KESTREL_LOGGING_CATEGORY(lc_stack_painter, "stack_painter")

namespace kestrel {

// A new entry gets its own vtkVolume carrying the given property, starts active and takes its
// bounds from the image.
StackPainter::Entry::Entry(Key key_, vtkImageData* image_, vtkVolumeProperty* vol_property)
    : key(key_), real_property(vol_property), volume(vtkSmartPointer<vtkVolume>::New()) {
  volume->SetProperty(vol_property);
  take_image(image_);
}

void StackPainter::Entry::take_image(vtkImageData* new_image) {
  image = new_image;
  if (new_image) {
    // GetBounds gives xmin, xmax, ymin, ymax, zmin, zmax. A null image leaves the unit cube in
    // their place.
    const double* b = new_image->GetBounds();
    std::copy(b, b + 6, bounds.begin());
  } else {
    bounds = {0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
  }
  sample_bounds = _sample_bounds(new_image);
}

// Composite blending with jittered ray starts. The shader property is the multi-volume's own,
// downcast to the OpenGL type.
StackPainter::StackPainter(vtkRenderer* renderer)
    : renderer_(renderer), multi_volume_(vtkSmartPointer<StackMultiVolume>::New()) {
  mapper_->SetBlendModeToComposite();
  mapper_->SetUseJittering(true);
  multi_volume_->SetMapper(mapper_);
  shader_property_ = vtkOpenGLShaderProperty::SafeDownCast(multi_volume_->GetShaderProperty());
  // Opacity is zero at both ends, so a volume holding the null property shows no samples between 0
  // and 255.
  null_opacity_->AddPoint(0.0, 0.0);
  null_opacity_->AddPoint(255.0, 0.0);
  _null_property->SetScalarOpacity(null_opacity_);
}

StackPainter::~StackPainter() {
  // The renderer is a weak pointer, so removal is skipped if it is already gone.
  if (_in_scene && renderer_) renderer_->RemoveViewProp(multi_volume_);
}

StackPainter::Key StackPainter::new_key() {
  // Starting at 1, the counter never hands out 0. The atomic increment gives distinct keys across
  // threads.
  static std::atomic<Key> next{1};
  return next.fetch_add(1);
}

vtkRenderer* StackPainter::renderer() const { return renderer_; }

int StackPainter::port_limit() const { return mapper_->GetNumberOfInputPorts(); }

std::optional<std::size_t> StackPainter::_index_of(Key key) const {
  // Keys are not checked for uniqueness on add, so with duplicates the first entry in list order
  // wins.
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    if (_entries[i]->key == key) return i;
  }
  return std::nullopt;
}

StackPainter::Entry* StackPainter::_entry(Key key) const {
  const auto index = _index_of(key);
  return index ? _entries[*index].get() : nullptr;
}

bool StackPainter::is_idle() const { return multi_volume_->is_idle(); }

bool StackPainter::has_volume(Key key) const { return _index_of(key).has_value(); }

std::optional<int> StackPainter::port_of(Key key) const {
  const auto index = _index_of(key);
  // A list index is also the port number, because ports are bound in list order. Example: with 4
  // ports and 6 entries, index 5 gives nullopt.
  if (!index || static_cast<int>(*index) >= _port_count) return std::nullopt;
  return static_cast<int>(*index);
}

bool StackPainter::is_drawn(Key key) const { return port_of(key).has_value(); }

vtkVolume* StackPainter::add_volume(Key key, vtkImageData* image, vtkVolumeProperty* vol_property) {
  _entries.push_back(std::make_unique<Entry>(key, image, vol_property));
  // The volume pointer stays valid across later reorders, because entries move as unique_ptrs and
  // each entry holds its volume.
  vtkVolume* volume = _entries.back()->volume;
  _rebuild_ports();
  _ensure_in_scene();
  // Adding an entry can change the ported set, so clipping is rebuilt with force.
  _refresh_clipping(true);
  return volume;
}

void StackPainter::remove_volume(Key key) {
  const auto index = _index_of(key);
  if (!index) return;
  // Erasing shifts later entries down one port. The rebuild rebinds them, and an entry that had no
  // port may gain one.
  _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(*index));
  _rebuild_ports();
  _ensure_in_scene();
  _refresh_clipping(true);
}

void StackPainter::set_order(const std::vector<Key>& keys_in_order) {
  std::vector<Entry*> order;
  order.reserve(_entries.size());
  // Unknown keys and repeated keys are skipped, and entries the caller left out follow in their
  // current order. Example: entries A,B,C with keys C,X,C give C,A,B.
  const auto taken = [&order](const Entry* entry) {
    return std::find(order.begin(), order.end(), entry) != order.end();
  };
  for (const Key key : keys_in_order) {
    Entry* entry = _entry(key);
    if (entry && !taken(entry)) order.push_back(entry);
  }
  for (const auto& entry : _entries) {
    if (!taken(entry.get())) order.push_back(entry.get());
  }
  bool same = true;
  // order holds each entry exactly once, so it matches _entries in size.
  for (std::size_t i = 0; i < order.size(); ++i) same = same && order[i] == _entries[i].get();
  if (same) return;

  std::vector<std::unique_ptr<Entry>> reordered;
  reordered.reserve(_entries.size());
  for (Entry* entry : order) {
    auto it =
        std::find_if(_entries.begin(), _entries.end(), [entry](const auto& owned) { return owned.get() == entry; });
    reordered.push_back(std::move(*it));
  }
  // The entry count is unchanged, so scene membership needs no update here.
  _entries = std::move(reordered);
  _rebuild_ports();
  _refresh_clipping(true);
}

void StackPainter::set_image(Key key, vtkImageData* image) {
  const auto index = _index_of(key);
  if (!index) return;
  Entry& entry = *_entries[*index];
  entry.take_image(image);
  const int port = static_cast<int>(*index);
  // An entry without a port keeps the image but binds nothing. The step and the clipping still
  // refresh, because the texture-plane conversion depends on the sample bounds.
  if (port < _port_count) mapper_->SetInputDataObject(port, image);
  mapper_->Modified();
  _refresh_sample_step();
  _refresh_clipping(true);
}

void StackPainter::set_property(Key key, vtkVolumeProperty* vol_property) {
  Entry* entry = _entry(key);
  if (!entry) return;
  // An inactive entry keeps the null property on its volume until set_active(true) puts this
  // property back.
  entry->real_property = vol_property;
  if (entry->active) entry->volume->SetProperty(vol_property);
  _sync_null_property();
}

void StackPainter::set_active(Key key, bool active) {
  Entry* entry = _entry(key);
  if (!entry) return;
  entry->active = active;
  // Switching off swaps in the transparent null property instead of unbinding the port, so ports
  // and shader structure stay unchanged.
  entry->volume->SetProperty(active ? entry->real_property.Get() : _null_property.Get());
  _sync_idle();
  touch();
}

void StackPainter::set_clip(Key key, const std::vector<WorldPlane>& keep_planes,
                            const std::optional<Bounds6>& exclude_box) {
  Entry* entry = _entry(key);
  if (!entry) return;
  entry->clip.keep_planes = keep_planes;
  entry->clip.exclude_box = exclude_box;
  // Only the clip record changes here, so force is false.
  _refresh_clipping(false);
}

void StackPainter::touch() {
  _sync_null_property();
  multi_volume_->Modified();
}

void StackPainter::_disconnect_port(int port) {
  while (mapper_->GetNumberOfInputConnections(port) > 0) mapper_->RemoveInputConnection(port, 0);
}

void StackPainter::_rebuild_ports() {
  // The mapper has a fixed number of input ports: entries beyond it stay registered without one,
  // rather than being bound to a port that does not exist.
  const int limit = port_limit();
  // Example: a limit of 4 with 6 entries gives 4 ported entries, and old counts above 4 drop back.
  const int new_count = std::min(static_cast<int>(_entries.size()), limit);
  const int old_count = _port_count;
  // Ports freed when the ported count shrinks are cleared. Example: going from 4 to 3 ported
  // entries clears port 3.
  for (int port = new_count; port < old_count; ++port) {
    _disconnect_port(port);
    multi_volume_->RemoveVolume(port);
  }
  // Every ported entry is rebound, because a removal or reorder changes which entry sits on each
  // port. The warning flag is reset so losing the port later warns again.
  for (int i = 0; i < new_count; ++i) {
    Entry& entry = *_entries[static_cast<std::size_t>(i)];
    mapper_->SetInputDataObject(i, entry.image);
    multi_volume_->SetVolume(entry.volume, i);
    entry.warned_without_port = false;
  }
  for (std::size_t i = static_cast<std::size_t>(new_count); i < _entries.size(); ++i) {
    Entry& entry = *_entries[i];
    // Each entry warns once per loss of its port, not on every rebuild.
    if (entry.warned_without_port) continue;
    entry.warned_without_port = true;
    qCWarning(lc_stack_painter).noquote()
        << QStringLiteral("Volume not drawn in volume mode: the joint ray caster has only %1 ports").arg(limit);
  }
  // _port_count is updated before the step, property and idle syncs, because they read it.
  _port_count = new_count;
  mapper_->Modified();
  _refresh_sample_step();
  _sync_null_property();
  _sync_idle();
}

void StackPainter::_sync_idle() {
  // Only ported entries count. With no entries the prop is marked idle.
  bool any_drawn = false;
  for (int port = 0; port < _port_count; ++port)
    any_drawn = any_drawn || _entries[static_cast<std::size_t>(port)]->active;
  multi_volume_->set_idle(!any_drawn);
}

void StackPainter::_ensure_in_scene() {
  if (!_entries.empty() && !_in_scene) {
    // _in_scene flips even without a renderer, so adding and removing stay balanced with the
    // destructor.
    if (renderer_) renderer_->AddViewProp(multi_volume_);
    _in_scene = true;
  } else if (_entries.empty() && _in_scene) {
    if (renderer_) renderer_->RemoveViewProp(multi_volume_);
    _in_scene = false;
  }
}

void StackPainter::_sync_null_property() {
  // The mapper takes its lighting and component settings from the property on port 0. When that
  // volume is switched off the null property stands there, so it carries the same settings and the
  // other volumes keep their look.
  if (_entries.empty()) return;
  vtkVolumeProperty* source = _entries.front()->real_property;
  // Nothing is copied when port 0's property is null or is the null property itself.
  if (!source || source == _null_property.Get()) return;
  vtkVolumeProperty* target = _null_property;
  target->SetIndependentComponents(source->GetIndependentComponents());
  target->SetShade(source->GetShade());
  target->SetAmbient(source->GetAmbient());
  target->SetDiffuse(source->GetDiffuse());
  target->SetSpecular(source->GetSpecular());
  target->SetSpecularPower(source->GetSpecularPower());
}

}  // namespace kestrel
