#pragma once
// A red sphere on black in a QVTKRenderWindowInteractor, with a count of VTK renders.

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <memory>

#include "qvtk/QVTKRenderWindowInteractor.h"

namespace kestrel::test {

struct SphereScene {
  explicit SphereScene(QVTKRenderWindowInteractor* view) : window(view->GetRenderWindow()) {
    sphere->SetThetaResolution(32);
    sphere->SetPhiResolution(32);
    mapper->SetInputConnection(sphere->GetOutputPort());
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1, 0, 0);
    actor->GetProperty()->SetAmbient(1.0);
    actor->GetProperty()->SetDiffuse(0.0);
    renderer->SetBackground(0, 0, 0);
    renderer->AddActor(actor);
    window->AddRenderer(renderer);
    counter->SetClientData(&renders);
    counter->SetCallback([](vtkObject*, unsigned long, void* client, void*) { ++*static_cast<int*>(client); });
    window->AddObserver(vtkCommand::StartEvent, counter);
  }
  ~SphereScene() { window->RemoveObserver(counter); }
  void set_colour(double r, double g, double b) { actor->GetProperty()->SetColor(r, g, b); }

  // Held here too, so the window may outlive the widget as it can in the application.
  vtkSmartPointer<vtkGenericOpenGLRenderWindow> window;
  int renders = 0;
  vtkNew<vtkSphereSource> sphere;
  vtkNew<vtkPolyDataMapper> mapper;
  vtkNew<vtkActor> actor;
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkCallbackCommand> counter;
};

}  // namespace kestrel::test
