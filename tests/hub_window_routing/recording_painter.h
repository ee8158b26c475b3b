/*
 * Each override pushes a Scope and then forwards to DepthPainter. The Scope's constructor appends
 * "tag.call" to the list only when the painter's call depth is zero, so a base implementation that
 * re-enters another overridden method adds nothing. The list is a shared_ptr held by the fixture
 * and by every painter it builds, which gives one record of call order across all volumes.
 * update_colormap also keeps the last choice it was given, whatever the depth.
 */
#pragma once
// A real painter that also writes every operation the window routes to it into a shared call
// list ("A.update_render_state(opacity=0.3)"), so tests can check what reached which volume and
// in which order. Calls the painter makes on itself are not recorded.

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include "depth_painter/depth_painter.h"

namespace kestrel::test {

class RecordingPainter : public DepthPainter {
 public:
  // The tag is read from the grid's name once, here; the fixture's painters map is keyed by the
  // same name.
  RecordingPainter(std::shared_ptr<ScanGrid> grid, StackPainter* stack, std::shared_ptr<QStringList> calls)
      : DepthPainter(grid, stack), tag(grid->name()), calls_(std::move(calls)) {}

  const QString tag;
  // Both flags throw after the Scope has recorded the call, so the list shows the attempt while
  // the DepthPainter step never runs.
  bool throw_on_dispose = false;
  bool throw_on_render_state = false;

  void dispose() override {
    Scope scope(*this, QStringLiteral("dispose"));
    if (throw_on_dispose) throw std::runtime_error("dispose failed on purpose");
    DepthPainter::dispose();
  }
  void set_visible(bool visible) override {
    Scope scope(*this, QStringLiteral("set_visible(%1)").arg(visible ? "true" : "false"));
    DepthPainter::set_visible(visible);
  }
  // Only the fields that are set are written, always in the order low, high, iso, opacity, joined
  // by commas with no spaces. An update with low 0 and iso 88 becomes
  // "update_render_state(low=0,iso=88)", and an empty update becomes "update_render_state()".
  void update_render_state(const RenderStateUpdate& update = {}) override {
    QStringList parts;
    if (update.low) parts << QStringLiteral("low=") + QString::number(*update.low);
    if (update.high) parts << QStringLiteral("high=") + QString::number(*update.high);
    if (update.iso) parts << QStringLiteral("iso=") + QString::number(*update.iso);
    if (update.opacity) parts << QStringLiteral("opacity=") + QString::number(*update.opacity);
    Scope scope(*this, QStringLiteral("update_render_state(") + parts.join(QLatin1Char(',')) + QLatin1Char(')'));
    if (throw_on_render_state) throw std::runtime_error("render state refused on purpose");
    DepthPainter::update_render_state(update);
  }
  void update_render_mode(const RenderModeArg& mode) override {
    Scope scope(*this, QStringLiteral("update_render_mode(%1)").arg(QString::fromStdString(mode.text())));
    DepthPainter::update_render_mode(mode);
  }
  void update_render_step(double step) override {
    Scope scope(*this, QStringLiteral("update_render_step(%1)").arg(step));
    DepthPainter::update_render_step(step);
  }
  void update_scan_grid(vtkImageData* image, const DisplayImageChange& change = {}) override {
    Scope scope(*this, QStringLiteral("update_scan_grid"));
    DepthPainter::update_scan_grid(image, change);
  }
  void sync_transfer_functions_to_data_range() override {
    Scope scope(*this, QStringLiteral("sync_transfer_functions_to_data_range"));
    DepthPainter::sync_transfer_functions_to_data_range();
  }
  using DepthPainter::update_colormap;
  void update_colormap(const ColormapChoice& choice) override {
    // Stored before the Scope, so nested calls also update it even though the list skips them.
    last_colormap = choice;
    Scope scope(*this, QStringLiteral("update_colormap(%1)").arg(choice.mode));
    DepthPainter::update_colormap(choice);
  }
  void update_blend_mode(const BlendModeArg& mode) override {
    Scope scope(*this, QStringLiteral("update_blend_mode(%1)").arg(QString::fromStdString(mode.text())));
    DepthPainter::update_blend_mode(mode);
  }
  void update_light_mode(const LightModeArg& mode) override {
    Scope scope(*this, QStringLiteral("update_light_mode(%1)").arg(QString::fromStdString(mode.text())));
    DepthPainter::update_light_mode(mode);
  }
  void update_ambient(double v) override {
    Scope scope(*this, QStringLiteral("update_ambient(%1)").arg(v));
    DepthPainter::update_ambient(v);
  }
  void update_diffuse(double v) override {
    Scope scope(*this, QStringLiteral("update_diffuse(%1)").arg(v));
    DepthPainter::update_diffuse(v);
  }
  void update_specular(double v) override {
    Scope scope(*this, QStringLiteral("update_specular(%1)").arg(v));
    DepthPainter::update_specular(v);
  }
  void update_specular_power(double v) override {
    Scope scope(*this, QStringLiteral("update_specular_power(%1)").arg(v));
    DepthPainter::update_specular_power(v);
  }
  void update_backface_culling(bool on) override {
    Scope scope(*this, QStringLiteral("update_backface_culling(%1)").arg(on ? "true" : "false"));
    DepthPainter::update_backface_culling(on);
  }
  void update_edge_visibility(bool on) override {
    Scope scope(*this, QStringLiteral("update_edge_visibility(%1)").arg(on ? "true" : "false"));
    DepthPainter::update_edge_visibility(on);
  }
  void update_scalar_visibility(bool on) override {
    Scope scope(*this, QStringLiteral("update_scalar_visibility(%1)").arg(on ? "true" : "false"));
    DepthPainter::update_scalar_visibility(on);
  }

  std::optional<ColormapChoice> last_colormap;

 private:
  // Records the outermost call only.
  struct Scope {
    // depth_ is read before it is incremented. The outermost call sees 0 and appends; a call made
    // while another is running sees 1 or more and only bumps the counter.
    Scope(RecordingPainter& painter, const QString& call) : painter_(painter) {
      if (painter_.depth_++ == 0) painter_.calls_->append(painter_.tag + QLatin1Char('.') + call);
    }
    // This also runs during unwinding, so after a throwing dispose or update_render_state depth_
    // returns to 0 and later calls are recorded again.
    ~Scope() { --painter_.depth_; }
    RecordingPainter& painter_;
  };
  std::shared_ptr<QStringList> calls_;
  int depth_ = 0;
};

}  // namespace kestrel::test
