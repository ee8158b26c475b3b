// Switching render modes, visibility and disposal.
#include <gtest/gtest.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkWeakPointer.h>

#include <cmath>

#include "orrery/core/logging.h"
#include "painter_fixtures.h"

namespace kestrel {
namespace {

using test::cone_grid;
using test::PainterHarness;

// An event nothing else on an interactor listens to.
constexpr unsigned long kFreeBoxEvent = vtkCommand::UserEvent + 71;

// Visibility of the three 3D props; the defaulted == lets EXPECT_EQ compare whole rows.
struct Shown {
  bool volume, surface, binary;
  bool operator==(const Shown&) const = default;
};

// The volume's state is read through the harness because the volume is drawn by the caster. The
// surface and binary states come straight from actor visibility.
Shown shown(const PainterHarness& h) {
  return {h.volume_active(), static_cast<bool>(h.painter->_surface_actor->GetVisibility()),
          static_cast<bool>(h.painter->_binary_actor->GetVisibility())};
}

// Visibility is set before the modes are cycled, so every switch has to honour the stored flag. A
// hidden painter shows nothing in any mode. Slice mode shows none of the three props and is the
// only mode _is_3d_actor_mode rejects.
TEST(RenderModes, EachModeShowsOnlyItsOwnProp) {
  struct Row {
    RenderMode mode;
    Shown visible;
  };
  const Row rows[] = {
      {RenderMode::SURFACE, {false, true, false}}, {RenderMode::OPAQUE_SURFACE, {false, true, false}},
      {RenderMode::MESH, {false, true, false}},    {RenderMode::OPAQUE_MESH, {false, true, false}},
      {RenderMode::BINARY, {false, false, true}},  {RenderMode::SLICE, {false, false, false}},
      {RenderMode::VOLUME, {true, false, false}},
  };
  PainterHarness h;
  for (bool visible : {true, false}) {
    h.painter->set_visible(visible);
    for (const Row& row : rows) {
      h.painter->update_render_mode(row.mode);
      EXPECT_EQ(h.painter->render_mode, row.mode);
      const Shown expected = visible ? row.visible : Shown{false, false, false};
      EXPECT_EQ(shown(h), expected) << to_value(row.mode) << " visible " << visible;
      EXPECT_EQ(h.painter->_is_3d_actor_mode(), row.mode != RenderMode::SLICE);
    }
  }
}

// The text "mesh" and the enum member give the same mode, the same shown props and the same
// geometry key.
TEST(RenderModes, TextAndMemberSwitchAlike) {
  PainterHarness a, b;
  a.painter->update_render_mode("mesh");
  b.painter->update_render_mode(RenderMode::MESH);
  EXPECT_EQ(a.painter->render_mode, RenderMode::MESH);
  EXPECT_EQ(shown(a), shown(b));
  EXPECT_EQ(a.painter->_surface_geometry_key, b.painter->_surface_geometry_key);
}

// Wrong case, all caps, empty text and a trailing space each throw. Mode, visibility, the
// down-sampled cache pointer and the geometry key all stay as they were, so the text is checked
// before any state changes.
TEST(RenderModes, InvalidTextChangesNothing) {
  PainterHarness h;
  h.painter->update_render_mode("binary");
  auto* cache = h.painter->_resampled_vtk.GetPointer();
  const auto key = h.painter->_surface_geometry_key;
  for (const char* bad : {"Binary", "SURFACE", "", "volume "}) {
    EXPECT_THROW(h.painter->update_render_mode(bad), std::invalid_argument) << bad;
    EXPECT_EQ(h.painter->render_mode, RenderMode::BINARY);
    EXPECT_EQ(shown(h), (Shown{false, false, true}));
    EXPECT_EQ(h.painter->_resampled_vtk, cache);
    EXPECT_EQ(h.painter->_surface_geometry_key, key);
  }
}

// Trace of the cache: slice builds it, and volume keeps it. Binary drops it and its chain builds a
// new one. Leaving binary for volume then drops it to null.
TEST(RenderModes, DownSampledCacheIsDroppedAroundBinaryAndSurfaceModesOnly) {
  PainterHarness h;
  h.painter->update_render_mode("slice");
  auto* cache = h.painter->_resampled_vtk.GetPointer();
  ASSERT_NE(cache, nullptr);
  h.painter->update_render_mode("volume");
  EXPECT_EQ(h.painter->_resampled_vtk, cache);  // volume <-> slice keeps it
  h.painter->update_render_mode("binary");
  EXPECT_NE(h.painter->_resampled_vtk, cache);  // dropped, then rebuilt by the binary chain
  cache = h.painter->_resampled_vtk.GetPointer();
  h.painter->update_render_mode("volume");
  EXPECT_EQ(h.painter->_resampled_vtk, nullptr);
}

// Surface and mesh share envelope extraction, so moving between them keeps the key. Opaque_surface
// uses direct extraction, so the key is cleared. Entering opaque_mesh from volume clears the key
// too, even though its extraction matches the last stored key.
TEST(RenderModes, GeometryKeyIsClearedOnlyWhenTheExtractionChanges) {
  // A failing extraction keeps whatever key the switch left, which shows whether it was cleared.
  orrery::ScopedLogCapture quiet;
  PainterHarness h;
  h.painter->update_render_mode("surface");
  ASSERT_TRUE(h.painter->_surface_geometry_key.has_value());
  EXPECT_EQ(h.painter->_surface_geometry_key->extraction, "envelope");
  // From here every extraction fails, so no new key can hide a clear.
  h.painter->render_state.iso = std::nan("");

  h.painter->update_render_mode("mesh");  // same extraction: key kept
  EXPECT_TRUE(h.painter->_surface_geometry_key.has_value());
  h.painter->update_render_mode("opaque_surface");  // direct instead of envelope: cleared
  EXPECT_FALSE(h.painter->_surface_geometry_key.has_value());

  // A finite level lets this extraction succeed and store a key again.
  h.painter->render_state.iso = 150.0;
  h.painter->update_render_mode("opaque_mesh");
  ASSERT_TRUE(h.painter->_surface_geometry_key.has_value());
  h.painter->render_state.iso = std::nan("");
  h.painter->update_render_mode("volume");
  h.painter->update_render_mode("opaque_mesh");  // entering the family from outside: cleared
  EXPECT_FALSE(h.painter->_surface_geometry_key.has_value());
}

// Even switching to the mode already in use re-extracts, which is seen as a new MTime on the
// surface data.
TEST(RenderModes, EverySwitchExtractsTheSurfaceAgain) {
  PainterHarness h;
  h.painter->update_render_mode("surface");
  for (const char* mode : {"surface", "mesh", "opaque_surface", "opaque_mesh"}) {
    const vtkMTimeType before = h.painter->_surface_polydata->GetMTime();
    h.painter->update_render_mode(mode);
    EXPECT_NE(h.painter->_surface_polydata->GetMTime(), before) << mode;
  }
}

// Each switch overwrites the material with the preset of the current light_mode, discarding the
// hand-set ambient and specular power.
TEST(RenderModes, SwitchResetsTheMaterialToTheLightPreset) {
  PainterHarness h;
  for (const char* mode : {"volume", "surface", "binary", "slice", "opaque_mesh"}) {
    h.painter->appearance.ambient = 0.9;
    h.painter->appearance.specular_power = 3.0;
    h.painter->update_render_mode(mode);
    const LightPreset& preset = light_preset(h.painter->light_mode);
    EXPECT_EQ(h.painter->appearance.ambient, preset.ambient) << mode;
    EXPECT_EQ(h.painter->appearance.specular_power, preset.specular_power) << mode;
  }
}

// The recorded threshold keys equal render_state's lower, upper and opacity. This shows the switch
// applied the stored state to the mode it entered.
TEST(RenderModes, SwitchAppliesTheStoredStateToTheNewMode) {
  PainterHarness h;
  const RenderState& s = h.painter->render_state;
  h.painter->update_render_mode("volume");
  EXPECT_EQ(h.painter->_last_threshold, (DepthPainter::ThresholdKey{s.lower, s.upper, s.opacity}));
  h.painter->update_render_mode("binary");
  EXPECT_EQ(h.painter->_last_binary_opacity_key, (DepthPainter::ThresholdKey{s.lower, s.upper, s.opacity}));
}

// The volume is registered with the caster even while hidden, but it stays inactive until the
// painter is shown.
TEST(RenderModes, HiddenVolumeReturnsInactive) {
  PainterHarness h;
  h.painter->update_render_mode("surface");
  h.painter->set_visible(false);
  h.painter->update_render_mode("volume");
  EXPECT_TRUE(h.caster->has_volume(h.painter->_mv_key));
  EXPECT_FALSE(h.volume_active());
  h.painter->set_visible(true);
  EXPECT_TRUE(h.volume_active());
}

// In binary mode only the binary actor follows set_visible.
TEST(Visibility, OnlyTheCurrentModesPropFollows) {
  PainterHarness h;
  h.painter->update_render_mode("binary");
  h.painter->set_visible(false);
  EXPECT_FALSE(h.painter->is_visible());
  EXPECT_EQ(shown(h), (Shown{false, false, false}));
  h.painter->set_visible(true);
  EXPECT_TRUE(h.painter->is_visible());
  EXPECT_EQ(shown(h), (Shown{false, false, true}));
}

// Without a caster, set_visible only records _visible, and volume mode reports a null prop.
TEST(Visibility, WithoutCasterVolumeModeOnlyRecordsTheFlag) {
  PainterHarness h(cone_grid(), /*with_caster=*/false);
  h.painter->set_visible(false);
  EXPECT_FALSE(h.painter->_visible);
  h.painter->set_visible(true);
  EXPECT_EQ(std::get<vtkProp*>(h.painter->get_current_actor()), nullptr);
}

// get_current_actor returns a variant: a vtkProp* in the 3D modes, or a pointer to the slice
// widget list in slice mode. A new painter starts in volume mode, and no slice widgets exist yet.
TEST(CurrentActor, IsThePropOfTheModeOrTheSliceWidgetList) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  EXPECT_EQ(std::get<vtkProp*>(p.get_current_actor()), p._volume_actor.GetPointer());
  p.update_render_mode("opaque_mesh");
  EXPECT_EQ(std::get<vtkProp*>(p.get_current_actor()), p._surface_actor.GetPointer());
  p.update_render_mode("binary");
  EXPECT_EQ(std::get<vtkProp*>(p.get_current_actor()), p._binary_actor.GetPointer());
  p.update_render_mode("slice");
  const auto* widgets = std::get<const DepthPainter::SliceWidgets*>(p.get_current_actor());
  EXPECT_EQ(widgets, &p._slice_plane_widgets);
  EXPECT_TRUE(widgets->empty());
}

// Dispose takes the volume out of the caster and the caster out of the scene. It removes the
// free-box observers and clears their tags. Actors the caller put in the renderer stay there. A
// second call changes nothing, and the observer never fired.
TEST(Dispose, LeavesTheCasterAndKeepsActorsForTheCaller) {
  PainterHarness h;
  h.renderer->AddActor(h.painter->_surface_actor);
  h.renderer->AddVolume(h.painter->_binary_actor);
  vtkNew<vtkRenderWindowInteractor> interactor;
  h.painter->_plane_widget_interactor = interactor;
  int calls = 0;
  // The callback only counts calls, so calls == 0 later shows that removing it never triggered it.
  h.painter->_free_box_observer_tags.emplace_back(interactor, kFreeBoxEvent,
                                                  [&](vtkObject*, unsigned long, void*) { ++calls; });
  ASSERT_TRUE(interactor->HasObserver(kFreeBoxEvent));

  h.painter->dispose();
  EXPECT_FALSE(h.caster->has_volume(h.painter->_mv_key));
  EXPECT_FALSE(h.caster->in_scene());
  EXPECT_FALSE(interactor->HasObserver(kFreeBoxEvent));
  EXPECT_TRUE(h.painter->_free_box_observer_tags.empty());
  EXPECT_TRUE(h.renderer->HasViewProp(h.painter->_surface_actor));
  EXPECT_TRUE(h.renderer->HasViewProp(h.painter->_binary_actor));
  EXPECT_TRUE(h.painter->is_disposed());

  EXPECT_NO_THROW(h.painter->dispose());  // a second dispose does nothing
  EXPECT_EQ(calls, 0);
  // Removes the props the test itself added to the renderer.
  h.renderer->RemoveAllViewProps();
}

// The renderer and caster are declared before the painter, so they outlive it. Each weak pointer
// turns null once its object's last reference goes. Resetting the painter without dispose must
// still unregister its volume and release every listed object.
TEST(Dispose, DestroyedPainterReleasesEveryObjectAndItsRegistration) {
  vtkNew<vtkRenderer> renderer;
  StackPainter caster(renderer);
  auto painter = std::make_unique<DepthPainter>(cone_grid(), &caster);
  painter->update_render_mode("surface");
  const StackPainter::Key key = painter->_mv_key;
  std::vector<vtkWeakPointer<vtkObject>> objects{painter->_volume_property.GetPointer(),
                                                 painter->_volume_opacity.GetPointer(),
                                                 painter->_binary_mapper.GetPointer(),
                                                 painter->_binary_property.GetPointer(),
                                                 painter->_binary_opacity.GetPointer(),
                                                 painter->_binary_actor.GetPointer(),
                                                 painter->_binary_threshold_filter.GetPointer(),
                                                 painter->_surface_polydata.GetPointer(),
                                                 painter->_surface_freebox_clip_filter.GetPointer(),
                                                 painter->_surface_mapper.GetPointer(),
                                                 painter->_surface_actor.GetPointer(),
                                                 painter->color_tf.GetPointer(),
                                                 painter->_clipping_plane.GetPointer(),
                                                 painter->_axis_clipping_planes[3].GetPointer(),
                                                 painter->_resampled_vtk.GetPointer()};
  painter.reset();  // no dispose first: the destructor does it
  EXPECT_FALSE(caster.has_volume(key));
  for (std::size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i], nullptr) << "object " << i;
}

}  // namespace
}  // namespace kestrel
