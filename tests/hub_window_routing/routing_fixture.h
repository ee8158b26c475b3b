#pragma once
// A main window whose painters are recording painters, and small named volumes to add to it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>

#include "orrery/core/logging.h"
#include "orrery/core/nd_array.h"
#include "recording_painter.h"
#include "scan_registry/scan_registry.h"
#include "support/signal_log.h"
#include "support/waiting.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/roster_bar/roster_bar.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel::test {

// A (z, y, x) volume of 8-bit values with a ramp from `low` to `high` along x.
inline std::shared_ptr<ScanGrid> named_grid(const QString& name, int n = 6, std::uint8_t low = 0,
                                            std::uint8_t high = 255) {
  const auto size = static_cast<std::size_t>(n);
  auto data = orrery::NdArray::generate<std::uint8_t>({size, size, size}, [&](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double t = static_cast<double>(i % size) / static_cast<double>(size - 1);
      out[i] = static_cast<std::uint8_t>(low + t * (high - low));
    }
  });
  return std::make_shared<ScanGrid>(data, Triple{1.0, 1.0, 1.0}, Triple{0.0, 0.0, 0.0}, name);
}

class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<KestrelExtensionWidget>();
    window->_painter_factory = [this](std::shared_ptr<ScanGrid> grid, StackPainter* stack) {
      auto painter = std::make_unique<RecordingPainter>(grid, stack, calls);
      painters[grid->name()] = painter.get();
      return std::unique_ptr<DepthPainter>(std::move(painter));
    };
  }
  void TearDown() override { window.reset(); }

  // Adds volumes by name and forgets what adding them recorded.
  void add(const QStringList& names) {
    for (const QString& name : names) window->scan_registry->add_volume(named_grid(name));
    settle();
  }
  // Drops any pending render request and the recorded calls.
  void settle() {
    // A new card reports its starting threshold once its throttle runs out; let it.
    for (const auto& [index, card] : window->scan_cards)
      EXPECT_TRUE(wait_until([card] { return !card->_threshold_timer->isActive(); }));
    if (window->_render_timer) window->_render_timer->stop();
    calls->clear();
  }
  bool render_pending() const { return window->_render_timer && window->_render_timer->isActive(); }
  ScanCard* card(int index) const { return window->scan_cards.at(index); }
  RecordingPainter* painter(int index) const {
    return dynamic_cast<RecordingPainter*>(window->volume_renderers.at(index).get());
  }
  // Names of the painters by index, in index order.
  QStringList painter_tags() const {
    QStringList tags;
    for (const auto& [index, p] : window->volume_renderers) tags << dynamic_cast<RecordingPainter*>(p.get())->tag;
    return tags;
  }
  // Runs the coalescing timer's flush as soon as it is due.
  void wait_for_flush() {
    ASSERT_TRUE(wait_until([this] { return !window->_state_update_timer->isActive(); })) << "no flush";
  }

  std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
  std::map<QString, RecordingPainter*> painters;  // by name; dangling after a removal
  std::unique_ptr<KestrelExtensionWidget> window;
};

}  // namespace kestrel::test
