#pragma once
// The camera-path file: a JSON array of anchors, indent 2, pure ASCII, volume states last.
// Loading also accepts an object whose "anchors" member holds the array.

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/flight_planner/anchor_record.h"

namespace kestrel {

// A larger file is refused before it is read. The frame cap allows at most 864,000 anchors (a
// transition takes 3 frames at least), and the editor writes an anchor in under 800 bytes, plus
// about 1,300 per volume state, with every number at its widest: a path at the anchor limit with
// one volume's states is under 1.8 GB.
inline constexpr std::uint64_t MAX_PATH_FILE_BYTES = std::uint64_t{4} << 30;

// The text of a file; throws std::runtime_error for a value that has no JSON form and for a
// path too long to load again.
std::string camera_path_to_text(const std::vector<AnchorRecord>& anchors);

// Parses and checks a whole text as load_camera_path does a file; returns the anchors only when
// every one converts and can be shown. Throws std::runtime_error with the reason for: a
// byte-order mark, text that is not UTF-8 JSON or holds anything but white space after the value
// (a NUL byte included), a text, number or run of white space longer than 1 MiB, a top level that
// is no anchor list, an anchor that is not an object, a position, focal_point or view_up that is
// not an array of at least 3 finite numbers, a view_up whose length overflows or is zero, a
// position on its focal point or too close to it to give a direction, a view_up along the viewing
// direction, a dwell or duration that is not a finite number, a view_angle outside (0, 180)
// degrees, a clipping_range whose distances are not above 0 and within 1e15 mm, a parallel_scale
// not above 0, volume states that are not an object of objects under decimal-integer names, a
// path of more than MAX_PATH_FRAMES frames (count_path_frames without the loop), or frames
// between two anchors (the loop's closing pair included) that cannot be computed in finite
// numbers. The anchors are checked as they are read: a path past the frame cap or a faulty anchor
// is refused there, before what follows.
std::vector<AnchorRecord> camera_path_from_text(std::string_view text);

// Writes through a temporary file renamed into place, so a failed save leaves the old file.
// Throws std::runtime_error naming the file; a path too long to load again is refused.
void save_camera_path(const QString& path, const std::vector<AnchorRecord>& anchors);
// Throws std::runtime_error naming the file; nothing is returned unless the whole file loads.
// Anything but a regular file, and a file over MAX_PATH_FILE_BYTES, is refused unread; the rest
// is parsed as it is read, so a file is read no further than its first fault.
std::vector<AnchorRecord> load_camera_path(const QString& path);

}  // namespace kestrel
