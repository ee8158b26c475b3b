// Port bookkeeping, scene membership and refresh decisions of the joint ray caster (no rendering).
#include <gtest/gtest.h>
#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkMultiVolume.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>
#include <vtkVolume.h>

#include "stack_fixtures.h"
#include "stack_painter/stack_painter.h"
#include "support/fixtures.h"

namespace kestrel {
namespace {

using test::make_image;
using test::make_property;

class StackPorts : public ::testing::Test {
 protected:
  // Keeps the key, image and property alive, together with the vtkVolume pointer that add_volume
  // returned, for comparison with what each port holds.
  struct Volume {
    StackPainter::Key key;
    vtkSmartPointer<vtkImageData> image;
    vtkSmartPointer<vtkVolumeProperty> property;
    vtkVolume* volume = nullptr;
  };

  // Each volume is a 4×4×4 image with a red property under a fresh key.
  Volume add(StackPainter& painter) {
    Volume v{StackPainter::new_key(), make_image({4, 4, 4}), make_property({1, 0, 0})};
    v.volume = painter.add_volume(v.key, v.image, v.property);
    return v;
  }

  // The volume bound to a port, or null; asking for an empty port is not an error here.
  vtkVolume* volume_on(int port) {
    // The global warning flag is saved, switched off and restored, so querying an empty port emits
    // no VTK warning for vtk_messages to record.
    const int shown = vtkObject::GetGlobalWarningDisplay();
    vtkObject::GlobalWarningDisplayOff();
    vtkVolume* volume = painter.multi_volume()->GetVolume(port);
    vtkObject::SetGlobalWarningDisplay(shown);
    return volume;
  }

  // Checks the connection count first, so an unconnected port reads as null instead of being
  // queried.
  vtkDataObject* input_on(int port) {
    return painter.mapper()->GetNumberOfInputConnections(port) > 0 ? painter.mapper()->GetInputDataObject(port, 0)
                                                                   : nullptr;
  }

  // IsItemPresent returns the item's position plus one, or 0 when it is absent.
  bool prop_in_renderer() { return renderer->GetViewProps()->IsItemPresent(painter.multi_volume()) != 0; }

