// Rendering through the widget: the picture, renders from outside paintGL, window captures,
// grab(), VTK's context requests, context loss and re-parenting.
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "qvtk/QVTKRenderWindowInteractor.h"
#include "scene.h"
#include "support/fixtures.h"

namespace {

using kestrel::test::is_close;
using kestrel::test::read_pixel;
using kestrel::test::Rgb;
using kestrel::test::to_string;

constexpr int kSize = 240;
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlack{0, 0, 0};

// Reads a QImage, whose origin is the top left, unlike capture_pixel.
Rgb image_pixel(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return {c.red(), c.green(), c.blue()};
}

// Pixel of a window capture; (x, y) from the bottom left as VTK counts.
Rgb capture_pixel(vtkImageData* image, int x, int y) {
  // Expects unsigned char scalars with at least three components. Rows count from the bottom, e.g.
  // width 240 with 3 components puts (2, 2) at (2·240 + 2)·3 = 1446.
  auto* scalars = vtkUnsignedCharArray::SafeDownCast(image->GetPointData()->GetScalars());
  const int width = image->GetDimensions()[0];
  const int components = scalars->GetNumberOfComponents();
  const vtkIdType index = (static_cast<vtkIdType>(y) * width + x) * components;
  return {scalars->GetValue(index), scalars->GetValue(index + 1), scalars->GetValue(index + 2)};
}

class QvtkRender : public kestrel::test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    view = std::make_unique<QVTKRenderWindowInteractor>();
    view->resize(kSize, kSize);
    // The scene is attached before Initialize, so the first paint already draws the sphere.
    scene = std::make_unique<kestrel::test::SphereScene>(view.get());
    view->Initialize();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), kestrel::test::hang_limit_ms));
    ASSERT_TRUE(kestrel::test::wait_until([&] { return view->paint_render_count() > 0; }));
  }
  // The view is destroyed before the scene; the last test shows the scene still holds the render
  // window.
  void TearDown() override {
    view.reset();
    scene.reset();
  }
  // Converts logical to device pixels by truncation, e.g. 240 at ratio 1.5 gives 360.
  int device(int logical) const { return static_cast<int>(logical * view->devicePixelRatioF()); }

  std::unique_ptr<QVTKRenderWindowInteractor> view;
  std::unique_ptr<kestrel::test::SphereScene> scene;
};

TEST_F(QvtkRender, RedSphereOnBlackInTheWindowAndInGrab) {
  vtkGenericOpenGLRenderWindow* window = view->GetRenderWindow();
  EXPECT_EQ(window->GetSize()[0], device(kSize));
  // read_pixel counts from VTK's bottom-left origin; (2, 2) lies in a corner, outside the sphere.
  const int cx = window->GetSize()[0] / 2, cy = window->GetSize()[1] / 2;
  EXPECT_TRUE(is_close(read_pixel(window, cx, cy), kRed)) << to_string(read_pixel(window, cx, cy));
  EXPECT_TRUE(is_close(read_pixel(window, 2, 2), kBlack)) << to_string(read_pixel(window, 2, 2));

  // grab() goes through Qt, so it checks the same picture in Qt's top-left coordinates.
  const QImage grabbed = view->grab().toImage();
  ASSERT_FALSE(grabbed.isNull());
  const Rgb centre = image_pixel(grabbed, grabbed.width() / 2, grabbed.height() / 2);
  EXPECT_TRUE(is_close(centre, kRed)) << to_string(centre);
  EXPECT_TRUE(is_close(image_pixel(grabbed, 2, 2), kBlack));
}

TEST_F(QvtkRender, RenderFromATimerIsCapturedAndOnlyPresentedByTheNextPaint) {
  QSignalSpy swapped(view.get(), &QOpenGLWidget::frameSwapped);
  QTest::qWait(50);  // let the first frame settle
  // Frames swapped while settling are discarded, so the wait below sees only the swap that follows
  // the outside render.
  swapped.clear();
  const int paint_renders = view->paint_render_count();
  const int renders = scene->renders;

  // Green is set without rendering; only the timer's Render draws with it.
  scene->set_colour(0, 1, 0);
  Rgb captured{-1, -1, -1};
  Rgb captured_corner{-1, -1, -1};
  // The single shot renders outside paintGL and then reads the back buffer without rendering
  // again, so the capture shows exactly that render.
  QTimer::singleShot(0, [&] {
    view->GetRenderWindow()->Render();
    vtkNew<vtkWindowToImageFilter> capture;
    capture->SetInput(view->GetRenderWindow());
    capture->ReadFrontBufferOff();
    capture->ShouldRerenderOff();  // the frame just rendered, nothing newer
    capture->Update();
    vtkImageData* image = capture->GetOutput();
    captured = capture_pixel(image, image->GetDimensions()[0] / 2, image->GetDimensions()[1] / 2);
    captured_corner = capture_pixel(image, 2, 2);
  });
  ASSERT_TRUE(kestrel::test::wait_until([&] { return swapped.count() > 0; }));

  EXPECT_TRUE(is_close(captured, kGreen)) << to_string(captured);
  EXPECT_TRUE(is_close(captured_corner, kBlack)) << to_string(captured_corner);
  // scene->renders rises by exactly one. The paint that presented the frame reused it instead of
  // rendering, and paint_render_count is unchanged.
  EXPECT_EQ(scene->renders, renders + 1) << "the paint after an outside render must not render again";
  EXPECT_EQ(view->paint_render_count(), paint_renders);
  // The presented framebuffer shows green, so the outside render reached the screen through the
  // next paint.
  const QImage shown = view->grabFramebuffer();
  const Rgb centre = image_pixel(shown, shown.width() / 2, shown.height() / 2);
  EXPECT_TRUE(is_close(centre, kGreen)) << to_string(centre);
}

