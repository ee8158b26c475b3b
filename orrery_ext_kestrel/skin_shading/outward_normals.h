#pragma once
// Point normals for the closed surfaces a contour of a zero-padded volume gives.

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace kestrel {

// `surface` with point normals, each connected piece facing out of what it encloses and its
// polygons wound to match. A contour winds neighbouring triangles consistently already, so the
// sign of each piece's enclosed volume settles its orientation: no serial walk from triangle to
// neighbour is needed. Pieces must be closed, as contours of a zero-padded volume are. The work
// is split among threads; every sum still adds its terms in polygon order, so the
// normals and windings are those of a single-threaded walk to the last bit.
vtkSmartPointer<vtkPolyData> with_outward_point_normals(vtkPolyData* surface);

}  // namespace kestrel
