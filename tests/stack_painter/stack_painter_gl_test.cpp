// The joint ray caster on screen: two small volumes of different colours, clipped and switched per
// volume, checked at chosen pixels under Xvfb.
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLShaderCache.h>
#include <vtkOpenGLShaderProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkShaderProgram.h>
#include <vtkUnsignedCharArray.h>
#include <vtk_glew.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestrel_support/vtk_observer.h"
#include "stack_fixtures.h"
#include "stack_painter/stack_painter.h"
#include "support/fixtures.h"

namespace kestrel {
namespace {

using test::make_image;
using test::make_property;
using test::Rgb;
using test::to_string;

constexpr int kSize = 240;

bool is_background(const Rgb& c) { return c[0] < 25 && c[1] < 25 && c[2] < 25; }
bool is_red(const Rgb& c) { return c[0] > 80 && c[1] < 30; }
bool is_green(const Rgb& c) { return c[1] > 80 && c[0] < 30; }
bool is_both(const Rgb& c) { return c[0] > 40 && c[1] > 40; }

// The sample distance the ray caster's shader drew its last frame with, read from its program as
// the mapper finishes the frame.
class DrawnStep {
 public:
  DrawnStep(vtkGPUVolumeRayCastMapper* mapper, vtkRenderWindow* window)
      : observer_(mapper, vtkCommand::VolumeMapperRenderEndEvent, [this, window](vtkObject*, unsigned long, void*) {
          value_ = std::numeric_limits<float>::quiet_NaN();
          vtkShaderProgram* program =
              vtkOpenGLRenderWindow::SafeDownCast(window)->GetShaderCache()->GetLastShaderBound();
          if (!program) return;
          const GLint location = glGetUniformLocation(program->GetHandle(), "in_sampleDistance");
          if (location >= 0) glGetUniformfv(program->GetHandle(), location, &value_);
        }) {}

  float value() const { return value_; }

 private:
  float value_ = std::numeric_limits<float>::quiet_NaN();
  VtkObserver observer_;
};

class StackPainterGl : public test::GlTest {
 protected:
  struct Volume {
    StackPainter::Key key = StackPainter::new_key();
    vtkSmartPointer<vtkImageData> image;
    vtkSmartPointer<vtkVolumeProperty> property;
  };

  void SetUp() override {
    test::GlTest::SetUp();
    if (IsSkipped()) return;
    renderer->SetBackground(0, 0, 0);
    window->SetSize(kSize, kSize);
    window->AddRenderer(renderer);
    painter = std::make_unique<StackPainter>(renderer);
    // Red A spans x 0..31, green B x 16..47: they overlap in the middle third.
    a = {StackPainter::new_key(), make_image({32, 32, 32}), make_property({1, 0, 0}, 0.2, true)};
    b = {StackPainter::new_key(), make_image({32, 32, 32}, {1, 1, 1}, {16, 0, 0}), make_property({0, 1, 0}, 0.2, true)};
    look_at(23.5, 15.5, 15.5, 26.0);
  }

  void TearDown() override {
    if (painter) {
      EXPECT_EQ(vtk_messages.joined(), "") << "VTK reported problems";
    }
    painter.reset();
  }

  void add(const Volume& v) { painter->add_volume(v.key, v.image, v.property); }

  // A parallel view down -z, so world x and y map linearly to pixels.
  void look_at(double x, double y, double z, double scale) {
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(x, y, z);
    camera->SetPosition(x, y, z + 400.0);
    camera->SetViewUp(0, 1, 0);
    camera->SetParallelScale(scale);
    renderer->ResetCameraClippingRange(-100, 200, -100, 200, -100, 200);
  }