  // For each expected entry, checks the port's input image, its bound volume and the painter's key
  // lookup. ASSERT on the count stops before any port is indexed.
  void expect_ports(const std::vector<const Volume*>& order) {
    ASSERT_EQ(painter.port_count(), static_cast<int>(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
      const int port = static_cast<int>(i);
      EXPECT_EQ(input_on(port), order[i]->image.Get()) << "port " << port;
      EXPECT_EQ(volume_on(port), order[i]->volume) << "port " << port;
      EXPECT_EQ(painter.port_of(order[i]->key), port);
    }
  }

  test::ScopedVtkMessages vtk_messages;
  vtkNew<vtkRenderer> renderer;
  StackPainter painter{renderer};
};

// The painter stays out of the renderer until the first volume arrives. Adding that volume inserts
// the multi-volume and forces a refresh.
TEST_F(StackPorts, FirstVolumeEntersTheSceneOnPortZero) {
  EXPECT_FALSE(painter.in_scene());
  EXPECT_FALSE(prop_in_renderer());
  const Volume a = add(painter);
  EXPECT_TRUE(painter.in_scene());
  EXPECT_TRUE(prop_in_renderer());
  expect_ports({&a});
  EXPECT_EQ(a.volume->GetProperty(), a.property.Get());
  EXPECT_EQ(painter.refresh_stats().last_forced, true);
  EXPECT_EQ(vtk_messages.joined(), "");
}

// Removing b moves c down from port 2 to port 1. Port 2 is left with no connection and no volume,
// and exactly one forced refresh is requested.
TEST_F(StackPorts, RemovingAMiddleEntryMovesLaterOnesDownAndReleasesTheTopPort) {
  const Volume a = add(painter), b = add(painter), c = add(painter);
  expect_ports({&a, &b, &c});
  const int requests = painter.refresh_stats().requests;

  painter.remove_volume(b.key);

  expect_ports({&a, &c});
  EXPECT_EQ(painter.mapper()->GetNumberOfInputConnections(2), 0);
  EXPECT_EQ(volume_on(2), nullptr);
  EXPECT_TRUE(prop_in_renderer());
  EXPECT_EQ(painter.refresh_stats().requests, requests + 1);
  EXPECT_EQ(painter.refresh_stats().last_forced, true);
  EXPECT_FALSE(painter.has_volume(b.key));
}

// Removing the last entry takes the multi-volume out of the renderer and resets the structure to
// zero ports. The next add puts it back on port 0.
TEST_F(StackPorts, RemovingTheOnlyEntryLeavesTheSceneAndAddingComesBack) {
  const Volume a = add(painter);
  painter.remove_volume(a.key);
  EXPECT_EQ(painter.port_count(), 0);
  EXPECT_EQ(painter.mapper()->GetNumberOfInputConnections(0), 0);
  EXPECT_EQ(volume_on(0), nullptr);
  EXPECT_FALSE(painter.in_scene());
  EXPECT_FALSE(prop_in_renderer());
  EXPECT_EQ(painter.last_structure(), (StackPainter::ClipStructure{0, {}}));

  const Volume b = add(painter);
  EXPECT_TRUE(prop_in_renderer());
  expect_ports({&b});
}

// An unknown key makes every mutator a no-op: no refresh request, no change to the multi-volume's
// modification time, and no new entry.
TEST_F(StackPorts, UnknownKeysChangeNothing) {
  const Volume a = add(painter);
  const auto stats = painter.refresh_stats();
  const auto prop_time = painter.multi_volume()->GetMTime();
  const StackPainter::Key stranger = StackPainter::new_key();

  painter.remove_volume(stranger);
  painter.set_image(stranger, make_image({2, 2, 2}));
  painter.set_property(stranger, make_property({0, 1, 0}));
  painter.set_active(stranger, false);
  painter.set_clip(stranger, {WorldPlane{}}, Bounds6{0, 1, 0, 1, 0, 1});
  painter.set_order({stranger});

  EXPECT_EQ(painter.refresh_stats().requests, stats.requests);
  EXPECT_EQ(painter.multi_volume()->GetMTime(), prop_time);
  EXPECT_FALSE(painter.has_volume(stranger));
  expect_ports({&a});
}

// The unchanged cases are an empty list, the same order, a prefix already in place, only unknown
// keys, and known keys around an unknown one; none of them requests a refresh. Listing c then a
// moves those to the front in that order, and b keeps its place after them.
TEST_F(StackPorts, SetOrderRebindsOnlyWhenTheOrderChanges) {
  const Volume a = add(painter), b = add(painter), c = add(painter);
  const StackPainter::Key stranger = StackPainter::new_key();
  const std::vector<std::vector<StackPainter::Key>> unchanged = {
      {}, {a.key, b.key, c.key}, {a.key}, {stranger}, {a.key, stranger, b.key}};
  for (const auto& keys : unchanged) {
    const int requests = painter.refresh_stats().requests;
    painter.set_order(keys);
    EXPECT_EQ(painter.refresh_stats().requests, requests) << keys.size() << " keys";
    expect_ports({&a, &b, &c});
  }

  painter.set_order({c.key, a.key});
  expect_ports({&c, &a, &b});
  EXPECT_EQ(painter.refresh_stats().last_forced, true);
  EXPECT_TRUE(prop_in_renderer());
}

TEST_F(StackPorts, SwitchingOffKeepsThePortAndShowsTheNullProperty) {
  const Volume a = add(painter), b = add(painter);
  const int requests = painter.refresh_stats().requests;
  const auto prop_time = painter.multi_volume()->GetMTime();

  // Switching off swaps in the null property and marks the multi-volume modified, but keeps the
  // port and requests no refresh.
  painter.set_active(b.key, false);
  EXPECT_EQ(b.volume->GetProperty(), painter.null_property());
  EXPECT_GT(painter.multi_volume()->GetMTime(), prop_time);
  expect_ports({&a, &b});
  EXPECT_EQ(painter.refresh_stats().requests, requests);

  // A property handed over while switched off shows once the volume is switched on again.
  const auto replacement = make_property({0, 0, 1});
  // A property set while switched off is stored but not shown. Switching back on shows it, again
  // without a refresh request.
  painter.set_property(b.key, replacement);
  EXPECT_EQ(b.volume->GetProperty(), painter.null_property());
  painter.set_active(b.key, true);
  EXPECT_EQ(b.volume->GetProperty(), replacement.Get());
  EXPECT_EQ(painter.refresh_stats().requests, requests);

  // The null property is fully transparent over the whole display range.
  vtkPiecewiseFunction* opacity = painter.null_property()->GetScalarOpacity();
  // Two points, both with opacity 0, at 0 and 255.
  EXPECT_EQ(opacity->GetSize(), 2);
  EXPECT_EQ(opacity->GetValue(0.0), 0.0);
  EXPECT_EQ(opacity->GetValue(255.0), 0.0);
}

TEST_F(StackPorts, NullPropertyOnPortZeroKeepsThePortZeroLighting) {
  // The mapper reads shading and material from whatever property stands on port 0.
  Volume a{StackPainter::new_key(), make_image({4, 4, 4}), make_property({1, 0, 0}, 0.2, true)};
  // a is created with a distinct material so it stands on port 0, whose property the mapper reads
  // for shading.
  a.volume = painter.add_volume(a.key, a.image, a.property);
  const Volume b = add(painter);
  painter.set_active(a.key, false);
  // While a is switched off, the null property keeps port 0's shading and material but stays fully
  // transparent, with no gradient opacity.
  vtkVolumeProperty* null_property = painter.null_property();
  EXPECT_EQ(a.volume->GetProperty(), null_property);
  EXPECT_EQ(null_property->GetShade(), 1);
  EXPECT_DOUBLE_EQ(null_property->GetAmbient(), 0.6);
  EXPECT_DOUBLE_EQ(null_property->GetDiffuse(), 0.4);
  EXPECT_DOUBLE_EQ(null_property->GetSpecular(), 0.0);
  EXPECT_FALSE(null_property->HasGradientOpacity());
  EXPECT_EQ(null_property->GetScalarOpacity()->GetValue(200.0), 0.0);

  // A later material change reaches the null property at the next touch.
  a.property->SetAmbient(0.25);
  // touch() copies port 0's material into the null property again, so a change made after
  // switching off shows up.
  painter.touch();
  EXPECT_DOUBLE_EQ(null_property->GetAmbient(), 0.25);
  (void)b;
}

// Only port 1 gets the new image and keeps its volume. The mapper is marked modified and the
// refresh is forced, since the bounds and sampled span change.
TEST_F(StackPorts, SetImageRebindsOnlyItsPortAndForcesARefresh) {
  const Volume a = add(painter), b = add(painter), c = add(painter);
  const auto mapper_time = painter.mapper()->GetMTime();
  auto bigger = make_image({8, 8, 8}, {2, 2, 2}, {10, 0, 0});
  painter.set_image(b.key, bigger);
  EXPECT_EQ(input_on(0), a.image.Get());
  EXPECT_EQ(input_on(1), bigger.Get());
  EXPECT_EQ(input_on(2), c.image.Get());
  EXPECT_EQ(volume_on(1), b.volume);
  EXPECT_GT(painter.mapper()->GetMTime(), mapper_time);
  EXPECT_EQ(painter.refresh_stats().last_forced, true);
}

// The same key added twice makes two entries on ports 0 and 1. port_of, set_active and
// remove_volume reach only the earlier one, so after removal the later entry remains under that
// key.
TEST_F(StackPorts, ADoublyRegisteredKeyAddressesTheEarlierEntry) {
  const Volume a = add(painter);
  Volume again{a.key, make_image({4, 4, 4}), make_property({0, 1, 0})};
  again.volume = painter.add_volume(a.key, again.image, again.property);
  EXPECT_EQ(input_on(0), a.image.Get());
  EXPECT_EQ(input_on(1), again.image.Get());
  EXPECT_EQ(volume_on(1), again.volume);
  EXPECT_EQ(painter.port_of(a.key), 0);
  painter.set_active(a.key, false);
  EXPECT_EQ(a.volume->GetProperty(), painter.null_property());
  EXPECT_EQ(again.volume->GetProperty(), again.property.Get());
  painter.remove_volume(a.key);
  EXPECT_TRUE(painter.has_volume(a.key));
  expect_ports({&again});
}

// Adding two volumes beyond the mapper's input ports keeps them registered but undrawn, with one
// warning for each entry that finds no port.
TEST_F(StackPorts, EntriesBeyondTheMappersPortsStayRegisteredButUndrawn) {
  orrery::ScopedLogCapture log;
  const int limit = painter.port_limit();
  ASSERT_EQ(limit, painter.mapper()->GetNumberOfInputPorts());
  std::vector<Volume> volumes;
  for (int i = 0; i < limit + 2; ++i) volumes.push_back(add(painter));

  EXPECT_EQ(painter.port_count(), limit);
  for (int i = 0; i < limit + 2; ++i) {
    EXPECT_TRUE(painter.has_volume(volumes[i].key));
    EXPECT_EQ(painter.is_drawn(volumes[i].key), i < limit) << i;
  }
  const auto warnings = [&log] { return log.records(QtWarningMsg, "orrery_ext_kestrel.stack_painter").size(); };
  EXPECT_EQ(warnings(), 2u);

  // Operations on an undrawn entry work and warn no further.
  painter.set_clip(volumes[limit].key, {WorldPlane{}}, std::nullopt);
  painter.set_active(volumes[limit].key, false);
  EXPECT_EQ(volumes[limit].volume->GetProperty(), painter.null_property());
  EXPECT_EQ(warnings(), 2u);

  // Removing an earlier entry hands its port on.
  painter.remove_volume(volumes[0].key);
  EXPECT_TRUE(painter.is_drawn(volumes[limit].key));
  EXPECT_EQ(painter.port_of(volumes[limit].key), limit - 1);
  EXPECT_FALSE(painter.is_drawn(volumes[limit + 1].key));
  EXPECT_EQ(input_on(limit - 1), volumes[limit].image.Get());
  EXPECT_EQ(warnings(), 2u);

  // Moving the last entry to the front gives it a port and pushes another one out.
  painter.set_order({volumes[limit + 1].key});
  EXPECT_EQ(painter.port_of(volumes[limit + 1].key), 0);
  EXPECT_FALSE(painter.is_drawn(volumes[limit].key));
  EXPECT_EQ(warnings(), 3u);
  EXPECT_EQ(painter.last_structure()->count, limit);
  EXPECT_EQ(vtk_messages.joined(), "");
}

// The structure key is (number of planes, 6 if a box is present, else 0). A clip is empty only
// when it has neither planes nor a box.
TEST(StackPortClip, StructureKeyCountsPlanesAndTheBoxAsSix) {
  struct Case {
    int planes;
    bool box;
    std::pair<int, int> key;
    bool empty;
  };
  for (const Case& c : {Case{0, false, {0, 0}, true}, Case{1, false, {1, 0}, false}, Case{0, true, {0, 6}, false},
                        Case{7, true, {7, 6}, false}}) {
    StackPainter::PortClip clip;
    clip.keep_planes.resize(static_cast<std::size_t>(c.planes));
    if (c.box) clip.exclude_box = Bounds6{0, 1, 0, 1, 0, 1};
    EXPECT_EQ(clip.structure_key(), c.key);
    EXPECT_EQ(clip.is_empty(), c.empty);
  }
}

}  // namespace
}  // namespace kestrel