TEST_F(QvtkRender, ResizeMakesTheFrameStaleAndPaintRendersAtTheNewSize) {
  const int paint_renders = view->paint_render_count();
  view->resize(kSize + 40, kSize - 40);
  // A resize marks the frame stale; the next paint renders again, and VTK's size follows in device
  // pixels.
  ASSERT_TRUE(kestrel::test::wait_until([&] { return view->paint_render_count() > paint_renders; }));
  vtkGenericOpenGLRenderWindow* window = view->GetRenderWindow();
  EXPECT_EQ(window->GetSize()[0], device(kSize + 40));
  EXPECT_EQ(window->GetSize()[1], device(kSize - 40));
  const Rgb centre = read_pixel(window, window->GetSize()[0] / 2, window->GetSize()[1] / 2);
  EXPECT_TRUE(is_close(centre, kRed)) << to_string(centre);
}

TEST_F(QvtkRender, MakeCurrentInsideARenderKeepsVtkFramebufferAndIsCurrentTellsTheTruth) {
  vtkGenericOpenGLRenderWindow* window = view->GetRenderWindow();
  // The probe reads the framebuffer binding at the renderer's StartEvent, once before and once
  // after a MakeCurrent made in the middle of that render.
  struct Probe {
    vtkGenericOpenGLRenderWindow* window;
    GLuint widget_fbo;
    GLint before = -1, after = -1;
  } probe{window, view->defaultFramebufferObject()};
  vtkNew<vtkCallbackCommand> mid_render;
  mid_render->SetClientData(&probe);
  mid_render->SetCallback([](vtkObject*, unsigned long, void* client, void*) {
    auto* p = static_cast<Probe*>(client);
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &p->before);
    p->window->MakeCurrent();
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &p->after);
  });
  scene->renderer->AddObserver(vtkCommand::StartEvent, mid_render);
  window->Render();
  scene->renderer->RemoveObserver(mid_render);

  // VTK draws into a framebuffer other than the widget's default one. A MakeCurrent during a
  // render must leave that binding in place, or the rest of the frame would go elsewhere.
  EXPECT_NE(probe.before, static_cast<GLint>(probe.widget_fbo)) << "VTK renders into its own framebuffer";
  EXPECT_EQ(probe.after, probe.before);
  EXPECT_TRUE(is_close(read_pixel(window, device(kSize) / 2, device(kSize) / 2), kRed));

  // Makes an unrelated context current on an offscreen surface. IsCurrent must then report false,
  // and MakeCurrent must switch back to the widget's context.
  QOffscreenSurface surface;
  surface.setFormat(view->format());
  surface.create();
  QOpenGLContext other;
  other.setFormat(view->format());
  ASSERT_TRUE(other.create());
  ASSERT_TRUE(other.makeCurrent(&surface));
  EXPECT_FALSE(window->IsCurrent());
  window->MakeCurrent();
  EXPECT_TRUE(window->IsCurrent());
  EXPECT_EQ(QOpenGLContext::currentContext(), view->context());
}

TEST_F(QvtkRender, NothingRendersAfterFinalizeUntilTheWidgetPaintsAgain) {
  // After Finalize the window is not ready, and neither render path may draw.
  view->Finalize();
  EXPECT_FALSE(view->GetRenderWindow()->GetReadyForRendering());
  const int renders = scene->renders;
  view->GetRenderWindow()->Render();
  view->Render();
  EXPECT_EQ(scene->renders, renders);

  // A Qt paint brings rendering back.
  view->update();
  ASSERT_TRUE(kestrel::test::wait_until([&] { return scene->renders > renders; }));
  vtkGenericOpenGLRenderWindow* window = view->GetRenderWindow();
  EXPECT_TRUE(is_close(read_pixel(window, device(kSize) / 2, device(kSize) / 2), kRed));
}

TEST_F(QvtkRender, ReparentingIntoANewTopLevelWindowKeepsRendering) {
  auto first = std::make_unique<QWidget>();
  auto* first_layout = new QVBoxLayout(first.get());
  first_layout->setContentsMargins(0, 0, 0, 0);
  first_layout->addWidget(view.get());
  first->resize(kSize, kSize);
  first->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get(), kestrel::test::hang_limit_ms));

  // Each round moves the view into a fresh top level and deletes the old one. The colour
  // alternates, green and then red, so a frame left over from before the move cannot pass the
  // check.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto next = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(next.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view.get());  // re-parents: Qt replaces the widget's context
    next->resize(kSize, kSize);
    next->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(next.get(), kestrel::test::hang_limit_ms));
    first = std::move(next);  // the old top level goes away
    ASSERT_TRUE(kestrel::test::wait_until([&] { return view->GetRenderWindow()->GetReadyForRendering(); }));

    scene->set_colour(round == 0 ? 0 : 1, round == 0 ? 1 : 0, 0);
    view->GetRenderWindow()->Render();
    vtkGenericOpenGLRenderWindow* window = view->GetRenderWindow();
    const Rgb expected = round == 0 ? kGreen : kRed;
    const Rgb centre = read_pixel(window, window->GetSize()[0] / 2, window->GetSize()[1] / 2);
    EXPECT_TRUE(is_close(centre, expected)) << to_string(centre);
    const QImage grabbed = view->grab().toImage();
    EXPECT_TRUE(is_close(image_pixel(grabbed, grabbed.width() / 2, grabbed.height() / 2), expected));
  }
  // The widget dies with its top-level window; the scene still holds the render window.
  (void)view.release();
  first.reset();
  const int renders = scene->renders;
  scene->window->Render();
  EXPECT_EQ(scene->renders, renders);
}

}  // namespace
