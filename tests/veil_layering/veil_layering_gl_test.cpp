// Pixels of the single-layer transparency pass under Mesa: what shows where transparent and
// opaque surfaces overlap, what the actors look like afterwards, and that the GL state is back
// for whatever draws next, also after a failed draw.
#include <vtkActor.h>
#include <vtkAssemblyPath.h>
#include <vtkCamera.h>
#include <vtkCubeSource.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLState.h>
#include <vtkPlaneSource.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtk_glew.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "support/fixtures.h"
#include "veil_layering/veil_layering.h"

namespace {

using kestrel::ActorList;
using kestrel::VeilLayeringController;
using kestrel::test::read_pixel;
using kestrel::test::Rgb;
using kestrel::test::to_string;

// Remembers the opacity of every draw and can be told to fail, as a broken draw would.
class ProbeMapper : public vtkOpenGLPolyDataMapper {
 public:
  static ProbeMapper* New();
  // Records the opacity before deciding to throw, so the failing draw is counted too. A
  // fail_at_draw of 0 never matches, because the size is at least 1 right after the push.
  vtkTypeMacro(ProbeMapper, vtkOpenGLPolyDataMapper) void Render(vtkRenderer* renderer, vtkActor* actor) override {
    opacities.push_back(actor->GetProperty()->GetOpacity());
    if (fail || static_cast<int>(opacities.size()) == fail_at_draw) throw std::runtime_error("mapper broke");
    vtkOpenGLPolyDataMapper::Render(renderer, actor);
  }
  // One entry per Render call, in call order. The tests read one frame as two entries: the depth
  // pass, then the colour pass.
  std::vector<double> opacities;
  bool fail = false;
  int fail_at_draw = 0;  // 1: the depth pass, 2: the colour pass
};
vtkStandardNewMacro(ProbeMapper);

// Valid only for actors built by make_actor, whose mapper is a ProbeMapper.
ProbeMapper* probe(vtkActor* actor) { return static_cast<ProbeMapper*>(actor->GetMapper()); }

// Unlit flat colour, so a pixel's value is the blend arithmetic and nothing else.
vtkSmartPointer<vtkActor> make_actor(vtkAlgorithm* source, const std::array<double, 3>& rgb, double opacity) {
  // Each actor gets its own mapper, so each actor has its own opacity record.
  auto mapper = vtkSmartPointer<ProbeMapper>::New();
  mapper->SetInputConnection(source->GetOutputPort());
  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  vtkProperty* property = actor->GetProperty();
  property->SetColor(rgb[0], rgb[1], rgb[2]);
  property->SetAmbient(1.0);
  property->SetDiffuse(0.0);
  property->SetSpecular(0.0);
  property->SetOpacity(opacity);
  return actor;
}

vtkSmartPointer<vtkActor> make_sphere(const std::array<double, 3>& centre, double radius,
                                      const std::array<double, 3>& rgb, double opacity) {
  vtkNew<vtkSphereSource> sphere;
  sphere->SetCenter(centre.data());
  sphere->SetRadius(radius);
  // A fine tessellation keeps the outline close to a true circle, so pixels sampled near the edges
  // land on the side the tests expect.
  sphere->SetThetaResolution(48);
  sphere->SetPhiResolution(48);
  return make_actor(sphere, rgb, opacity);
}

vtkSmartPointer<vtkActor> make_box(double size, const std::array<double, 3>& rgb) {
  vtkNew<vtkCubeSource> cube;
  cube->SetXLength(size);
  cube->SetYLength(size);
  cube->SetZLength(size);
  return make_actor(cube, rgb, 1.0);
}

constexpr int kSize = 240;
// 120, the pixel under the camera's focal point.
constexpr int kCentre = kSize / 2;
// Parallel view of half-height 2.5 world units: 48 pixels per unit.
constexpr double kPixelsPerUnit = kSize / 5.0;

const Rgb kBlack{0, 0, 0};
// 0.5 opacity over black gives 255 * 0.5 = 127.5, which rounds to 128. The checks allow a
// tolerance of 12 for rounding in the blend.
const Rgb kHalfRed{128, 0, 0};
const Rgb kHalfGreen{0, 128, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kWhite{255, 255, 255};

class VeilLayeringGl : public kestrel::test::GlTest {
 protected:
  // Returns early when no GL context is available and the test is skipped, so nothing touches the
  // window.
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    window->SetSize(kSize, kSize);
    // No multisampling, so edge pixels are not averaged and exact-colour checks with tolerance 0
    // hold.
    window->SetMultiSamples(0);
    window->SetAlphaBitPlanes(1);
    window->AddRenderer(renderer);
    renderer->SetBackground(0, 0, 0);
    // Depth peeling is turned off, so it is not in effect when VTK draws translucent actors
    // itself.
    renderer->SetUseDepthPeeling(false);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetParallelScale(2.5);
    // Camera on +z looking at the origin with clipping range 1..30. This keeps world z from -20 to
    // 9 visible, which covers every actor in these tests.
    camera->SetPosition(0, 0, 10);
    camera->SetFocalPoint(0, 0, 0);
    camera->SetViewUp(0, 1, 0);
    camera->SetClippingRange(1, 30);
  }

  // The lambda reads provided and provider_fails at each call rather than at construction, so
  // tests may set them before the first Render. It captures this, so the controller must not
  // outlive the fixture.
  std::unique_ptr<VeilLayeringController> make_controller() {
    return std::make_unique<VeilLayeringController>(window, renderer, [this] {
      if (provider_fails) throw std::runtime_error("provider broke");
      return provided;
    });
  }
  void add(vtkActor* actor) { renderer->AddActor(actor); }
  // Pixel at an offset from the centre, in pixels.
  Rgb at(int dx, int dy) { return read_pixel(window, kCentre + dx, kCentre + dy); }
  // Truncates, for example px(1.4) = 67.2 becomes 67 and px(0.9) = 43.2 becomes 43.
  static int px(double units) { return static_cast<int>(units * kPixelsPerUnit); }

  vtkNew<vtkRenderWindow> window;
  vtkNew<vtkRenderer> renderer;
  ActorList provided;
  bool provider_fails = false;
};

// On failure, prints the pixel that was actually read.
#define EXPECT_PIXEL(actual, expected, tolerance) \
  EXPECT_TRUE(kestrel::test::is_close(actual, expected, tolerance)) << to_string(actual)

TEST_F(VeilLayeringGl, OverlappingTransparentSurfacesShowOnlyTheFrontLayer) {
  // The front sphere spans z 0.2..1.8. The back sphere spans z -3..1, so at the centre the red
  // layer overlaps the green one.
  auto front = make_sphere({0, 0, 1}, 0.8, {1, 0, 0}, 0.5);
  auto back = make_sphere({0, 0, -1}, 2.0, {0, 1, 0}, 0.5);
  auto hidden_by_owner = make_sphere({-1.9, -1.9, 0}, 0.3, {1, 1, 0}, 0.5);
  hidden_by_owner->SetVisibility(false);
  vtkNew<vtkActor> no_mapper;
  for (vtkActor* a : {front.Get(), back.Get(), hidden_by_owner.Get(), no_mapper.Get()}) add(a);
  // Holds a duplicate, an actor its owner has hidden, and an actor without a mapper, to show these
  // cases are handled.
  provided = {front, back, front, hidden_by_owner, no_mapper};
  auto controller = make_controller();
  window->Render();

  // Front sphere over black, not over its own far side nor over the green sphere.
  EXPECT_PIXEL(at(0, 0), kHalfRed, 12);
  // 67 px is 1.4 units: outside the front sphere (radius 0.8) but inside the back sphere (radius
  // 2).
  EXPECT_PIXEL(at(px(1.4), 0), kHalfGreen, 12);
  // The hidden sphere sits here. The point is about 2.69 units from the origin, outside the back
  // sphere, so any colour here would come from drawing the hidden actor.
  EXPECT_PIXEL(at(-px(1.9), -px(1.9)), kBlack, 0);
  EXPECT_PIXEL(at(px(2.3), px(2.3)), kBlack, 0);

  // Each taken-over actor drawn once per pass and not by VTK; all back as their owners left them.
  EXPECT_EQ(probe(front)->opacities, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(probe(back)->opacities, (std::vector<double>{0.5, 0.5}));
  EXPECT_TRUE(probe(hidden_by_owner)->opacities.empty());
  EXPECT_TRUE(front->GetVisibility() && back->GetVisibility() && no_mapper->GetVisibility());
  EXPECT_FALSE(hidden_by_owner->GetVisibility());
  EXPECT_EQ(front->GetProperty()->GetOpacity(), 0.5);
  EXPECT_EQ(back->GetProperty()->GetOpacity(), 0.5);
}

// The box spans z -0.6..0.6. The sphere spans z -5..-1, so the sphere lies entirely behind the
// box.
TEST_F(VeilLayeringGl, TransparentSurfaceBehindOpaqueGeometryDoesNotShow) {
  auto box = make_box(1.2, {0, 0, 1});
  auto sphere = make_sphere({0, 0, -3}, 2.0, {1, 0, 0}, 0.5);
  add(box);
  add(sphere);
  provided = {sphere};
  auto controller = make_controller();
  window->Render();

  // Exactly blue with zero tolerance: none of the sphere blends over the opaque box.
  EXPECT_PIXEL(at(0, 0), kBlue, 0);
  // 1.4 units is past the box's half-width of 0.6, so only the sphere covers this pixel.
  EXPECT_PIXEL(at(px(1.4), 0), kHalfRed, 12);
  EXPECT_TRUE(sphere->GetVisibility());
}

TEST_F(VeilLayeringGl, SkippingTheDepthPassOpacitySwapChangesNoPixel) {
  auto box = make_box(1.0, {0, 0, 1});
  auto front = make_sphere({0.4, 0.3, 1.2}, 1.0, {1, 0.5, 0}, 0.35);
  auto back = make_sphere({-0.5, 0, -1}, 1.8, {0, 1, 0.5}, 0.6);
  // Fully transparent sphere, to cover opacity 0 in both draw modes.
  auto clear = make_sphere({1.2, -1.2, 2}, 0.6, {1, 1, 1}, 0.0);
  for (vtkActor* a : {box.Get(), front.Get(), back.Get(), clear.Get()}) add(a);
  provided = {front, back, clear};
  auto controller = make_controller();

  auto grab = [&] {
    window->Render();
    std::vector<Rgb> pixels;
    // A 40 x 40 grid of samples, stepping every 6 pixels from 2 up to 236.
    for (int y = 2; y < kSize; y += 6)
      for (int x = 2; x < kSize; x += 6) pixels.push_back(read_pixel(window, x, y));
    return pixels;
  };
  const auto skipped = grab();
  // By default the depth pass keeps the actor's own opacity.
  EXPECT_EQ(probe(front)->opacities, (std::vector<double>{0.35, 0.35}));

  // Cleared so the next frame's two entries can be checked on their own.
  probe(front)->opacities.clear();
  controller->set_draw_options({.always_swap_opacity = true});
  const auto swapped = grab();
  // With swapping on, the depth pass draws at opacity 1.0, and the colour pass restores 0.35.
  EXPECT_EQ(probe(front)->opacities, (std::vector<double>{1.0, 0.35}));

  ASSERT_EQ(skipped.size(), swapped.size());
  int differing = 0;
  for (size_t i = 0; i < skipped.size(); ++i) differing += skipped[i] == swapped[i] ? 0 : 1;
  EXPECT_EQ(differing, 0);
  // The scene is not trivially empty where it matters.
  EXPECT_FALSE(kestrel::test::is_close(at(0, 0), kBlack, 10));
  EXPECT_EQ(front->GetProperty()->GetOpacity(), 0.35);
  EXPECT_EQ(clear->GetProperty()->GetOpacity(), 0.0);
}

TEST_F(VeilLayeringGl, OverlayLayerDrawsAfterGoodAndFailedPasses) {
  auto sphere = make_sphere({0, 0, 0}, 2.0, {1, 0, 0}, 0.5);
  add(sphere);
  provided = {sphere};

  vtkNew<vtkPlaneSource> plane;
  plane->SetOrigin(0.5, 0.5, 0);
  plane->SetPoint1(1.3, 0.5, 0);
  // A 0.8-unit square from (0.5, 0.5) to (1.3, 1.3). badge_px = 43 px, about 0.9 units, falls
  // inside it.
  plane->SetPoint2(0.5, 1.3, 0);
  auto badge = make_actor(plane, {1, 1, 1}, 1.0);
  vtkNew<vtkRenderer> overlay;
  overlay->SetLayer(1);
  // Shares the main camera, so the badge lands at the same world-to-pixel scale.
  overlay->SetActiveCamera(renderer->GetActiveCamera());
  overlay->AddActor(badge);
  window->SetNumberOfLayers(2);
  window->AddRenderer(overlay);
  auto controller = make_controller();
  controller->set_draw_options({.always_swap_opacity = true});  // so a failure strikes mid-swap

  const int badge_px = px(0.9);
  orrery::ScopedLogCapture capture;
  // A good frame after the failing one shows that the failure leaves no lasting damage.
  for (const bool fail : {false, true, false}) {
    SCOPED_TRACE(fail ? "failing draw" : "good draw");
    probe(sphere)->fail = fail;
    window->Render();
    EXPECT_PIXEL(at(badge_px, badge_px), kWhite, 0);
    // When the first draw throws, nothing of the sphere reaches the colour buffer.
    EXPECT_PIXEL(at(0, 0), fail ? kBlack : kHalfRed, 12);
    EXPECT_TRUE(sphere->GetVisibility());
    EXPECT_EQ(sphere->GetProperty()->GetOpacity(), 0.5);
  }
  // Across all three frames, exactly one error is logged, and it carries the mapper's exception
  // text.
  const auto errors = capture.records(QtCriticalMsg, QStringLiteral("orrery_ext_kestrel.veil_layering"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].message.contains(QStringLiteral("Sheen transparent surface draw failed")));
  EXPECT_TRUE(errors[0].message.contains(QStringLiteral("mapper broke")));
}

// The GL state the pass touches, as the window's state object knows it.
auto gl_state(vtkOpenGLState* state) {
  // Everything is read through the state object's cache. Values are returned as one tuple so two
  // snapshots compare with a single ==.
  std::array<unsigned char, 4> colour_mask{};
  unsigned char depth_mask = 0;
  int depth_func = 0;
  std::array<int, 4> blend_func{};
  state->vtkglGetBooleanv(GL_COLOR_WRITEMASK, colour_mask.data());
  state->vtkglGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  state->vtkglGetIntegerv(GL_DEPTH_FUNC, &depth_func);
  state->GetBlendFuncState(blend_func.data());
  return std::make_tuple(colour_mask, depth_mask, depth_func, blend_func, state->GetEnumState(GL_BLEND),
                         state->GetEnumState(GL_DEPTH_TEST));
}

TEST_F(VeilLayeringGl, FailedDrawLeavesGlStateAndOpacityAsTheyWere) {
  auto sphere = make_sphere({0, 0, 0}, 1.0, {1, 0, 0}, 0.5);
  add(sphere);
  // The first render creates the GL context and its state object used below.
  window->Render();
  auto* gl_window = vtkOpenGLRenderWindow::SafeDownCast(window);
  ASSERT_NE(gl_window, nullptr);

  // Throws on the first draw (depth pass) and then on the second (colour pass), each time with
  // swapping on.
  for (const int fail_at : {1, 2}) {
    SCOPED_TRACE(fail_at == 1 ? "fails in the depth pass" : "fails in the colour pass");
    gl_window->MakeCurrent();
    vtkOpenGLState* state = gl_window->GetState();
    // Unusual values, so a state left behind by the pass cannot match them by chance.
    state->vtkglColorMask(1, 0, 1, 1);
    state->vtkglDepthMask(0);
    state->vtkglDepthFunc(GL_ALWAYS);
    state->vtkglEnable(GL_BLEND);
    state->vtkglBlendFunc(GL_ONE, GL_ZERO);
    state->vtkglDisable(GL_DEPTH_TEST);
    const auto before = gl_state(state);

    probe(sphere)->opacities.clear();
    probe(sphere)->fail_at_draw = fail_at;
    // Called directly and not through the controller, so the exception reaches the test instead of
    // being logged.
    EXPECT_THROW(
        kestrel::render_sheen_single_layer_transparency(window, renderer, {sphere}, {.always_swap_opacity = true}),
        std::runtime_error);
    // The draw count equals fail_at, showing the pass stopped at the draw that threw.
    EXPECT_EQ(probe(sphere)->opacities.size(), static_cast<size_t>(fail_at));
    EXPECT_TRUE(gl_state(state) == before);
    // Opacity is back to 0.5 even when the throw happened while it was swapped to 1.0.
    EXPECT_EQ(sphere->GetProperty()->GetOpacity(), 0.5);
  }
}

TEST_F(VeilLayeringGl, FailingProviderLeavesTheSceneDrawnByVtk) {
  auto box = make_box(1.2, {0, 0, 1});
  auto sphere = make_sphere({0, 0, -3}, 2.0, {1, 0, 0}, 0.5);
  add(box);
  add(sphere);
  provided = {sphere};
  provider_fails = true;
  auto controller = make_controller();

  orrery::ScopedLogCapture capture;
  window->Render();
  EXPECT_PIXEL(at(0, 0), kBlue, 0);
  // Not an exact colour: here VTK's own translucent path draws the sphere, and the test only
  // requires that it shows.
  EXPECT_FALSE(kestrel::test::is_close(at(px(1.4), 0), kBlack, 30)) << to_string(at(px(1.4), 0));
  EXPECT_TRUE(sphere->GetVisibility());
  // One critical record in total for the frame, from the failed provider call.
  EXPECT_EQ(capture.records(QtCriticalMsg).size(), 1u);
  EXPECT_EQ(capture.count_containing(QStringLiteral("Sheen transparent surface provider failed")), 1);
}

TEST_F(VeilLayeringGl, HardwarePickStillFindsTakenOverSurfaces) {
  auto sphere = make_sphere({0, 0, 0}, 2.0, {1, 0, 0}, 0.5);
  add(sphere);
  provided = {sphere};
  auto controller = make_controller();
  window->Render();

  // 48 px right of centre is 1 unit, inside the sphere of radius 2.
  vtkAssemblyPath* path = renderer->PickProp(kCentre + px(1.0), kCentre);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->GetFirstNode()->GetViewProp(), sphere.Get());
  EXPECT_TRUE(sphere->GetVisibility());

  // A render after the pick still shows the half-red front layer, so picking does not disturb
  // later frames.
  window->Render();
  EXPECT_PIXEL(at(0, 0), kHalfRed, 12);
}

}  // namespace
