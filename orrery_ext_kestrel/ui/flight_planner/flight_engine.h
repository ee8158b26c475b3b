#pragma once
// Everything of the key-frame engine in one include.

#include "ui/flight_planner/anchor_record.h"
#include "ui/flight_planner/camera_math.h"
#include "ui/flight_planner/camera_path_file.h"
#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/frame_list.h"
#include "ui/flight_planner/painter_state_target.h"
#include "ui/flight_planner/preset_anchors.h"
#include "ui/flight_planner/preset_tables.h"
#include "ui/flight_planner/scene_ops.h"
#include "ui/flight_planner/volume_state_blend.h"
#include "ui/flight_planner/volume_state_record.h"
#include "ui/flight_planner/volume_state_target.h"
