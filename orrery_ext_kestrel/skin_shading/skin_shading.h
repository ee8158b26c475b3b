#pragma once
// The isosurface module's public API in one include.

#include "skin_shading/geometry_cache_key.h"
#include "skin_shading/isosurface.h"
#include "skin_shading/skin_shading_options.h"
#include "skin_shading/surface_level.h"
#include "skin_shading/surface_material.h"
