// The editor window: fields, preview timer, the anchor-list pane and the bottom action row.
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "kestrel_support/guard.h"
#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/reorder_list.h"

// All guarded slots in this file log their failures under this category.
Q_LOGGING_CATEGORY(lc_flight_planner_window, "orrery_ext_kestrel.ui.flight_planner")

namespace kestrel {

namespace {

// Connects a button to a planner command; no exception leaves the slot.
template <class Command>
QPushButton* command_button(FlightPlanner* planner, const QString& text, Command command) {
  // The button starts without a parent; adding it to a layout of the planner reparents it.
  auto* button = new QPushButton(text);
  // The planner as context drops the connection when the planner is destroyed. The text is
  // captured to label a failure in the log, and the command is a member-function pointer called
  // through ->*.
  QObject::connect(button, &QPushButton::clicked, planner, [planner, command, text] {
    guarded(lc_flight_planner_window(), text, [&] { (planner->*command)(); });
  });
  return button;
}

}  // namespace

// Qt::Window makes the editor a top-level window while keeping its parent, which _scene() relies
// on.
FlightPlanner::FlightPlanner(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Advanced Movie Editor"));
  setMinimumSize(760, 520);
  _preview_timer = new QTimer(this);
  // Each tick runs one preview step through guarded, so an exception is logged instead of leaving
  // the slot. The timer is created stopped.
  connect(_preview_timer, &QTimer::timeout, this, [this] {
    guarded(lc_flight_planner_window(), QStringLiteral("Preview frame"), [this] { _preview_step(); });
  });
  _build_ui();
}

FlightPlanner::~FlightPlanner() {
  // Stopped first so that no tick reaches an object that is being torn down.
  _preview_timer->stop();
  // Both list callbacks capture this, so they are cleared before the planner's members go.
  _list->_on_reorder = nullptr;
  _list->_on_delete = nullptr;
  // The children outlive this part of the object; nothing they emit while Qt tears them down
  // may reach the editor's handlers.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
}

// Gives nullptr when the parent is absent or is not a FlightScene; callers must check.
FlightScene* FlightPlanner::_scene() const { return dynamic_cast<FlightScene*>(parent()); }

void FlightPlanner::_build_ui() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->setSpacing(6);

  auto* info = new QLabel(QStringLiteral(
      "Set the camera and volume parameters in the 3D view, then click 'Add Anchor' to record a keyframe. "
      "All parameters are interpolated between anchors."));
  info->setWordWrap(true);
  root->addWidget(info);

  auto* split = new QHBoxLayout();
  split->setSpacing(6);
  auto* left_v = new QVBoxLayout();
  left_v->setSpacing(4);

  // The first callback runs after an item is dragged to a new place, the second on a delete
  // request.
  _list = new _ReorderList([this] { _on_list_reordered(); }, [this] { _remove_selected(); });
  _list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // currentRowChanged passes -1 when no row is current.
  connect(_list, &QListWidget::currentRowChanged, this, [this](int idx) {
    guarded(lc_flight_planner_window(), QStringLiteral("Anchor selection"), [&] { _on_selection_changed(idx); });
  });
  _list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    guarded(lc_flight_planner_window(), QStringLiteral("Anchor list menu"), [&] { _show_ctx_menu(pos); });
  });
  left_v->addWidget(_list, 1);

  auto* nav1 = new QHBoxLayout();
  nav1->addWidget(command_button(this, QStringLiteral("Add Anchor"), &FlightPlanner::_add_anchor));
  nav1->addWidget(command_button(this, QStringLiteral("Remove"), &FlightPlanner::_remove_selected));
  nav1->addWidget(command_button(this, QStringLiteral("Duplicate"), &FlightPlanner::_duplicate_selected));
  left_v->addLayout(nav1);

  auto* nav2 = new QHBoxLayout();
  nav2->addWidget(command_button(this, QStringLiteral("Up"), &FlightPlanner::_move_up));
  nav2->addWidget(command_button(this, QStringLiteral("Down"), &FlightPlanner::_move_down));
  nav2->addWidget(command_button(this, QStringLiteral("Remove All"), &FlightPlanner::_remove_all));
  left_v->addLayout(nav2);

  auto* preset_row = new QHBoxLayout();
  _preset_btn = new QToolButton();
  _preset_btn->setText(QStringLiteral("\u2795 Insert Preset Movie"));
  _preset_btn->setToolTip(
      QStringLiteral("Append a group of anchors that play a preset camera motion, starting from the current 3D view. "
                     "The group can be selected, removed, or edited like any other anchors."));
  // InstantPopup opens the menu on a click; the button has no command of its own.
  _preset_btn->setPopupMode(QToolButton::InstantPopup);
  _preset_btn->setToolButtonStyle(Qt::ToolButtonTextOnly);
  _preset_btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* preset_menu = new QMenu(_preset_btn);
  for (const MoviePresetChoice& choice : MOVIE_PRESET_CHOICES) {
    auto* action =
        new QAction(QString::fromUtf8(choice.label.data(), static_cast<qsizetype>(choice.label.size())), _preset_btn);
    // Each action captures its own copy of the key, converted once here.
    const QString key = QString::fromUtf8(choice.key.data(), static_cast<qsizetype>(choice.key.size()));
    connect(action, &QAction::triggered, this, [this, key](bool) {
      guarded(lc_flight_planner_window(), QStringLiteral("Insert preset movie"), [&] { _insert_preset_movie(key); });
    });
    preset_menu->addAction(action);
  }
  _preset_btn->setMenu(preset_menu);
  preset_row->addWidget(_preset_btn);
  left_v->addLayout(preset_row);

  // Stretch factors 3 and 4 give the list 3/7 of the spare width and the detail tabs 4/7.
  split->addLayout(left_v, 3);
  split->addWidget(_build_detail_tabs(), 4);
  root->addLayout(split, 1);

  auto* bot = new QHBoxLayout();
  bot->addWidget(command_button(this, QStringLiteral("Preview"), &FlightPlanner::_on_preview));
  bot->addWidget(command_button(this, QStringLiteral("Stop Preview"), &FlightPlanner::_stop_preview));
  bot->addWidget(command_button(this, QStringLiteral("Generate Video"), &FlightPlanner::_on_generate));
  bot->addWidget(command_button(this, QStringLiteral("Save Path"), &FlightPlanner::_save_anchors));
  bot->addWidget(command_button(this, QStringLiteral("Load Path"), &FlightPlanner::_load_anchors));
  bot->addStretch();
  root->addLayout(bot);

  // The list is still empty here, so the detail pane starts disabled.
  _set_detail_enabled(false);
}

}  // namespace kestrel