  std::array<double, 2> to_display(double x, double y, double z = 15.5) {
    renderer->SetWorldPoint(x, y, z, 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    return {d[0], d[1]};
  }

  Rgb at(double x, double y) {
    const auto d = to_display(x, y);
    return test::read_pixel(window, static_cast<int>(std::lround(d[0])), static_cast<int>(std::lround(d[1])));
  }

  void render() { window->Render(); }

  // The first column from the left, in the pixel row of world y, whose red channel is lit.
  int first_lit_column(double y) {
    const int row = static_cast<int>(std::lround(to_display(0, y)[1]));
    vtkNew<vtkUnsignedCharArray> pixels;
    window->GetPixelData(0, row, kSize - 1, row, 0, pixels);
    for (int col = 0; col < kSize; ++col) {
      if (pixels->GetValue(3 * col) > 60) return col;
    }
    return -1;
  }

  test::ScopedVtkMessages vtk_messages;
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  std::unique_ptr<StackPainter> painter;
  Volume a, b;
};

TEST_F(StackPainterGl, TwoOverlappingVolumesDrawTogetherAndReorder) {
  add(a);
  add(b);
  render();
  EXPECT_TRUE(is_red(at(8, 15.5))) << to_string(at(8, 15.5));
  EXPECT_TRUE(is_both(at(24, 15.5))) << to_string(at(24, 15.5));
  EXPECT_TRUE(is_green(at(40, 15.5))) << to_string(at(40, 15.5));
  EXPECT_TRUE(is_background(at(24, 40))) << to_string(at(24, 40));

  painter->set_order({b.key, a.key});
  render();
  EXPECT_TRUE(is_red(at(8, 15.5))) << to_string(at(8, 15.5));
  EXPECT_TRUE(is_both(at(24, 15.5))) << to_string(at(24, 15.5));
  EXPECT_TRUE(is_green(at(40, 15.5))) << to_string(at(40, 15.5));
}

TEST_F(StackPainterGl, KeepPlaneRemovesExactlyItsHalfOfOneVolume) {
  add(a);
  add(b);
  // Keep A's right half only (x >= 15.5); B is untouched.
  painter->set_clip(a.key, {WorldPlane{{15.5, 0, 0}, {1, 0, 0}}}, std::nullopt);
  render();
  EXPECT_TRUE(is_background(at(8, 15.5))) << to_string(at(8, 15.5));
  EXPECT_TRUE(is_background(at(14.5, 15.5))) << to_string(at(14.5, 15.5));
  EXPECT_TRUE(is_both(at(20, 15.5))) << to_string(at(20, 15.5));
  EXPECT_TRUE(is_green(at(40, 15.5))) << to_string(at(40, 15.5));

  // Moving the plane rewrites uniforms only and still cuts at the new place.
  painter->set_clip(a.key, {WorldPlane{{24, 0, 0}, {1, 0, 0}}}, std::nullopt);
  render();
  EXPECT_TRUE(is_green(at(21, 15.5))) << to_string(at(21, 15.5));
  EXPECT_TRUE(is_both(at(27, 15.5))) << to_string(at(27, 15.5));
}

TEST_F(StackPainterGl, ExcludeBoxRemovesItsInsideOnly) {
  add(a);
  add(b);
  painter->set_clip(b.key, {}, Bounds6{36, 44, 5, 25, -10, 50});
  render();
  EXPECT_TRUE(is_background(at(40, 15.5))) << to_string(at(40, 15.5));
  EXPECT_TRUE(is_green(at(46, 15.5))) << to_string(at(46, 15.5));
  EXPECT_TRUE(is_green(at(40, 2))) << to_string(at(40, 2));
  EXPECT_TRUE(is_both(at(24, 15.5))) << to_string(at(24, 15.5));
}

TEST_F(StackPainterGl, SwitchingAVolumeOffRemovesOnlyItsColour) {
  add(a);
  add(b);
  render();
  const Rgb red = at(8, 15.5);
  const Rgb green = at(40, 15.5);

  // A stands on port 0, whose property also sets the mapper's lighting.
  painter->set_active(a.key, false);
  render();
  EXPECT_TRUE(is_background(at(8, 15.5))) << to_string(at(8, 15.5));
  EXPECT_TRUE(test::is_close(at(40, 15.5), green, 12)) << to_string(at(40, 15.5)) << " was " << to_string(green);
  EXPECT_TRUE(is_green(at(24, 15.5))) << to_string(at(24, 15.5));

  painter->set_active(a.key, true);
  painter->set_active(b.key, false);
  render();
  EXPECT_TRUE(is_background(at(40, 15.5))) << to_string(at(40, 15.5));
  EXPECT_TRUE(test::is_close(at(8, 15.5), red, 12)) << to_string(at(8, 15.5)) << " was " << to_string(red);
  EXPECT_TRUE(is_red(at(24, 15.5))) << to_string(at(24, 15.5));
}

TEST_F(StackPainterGl, OneVolumeClipsWithPlanesAndCropping) {
  add(a);
  painter->set_clip(a.key, {WorldPlane{{15.5, 0, 0}, {1, 0, 0}}}, std::nullopt);
  render();
  EXPECT_TRUE(is_background(at(8, 15.5))) << to_string(at(8, 15.5));
  EXPECT_TRUE(is_red(at(24, 15.5))) << to_string(at(24, 15.5));

  painter->set_clip(a.key, {WorldPlane{{20, 0, 0}, {1, 0, 0}}}, std::nullopt);
  render();
  EXPECT_TRUE(is_background(at(18, 15.5))) << to_string(at(18, 15.5));
  EXPECT_TRUE(is_red(at(24, 15.5))) << to_string(at(24, 15.5));

  painter->set_clip(a.key, {}, Bounds6{4, 12, 4, 12, -10, 50});
  render();
  EXPECT_TRUE(is_background(at(8, 8))) << to_string(at(8, 8));
  EXPECT_TRUE(is_red(at(8, 20))) << to_string(at(8, 20));
  EXPECT_TRUE(is_red(at(20, 8))) << to_string(at(20, 8));

  // A flat box removes nothing; it must not blank the whole volume.
  painter->set_clip(a.key, {}, Bounds6{4, 12, 4, 12, 50, 50});
  render();
  EXPECT_TRUE(is_red(at(8, 8))) << to_string(at(8, 8));
}

TEST_F(StackPainterGl, OffCentrePlaneCutsAtTheSameColumnWithOneVolumeAndWithTwo) {
  // Coarse voxels (2 units) seen at 12 pixels per unit, away from the world origin: half a voxel
  // would be 12 pixels, the origin 60.
  const Volume coarse{StackPainter::new_key(), make_image({32, 32, 32}, {2, 2, 2}, {5, 3, 0}),
                      make_property({1, 0, 0}, 0.2)};
  const Volume far_away{StackPainter::new_key(), make_image({32, 32, 32}, {1, 1, 1}, {5, 200, 0}),
                        make_property({0, 1, 0}, 0.2)};
  add(coarse);

  // A lone volume is drawn where its image lies.
  look_at(5, 20, 31, 10.0);
  render();
  EXPECT_NEAR(first_lit_column(20), to_display(5, 20)[0], 1.5);

  const double cut = 21.3;
  look_at(cut, 20, 31, 10.0);
  const double expected = to_display(cut, 20)[0];
  painter->set_clip(coarse.key, {WorldPlane{{cut, 0, 0}, {1, 0, 0}}}, std::nullopt);
  render();
  const int one = first_lit_column(20);

  add(far_away);
  render();
  const int two = first_lit_column(20);

  EXPECT_NEAR(one, expected, 1.5);
  EXPECT_NEAR(two, expected, 1.5);
  EXPECT_LE(std::abs(one - two), 1) << "one volume " << one << ", two volumes " << two;

  // The exclude box edge agrees the same way.
  painter->set_clip(coarse.key, {}, Bounds6{-100, cut, -100, 100, -100, 100});
  render();
  const int box_two = first_lit_column(20);
  painter->remove_volume(far_away.key);
  render();
  const int box_one = first_lit_column(20);
  EXPECT_NEAR(box_one, expected, 1.5);
  EXPECT_NEAR(box_two, expected, 1.5);
}

TEST_F(StackPainterGl, MixedVoxelSizesDrawAtOneBoundedStepInEitherOrderAndLikeOnesAtTheirOwn) {
  // Small frames: the order that sampled at the fine volume's voxels took some 100000 steps a ray.
  window->SetSize(48, 48);
  const auto fine = make_image({32, 32, 32}, {0.002, 0.002, 0.002});
  const auto coarse = make_image({32, 32, 32}, {4, 4, 4});
  struct Case {
    const char* name;
    vtkImageData* first;
    vtkImageData* second;
    // Either 0.002 mm or 4 mm volume alone takes 31 * sqrt(3) samples along its diagonal; together
    // they span the 4 mm volume's bounds, 124 * sqrt(3) mm, which a step of 4 mm crosses in as many.
    // Like volumes keep the step of their voxels.
    float still_step;
  };
  const std::vector<Case> cases = {{"0.002 mm and 4 mm", fine, coarse, 4.0f}, {"like, 1 mm", a.image, b.image, 1.0f}};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> drag_steps;
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(swapped ? "second first" : "first first");
      painter = std::make_unique<StackPainter>(renderer);
      const DrawnStep step(painter->mapper(), window);
      for (vtkImageData* image : swapped ? std::vector{c.second, c.first} : std::vector{c.first, c.second})
        painter->add_volume(StackPainter::new_key(), image, make_property({1, 0, 0}));
      renderer->ResetCamera();
      window->SetDesiredUpdateRate(0.0001);
      render();
      EXPECT_FLOAT_EQ(step.value(), c.still_step);
      EXPECT_TRUE(is_red(test::read_pixel(window, 24, 24))) << to_string(test::read_pixel(window, 24, 24));

      // A drag asks for frames far quicker than these: the step lengthens as VTK's own adaptation
      // lengthens it, never shortens.
      window->SetDesiredUpdateRate(1e5);
      render();
      render();
      drag_steps.push_back(step.value());
      EXPECT_GT(drag_steps.back(), c.still_step);
      window->SetDesiredUpdateRate(0.0001);
    }
    EXPECT_FLOAT_EQ(drag_steps[0], drag_steps[1]);
  }
}

TEST_F(StackPainterGl, JointSamplingDrawsWhatTheMappersOwnLoopDrew) {
  // Graded, shaded, linearly sampled balls, one of them clipped, overlapping in part and then
  // apart, seen at a slant from both sides so that rays enter either one first: every sample
  // position, gradient and the order of the volumes at each step count, and every frame must
  // come out as the mapper's own loop draws it.
  const auto ball = [](std::array<double, 3> origin) {
    auto image = make_image({32, 32, 32}, {1, 1, 1}, origin, 0);
    auto* data = static_cast<unsigned char*>(image->GetScalarPointer());
    for (int z = 0, i = 0; z < 32; ++z)
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x, ++i) {
          const double r = std::hypot(x - 15.5, y - 15.5, z - 15.5);
          data[i] = static_cast<unsigned char>(std::clamp(255.0 - 9.0 * r, 0.0, 255.0));
        }
    return image;
  };
  a.image = ball({0, 0, 0});
  for (auto* property : {a.property.Get(), b.property.Get()}) property->SetInterpolationTypeToLinear();
  add(a);
  add(b);
  painter->set_clip(b.key, {WorldPlane{{30, 0, 0}, {-1, 0.2, 0}}}, std::nullopt);
  vtkCamera* camera = renderer->GetActiveCamera();
  camera->ParallelProjectionOff();

