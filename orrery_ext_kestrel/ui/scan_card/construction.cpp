// The card's construction, its header row, folding, search filtering and re-indexing.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/scan_card/scan_card.h"
#include "ui/scan_card/scan_card_logging.h"
#include "ui/scan_card/wheel_event_filter.h"

namespace kestrel {

// Shortens by code points rather than UTF-16 units, so a character outside the Basic Multilingual
// Plane is never cut in half. Up to 40 code points pass unchanged; a 50-code-point name becomes
// its first 10, three dots and its last 12, 25 characters in all.
QString scan_card_display_name(const QString& volume_name) {
  const QList<uint> code_points = volume_name.toUcs4();
  if (code_points.size() <= 40) return volume_name;
  const QString head = QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()), 10);
  const QString tail =
      QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()) + code_points.size() - 12, 12);
  return head + QStringLiteral("...") + tail;
}

// Creates the three debounce timers and the 0 to 255 placeholder ranges before _setup_ui, because
// the rows it builds install _wheel_filter and their handlers restart these timers; set_ranges
// replaces the placeholder ranges later.
ScanCard::ScanCard(int volume_index_, const QString& volume_name_, QWidget* parent)
    : QWidget(parent), volume_index(volume_index_), volume_name(volume_name_), logger(lc_scan_card()) {
  _wheel_filter = new WheelEventFilter(this);

  // Single-shot and restarted on each change, so edits closer together than the interval produce
  // one emission, sent once input has been quiet that long: 300 ms here, 250 for the threshold, 80
  // for opacity.
  _display_range_timer = new QTimer(this);
  _display_range_timer->setSingleShot(true);
  _display_range_timer->setInterval(300);
  connect(_display_range_timer, &QTimer::timeout, this, &ScanCard::_emit_display_range_changed);

  _threshold_timer = new QTimer(this);
  _threshold_timer->setSingleShot(true);
  _threshold_timer->setInterval(250);
  connect(_threshold_timer, &QTimer::timeout, this, &ScanCard::_emit_threshold_changed);
  _pending_threshold.reset();

  _opacity_timer = new QTimer(this);
  _opacity_timer->setSingleShot(true);
  _opacity_timer->setInterval(80);
  connect(_opacity_timer, &QTimer::timeout, this, &ScanCard::_emit_opacity_changed);
  _pending_opacity.reset();
  _syncing_threshold = false;

  _scalar_range = {0.0, 255.0};
  _physical_range = {0.0, 255.0};
  _default_display_range = {0.0, 255.0};
  _label_colors.reset();

  _setup_ui();
}

// Builds one group box holding the header row, then _params_widget with every parameter row
// stacked top to bottom in call order. Folding hides only _params_widget, so the header stays
// visible.
void ScanCard::_setup_ui() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(2);

  // Created without a parent; layout->addWidget below reparents it to the card.
  auto* group_box = new QGroupBox;
  group_box->setToolTip(QStringLiteral("Drag to reorder volumes (affects rendering order)"));
  auto* group_layout = new QVBoxLayout;
  group_layout->setContentsMargins(4, 4, 4, 4);
  group_layout->setSpacing(3);

  _setup_header(group_layout);

  _params_widget = new QWidget;
  auto* params_layout = new QVBoxLayout(_params_widget);
  params_layout->setContentsMargins(0, 2, 0, 0);
  params_layout->setSpacing(3);

  _setup_threshold_row(params_layout);
  _setup_display_range_row(params_layout);
  QHBoxLayout* cmap_light_group = _setup_colormap_row();
  _setup_light_controls(cmap_light_group, params_layout);
  _setup_render_mode_row(params_layout);
  _setup_clipping_row(params_layout);
  _setup_transform_row(params_layout);
  _setup_lighting_details(params_layout);

  group_layout->addWidget(_params_widget);
  group_box->setLayout(group_layout);
  layout->addWidget(group_box);
}

