// Key functions of the module's abstract interfaces: their type information lives here.
#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/volume_state_target.h"

namespace kestrel {

FlightScene::~FlightScene() = default;
VolumeStateTarget::~VolumeStateTarget() = default;

}  // namespace kestrel