  const auto frame = [&](double azimuth) {
    camera->SetFocalPoint(24, 16, 16);
    camera->SetPosition(24, 16, 16 + 120);
    camera->SetViewUp(0, 1, 0);
    camera->Azimuth(azimuth);
    camera->Elevation(25);
    renderer->ResetCameraClippingRange();
    render();
    vtkNew<vtkUnsignedCharArray> pixels;
    window->GetPixelData(0, 0, kSize - 1, kSize - 1, 1, pixels);
    return std::vector<unsigned char>(pixels->GetPointer(0), pixels->GetPointer(0) + pixels->GetNumberOfValues());
  };
  vtkOpenGLShaderProperty* shaders = painter->shader_property();
  for (const double b_x : {16.0, 44.0}) {
    SCOPED_TRACE("second ball at x " + std::to_string(b_x));
    b.image = ball({b_x, 4, 2});
    painter->set_image(b.key, b.image);
    std::vector<std::vector<unsigned char>> joint;
    for (const double azimuth : {35.0, 215.0}) joint.push_back(frame(azimuth));
    ASSERT_TRUE(std::any_of(joint[0].begin(), joint[0].end(), [](unsigned char v) { return v > 60; }));

    // The mapper's own sampling: every replacement but the clip block goes.
    ASSERT_GT(shaders->GetNumberOfShaderReplacements(), 1);
    shaders->ClearFragmentShaderReplacement(StackPainter::RAY_FUNCTION_ANCHOR, true);
    shaders->ClearFragmentShaderReplacement(StackPainter::RAY_INIT_ANCHOR, true);
    for (int port = 0; port < 2; ++port)
      shaders->ClearFragmentShaderReplacement(StackPainter::_texture_position_line(port), false);
    ASSERT_EQ(shaders->GetNumberOfShaderReplacements(), 1);
    painter->touch();
    std::vector<std::vector<unsigned char>> mapper;
    for (const double azimuth : {35.0, 215.0}) mapper.push_back(frame(azimuth));

    // The shader compiler may round a blend differently in the two loops' code: a level or two
    // on a few scattered pixels. A sample taken or left out at a wrong step shows as far more.
    for (std::size_t view = 0; view < joint.size(); ++view) {
      ASSERT_EQ(joint[view].size(), mapper[view].size());
      std::size_t differing = 0;
      int largest = 0;
      for (std::size_t i = 0; i < joint[view].size(); ++i) {
        const int difference = std::abs(int(joint[view][i]) - int(mapper[view][i]));
        differing += difference != 0;
        largest = std::max(largest, difference);
      }
      EXPECT_LE(largest, 2) << "view " << view;
      EXPECT_LE(differing, joint[view].size() / 1000) << "view " << view << ": of " << joint[view].size();
    }
  }
}

}  // namespace
}  // namespace kestrel