// Lays out, left to right, a drag handle, the fold button, the name label and the visibility, save
// and remove buttons. Every button's handler reports the card's current volume_index.
void ScanCard::_setup_header(QVBoxLayout* group_layout) {
  auto* header_layout = new QHBoxLayout;
  header_layout->setContentsMargins(0, 0, 0, 0);

  auto* drag_label = new QLabel(QString::fromUtf8("\u22EE\u22EE"));
  drag_label->setToolTip(QStringLiteral("Drag to reorder"));
  drag_label->setStyleSheet(QStringLiteral("font-size: 14px; color: #c8c8c8;"));
  drag_label->setFixedSize(22, 22);
  header_layout->addWidget(drag_label);

  _fold_button = new QPushButton(QString::fromUtf8("\u25BC"));
  _fold_button->setFixedSize(22, 22);
  _fold_button->setToolTip(QStringLiteral("Collapse/expand parameters"));
  connect(_fold_button, &QPushButton::clicked, this, &ScanCard::_toggle_fold);
  header_layout->addWidget(_fold_button);

  display_name_label = new QLabel(scan_card_display_name(volume_name));
  // A name is text, never markup: "<img src=...>" in a file name must not load an image.
  display_name_label->setTextFormat(Qt::PlainText);
  // A long name is cut at the label's edge rather than widening the card beyond the list.
  display_name_label->setMinimumWidth(1);
  display_name_label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px;"));
  // Stretch factor 1 gives the name label all spare width while the 22-pixel buttons keep their
  // size.
  header_layout->addWidget(display_name_label, 1);

  visibility_button = new QPushButton(QString::fromUtf8("\u25C9"));
  visibility_button->setCheckable(true);
  // Starts checked, matching the glyph set above; _on_visibility_button_clicked reads the state Qt
  // has already toggled by then.
  visibility_button->setChecked(true);
  visibility_button->setFixedSize(22, 22);
  visibility_button->setToolTip(QStringLiteral("Toggle volume visibility"));
  connect(visibility_button, &QPushButton::clicked, this, &ScanCard::_on_visibility_button_clicked);
  header_layout->addWidget(visibility_button);

  save_to_ws_button = new QPushButton(QString::fromUtf8("\U0001F4E5"));
  save_to_ws_button->setFixedSize(22, 22);
  save_to_ws_button->setToolTip(QStringLiteral("Save current raw volume data to workspace variable tree"));
  connect(save_to_ws_button, &QPushButton::clicked, this, &ScanCard::_on_save_to_ws_clicked);
  header_layout->addWidget(save_to_ws_button);

  remove_button = new QPushButton(QString::fromUtf8("\u274C"));
  remove_button->setFixedSize(22, 22);
  remove_button->setToolTip(QStringLiteral("Remove volume"));
  connect(remove_button, &QPushButton::clicked, this, &ScanCard::_on_remove_clicked);
  header_layout->addWidget(remove_button);

  group_layout->addLayout(header_layout);
}

// Only the stored index changes; every later signal carries it, and the name label is left as it
// is.
void ScanCard::update_volume_index(int new_index) { volume_index = new_index; }

void ScanCard::set_folded(bool folded) {
  _params_widget->setVisible(!folded);
  _fold_button->setText(folded ? QString::fromUtf8("\u25B6") : QString::fromUtf8("\u25BC"));
}

bool ScanCard::is_folded() const { return !_params_widget->isVisible(); }

// Trims and lower-cases the query, and an empty query matches every card. The full name and the
// shortened name are both searched, so a query containing the inserted dots can match a shortened
// name. Failing those, the query must equal the index exactly, so "03" does not match card 3.
bool ScanCard::matches_search(const QString& query) const {
  const QString text = query.trimmed().toLower();
  if (text.isEmpty()) return true;
  if (volume_name.toLower().contains(text)) return true;
  if (display_name_label->text().toLower().contains(text)) return true;
  return text == QString::number(volume_index);
}

// Shows or hides the whole card while _params_widget is left alone, so a card shown again keeps
// its fold state.
void ScanCard::set_search_filtered(bool visible) { QWidget::setVisible(visible); }

// A visible parameter area means the click folds it; a hidden one means the click unfolds it.
void ScanCard::_toggle_fold() { set_folded(_params_widget->isVisible()); }

void ScanCard::_on_visibility_button_clicked() {
  const bool visible = visibility_button->isChecked();
  visibility_button->setText(visible ? QString::fromUtf8("\u25C9") : QString::fromUtf8("\u25CB"));
  emit visibility_changed(volume_index, visible);
}

// Only signals; the receiver does the saving, just as _on_remove_clicked leaves the removal to its
// receiver.
void ScanCard::_on_save_to_ws_clicked() { emit save_to_workspace_requested(volume_index); }

void ScanCard::_on_remove_clicked() { emit remove_requested(volume_index); }

}  // namespace kestrel
