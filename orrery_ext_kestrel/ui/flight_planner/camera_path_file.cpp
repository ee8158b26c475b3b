#include "ui/flight_planner/camera_path_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "orrery/utils/readers/native_path.h"
#include "orrery/utils/whole_file_save.h"
#include "ui/flight_planner/camera_math.h"
#include "ui/flight_planner/camera_path_json.h"
#include "ui/flight_planner/frame_list.h"
#include "ui/flight_planner/json_numbers.h"
#include "ui/flight_planner/preset_tables.h"

namespace kestrel {
namespace {

using Json = nlohmann::ordered_json;
using A = AnchorRecord;

constexpr std::array<std::pair<std::string_view, Vec3>, 3> CAMERA_VECTOR_DEFAULTS{{
    {A::POSITION, {0.0, 0.0, 0.0}},
    {A::FOCAL_POINT, {0.0, 0.0, 0.0}},
    {A::VIEW_UP, {0.0, 0.0, 1.0}},
}};

[[noreturn]] void fail(const std::string& reason) { throw std::runtime_error(reason); }

std::string anchor_context(std::size_t index) { return "anchor " + std::to_string(index + 1) + ": "; }

bool all_numbers_finite(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_float:
      return std::isfinite(value.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
      for (const Json& element : value) {
        if (!all_numbers_finite(element)) return false;
      }
      return true;
    default:
      return true;
  }
}

Json anchor_to_json(const AnchorRecord& anchor) {
  Json object = anchor.members();
  for (const auto& [key, fallback] : CAMERA_VECTOR_DEFAULTS) {
    if (!object.contains(key)) object[std::string(key)] = fallback;
  }
  // The indices are unique: appended, not looked up, as the ordered object's lookup walks every
  // member, and an anchor of 100,000 states took minutes to save.
  Json states = Json::object();
  auto& members = states.get_ref<Json::object_t&>();
  members.reserve(anchor.volume_states().size());
  for (const auto& [index, record] : anchor.volume_states()) members.emplace_back(std::to_string(index), record.json());
  object[std::string(A::VOLUME_STATES)] = std::move(states);
  return object;
}

// The whole name, decimal digits after one optional sign, within int range.
std::optional<int> volume_index_of(const std::string& name) {
  std::string_view digits = name;
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  // from_chars takes a minus sign of its own, which would let "+-5" through.
  const std::size_t first_digit = !plus && !digits.empty() && digits.front() == '-' ? 1 : 0;
  if (digits.size() <= first_digit || digits[first_digit] < '0' || digits[first_digit] > '9') return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

void check_camera_vector(const Json& value, std::string_view key) {
  if (!value.is_array() || value.size() < 3) fail("'" + std::string(key) + "' is not a list of at least 3 numbers");
  for (const Json& element : value) {
    if (!element.is_number() || !std::isfinite(element.get<double>())) {
      fail("'" + std::string(key) + "' holds a value that is not a finite number");
    }
  }
}

// The camera turns the view-up into a unit vector by its length: a length that overflows would
// make it (0, 0, 0) and the view blank, and (0, 0, 0) gives no direction at all. A very short
// one is still a direction: it is rescaled wherever its length is needed.
void check_view_up(const Json& value) {
  const double x = value[0].get<double>();
  const double y = value[1].get<double>();
  const double z = value[2].get<double>();
  const double length = std::sqrt(x * x + y * y + z * z);
  if (!std::isfinite(length)) fail("'view_up' is so long that its length cannot be computed in finite numbers");
  if (x == 0.0 && y == 0.0 && z == 0.0) fail("'view_up' has zero length and gives no direction");
}

// Below this sine of the angle between view-up and viewing direction the two count as one line.
// The frame list's normalising adds 1e-12 to each length, so its right axis is off by about
// 1e-12 / sine of its length: invisible down to here, and the frame collapses further on.
constexpr double MIN_VIEW_UP_SINE = 1e-6;

Vec3 unit_of(const Vec3& v) {
  const Vec3 scaled = vec_rescaled(v);
  return vec_scale(scaled, 1.0 / vec_norm(scaled));
}

// The view is built from the direction from position to focal point and the view-up across it:
// a camera on its focal point, or a view-up along that direction, gives a view of all-zero rows,
// which shows black. The squared distance is what the view works from, so it must not underflow.
void check_viewing_direction(const AnchorRecord& anchor) {
  const std::optional<Vec3> position = anchor.position();
  const std::optional<Vec3> focal_point = anchor.focal_point();
  const std::optional<Vec3> view_up = anchor.view_up();
  if (!position || !focal_point || !view_up) return;  // refused as the anchor converted
  const Vec3 direction = vec_sub(*focal_point, *position);
  // Refused with the frames that cannot be computed in finite numbers.
  if (!std::isfinite(direction[0]) || !std::isfinite(direction[1]) || !std::isfinite(direction[2])) return;
  if (direction == Vec3{0.0, 0.0, 0.0}) {
    fail("'position' and 'focal_point' are the same point and give no viewing direction");
  }
  if (vec_dot(direction, direction) < std::numeric_limits<double>::min()) {
    fail("'position' and 'focal_point' are too close together to give a viewing direction");
  }
  if (vec_norm(vec_cross(unit_of(direction), unit_of(*view_up))) < MIN_VIEW_UP_SINE) {
    fail("'view_up' lies along the viewing direction");
  }
}

void check_timing(const Json& value, std::string_view key) {
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    fail("'" + std::string(key) + "' is not a finite number");
  }
}

// How far from the origin the view's geometry reaches, in mm, as the main window bounds volumes.
constexpr double VIEW_REACH_MM = 1e15;

// The lens members the view is given, each when present. A view angle of 0 or of 180 degrees and
// more, or a parallel scale of 0 or less, gives the view no picture at all; a clipping distance of
// 0 or less, or far past the reach of the geometry, gives no depth range the view can draw in
// ([1e300, 1e301] showed black). The view angle and clipping range are blended between anchors,
// so each anchor's own must hold. What the view's camera gives always passes: its view angle lies
// within (0, 179] and its clipping distances above 0; near after far is put in order by the view.
void check_lens(const Json* clipping_range, const Json* view_angle, const Json* parallel_scale) {
  if (clipping_range != nullptr) {
    const std::optional<std::array<double, 2>> range = json_numbers<2>(*clipping_range);
    if (!range) fail("'clipping_range' is not a list of at least 2 numbers");
    for (const double distance : *range) {
      if (!(distance > 0.0 && distance <= VIEW_REACH_MM)) {
        char reach[32];
        std::snprintf(reach, sizeof reach, "%g", VIEW_REACH_MM);
        fail(std::string("'clipping_range' holds a distance that is not between 0 and ") + reach + " mm");
      }
    }
  }
  if (view_angle != nullptr) {
    const double degrees = view_angle->is_number() ? view_angle->get<double>() : 0.0;
    if (!(degrees > 0.0 && degrees < 180.0)) fail("'view_angle' is not a number between 0 and 180 degrees");
  }
  if (parallel_scale != nullptr) {
    const double scale = parallel_scale->is_number() ? parallel_scale->get<double>() : 0.0;
    if (!(scale > 0.0 && std::isfinite(scale))) fail("'parallel_scale' is not a number greater than 0");
  }
}

VolumeStates volume_states_of(Json& value) {
  if (!value.is_object()) fail("'volume_states' is not an object");
  VolumeStates states;
  for (auto& [name, record] : value.get_ref<Json::object_t&>()) {
    const std::optional<int> index = volume_index_of(name);
    if (!index) fail("volume state name '" + name + "' is not a whole number");
    if (!record.is_object()) fail("the volume state of volume " + name + " is not an object");
    states.insert_or_assign(*index, VolumeStateRecord(std::move(record)));
  }
  return states;
}

// Takes the element's members over rather than copying them: a file of a few hundred thousand
// anchors would otherwise be held twice while it converts. One walk finds the members checked
// here (read_path_document builds objects with unique names); the ordered object's lookup by
// name walks every member each time.
AnchorRecord anchor_of(Json& element) {
  if (!element.is_object()) fail("not an object");
  auto& own = element.get_ref<Json::object_t&>();
  std::array<const Json*, CAMERA_VECTOR_DEFAULTS.size()> vectors{};
  const Json* dwell = nullptr;
  const Json* duration = nullptr;
  const Json* clipping_range = nullptr;
  const Json* view_angle = nullptr;
  const Json* parallel_scale = nullptr;
  std::optional<Json> states;
  for (auto it = own.begin(); it != own.end();) {
    const std::string& key = it->first;
    if (key == A::VOLUME_STATES) {
      states = std::move(it->second);
      it = own.erase(it);
      continue;
    }
    if (key == A::DWELL) dwell = &it->second;
    if (key == A::DURATION) duration = &it->second;
    if (key == A::CLIPPING_RANGE) clipping_range = &it->second;
    if (key == A::VIEW_ANGLE) view_angle = &it->second;
    if (key == A::PARALLEL_SCALE) parallel_scale = &it->second;
    for (std::size_t k = 0; k < vectors.size(); ++k) {
      if (key == CAMERA_VECTOR_DEFAULTS[k].first) vectors[k] = &it->second;
    }
    ++it;
  }
  std::array<bool, CAMERA_VECTOR_DEFAULTS.size()> missing{};
  for (std::size_t k = 0; k < vectors.size(); ++k) {
    missing[k] = vectors[k] == nullptr;
    if (!missing[k]) check_camera_vector(*vectors[k], CAMERA_VECTOR_DEFAULTS[k].first);
    if (!missing[k] && CAMERA_VECTOR_DEFAULTS[k].first == A::VIEW_UP) check_view_up(*vectors[k]);
  }
  if (dwell != nullptr) check_timing(*dwell, A::DWELL);
  if (duration != nullptr) check_timing(*duration, A::DURATION);
  check_lens(clipping_range, view_angle, parallel_scale);
  own.reserve(own.size() + static_cast<std::size_t>(std::count(missing.begin(), missing.end(), true)));
  for (std::size_t k = 0; k < missing.size(); ++k) {
    const auto& [key, fallback] = CAMERA_VECTOR_DEFAULTS[k];
    if (missing[k]) own.emplace_back(std::string(key), fallback);
  }
  AnchorRecord anchor(std::move(element));
  if (states) anchor.set_volume_states(volume_states_of(*states));
  return anchor;
}

// The anchor list of a document: an array, the "anchors" member of an object, or null when an
// object has no such member.
Json* anchor_list_of(Json& document) {
  if (!document.is_object()) return &document;
  const auto it = document.find("anchors");
  return it == document.end() ? nullptr : &*it;
}

// A lower bound of the path's frame count (count_path_frames, without the loop: that is the
// editor's setting, not the file's), kept as the anchors are read so that a long file is refused
// at the anchor that passes the cap; the whole count decides once every anchor is in. Each
// anchor's own timing must be playable too, as the loop's last transition uses the last anchor's.
class PathLength {
 public:
  void add(const AnchorRecord& anchor) {
    const std::int64_t frames = anchor_frame_count(anchor, _fps);
    _frames += _last;
    _last = frames;
    if (_frames > MAX_PATH_FRAMES) refuse_path_length();
  }

 private:
  int _fps = preview_fps(PREVIEW_INTERVAL_MS);
  std::int64_t _frames = 0;  // of the transitions before the last anchor added
  std::int64_t _last = 0;
};

[[noreturn]] void refuse_file_size() {
  fail("the file is larger than " + std::to_string(MAX_PATH_FILE_BYTES >> 30) +
       " GiB, far more than any camera path holds");
}

// A camera-path file opened for reading in pieces. What is not a regular file is refused before
// it is opened: a pipe would hold the window until some other program writes to it, and a
// device such as /dev/zero never ends. The read stops past the size bound, so a file that grows
// after the size was looked at cannot run away with the time either.
class PathFileReader {
 public:
  explicit PathFileReader(const QString& path) {
    const QByteArray native = orrery::readers::native_path(path);
    if (orrery::readers::regular_file_size(native) > MAX_PATH_FILE_BYTES) refuse_file_size();
    // Non-blocking, so that a pipe put in the file's place since the check cannot hold the open.
    _fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (_fd < 0) fail(std::string("Cannot open the file: ") + std::strerror(errno));
    struct stat info {};
    if (::fstat(_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(_fd);
      fail("Not a regular file");
    }
  }
  ~PathFileReader() { ::close(_fd); }
  PathFileReader(const PathFileReader&) = delete;
  PathFileReader& operator=(const PathFileReader&) = delete;

  std::string_view next_piece() {
    while (true) {
      const ssize_t got = ::read(_fd, _piece.data(), _piece.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail(std::string("Cannot read the file: ") + std::strerror(errno));
      _read += static_cast<std::uint64_t>(got);
      if (_read > MAX_PATH_FILE_BYTES) refuse_file_size();
      return {_piece.data(), static_cast<std::size_t>(got)};
    }
  }

 private:
  int _fd = -1;
  std::uint64_t _read = 0;
  std::array<char, 1 << 16> _piece{};
};

// The anchors of a file, converted and counted one by one as the parser closes them: a file
// that passes the frame cap, or holds a faulty anchor, is refused there and read no further.
class AnchorCollector {
 public:
  AnchorListReader reader() {
    return {.start = [this] { start(); }, .element = [this](Json element) { add(std::move(element)); }};
  }
  // The anchors of the last list read.
  std::vector<AnchorRecord> take() { return std::move(_anchors); }

 private:
  void start() {
    _anchors.clear();
    _length = PathLength();
  }

  void add(Json element) {
    const std::size_t index = _anchors.size();
    try {
      _anchors.push_back(anchor_of(element));
      _length.add(_anchors.back());
    } catch (const std::exception& error) {
      fail(anchor_context(index) + error.what());
    }
  }

  std::vector<AnchorRecord> _anchors;
  PathLength _length;
};

// `collected` holds the elements of the document's list of anchors, which the document holds
// empty.
std::vector<AnchorRecord> anchors_of(Json document, AnchorCollector& collected) {
  Json no_anchors = Json::array();
  Json* found = anchor_list_of(document);
  Json& list = found != nullptr ? *found : no_anchors;
  std::vector<AnchorRecord> anchors;
  if (list.is_array()) {
    anchors = collected.take();
  } else if (list.is_string() || list.is_object()) {
    // An empty text or object is an empty list; anything in them is no anchor.
    if (!list.empty() && !(list.is_string() && list.get<std::string>().empty())) {
      fail(anchor_context(0) + "not an object");
    }
  } else {
    fail("the file holds no list of anchors");
  }
  try {
    count_path_frames(anchors, false);
    check_frames_finite(anchors);
  } catch (const std::exception& error) {
    fail(error.what());
  }
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    try {
      check_viewing_direction(anchors[i]);
    } catch (const std::exception& error) {
      fail(anchor_context(i) + error.what());
    }
  }
  return anchors;
}

}  // namespace

std::string camera_path_to_text(const std::vector<AnchorRecord>& anchors) {
  // What is written must load again.
  try {
    count_path_frames(anchors, false);
  } catch (const std::invalid_argument& error) {
    fail(error.what());
  }
  Json document = Json::array();
  for (const AnchorRecord& anchor : anchors) document.push_back(anchor_to_json(anchor));
  if (!all_numbers_finite(document)) fail("a value is not a finite number and has no JSON form");
  try {
    return document.dump(2, ' ', true);
  } catch (const Json::exception& error) {
    fail(std::string("a value has no JSON form: ") + error.what());
  }
}

std::vector<AnchorRecord> camera_path_from_text(std::string_view text) {
  AnchorCollector collected;
  Json document =
      read_path_document([text]() mutable { return std::exchange(text, std::string_view()); }, collected.reader());
  return anchors_of(std::move(document), collected);
}

void save_camera_path(const QString& path, const std::vector<AnchorRecord>& anchors) {
  const std::string name = QFileInfo(path).fileName().toStdString();
  try {
    // What is saved must load again.
    PathLength length;
    for (const AnchorRecord& anchor : anchors) length.add(anchor);
    const std::string text = camera_path_to_text(anchors);
    // A full disk must not leave an empty file in place of the user's saved path.
    orrery::save_whole_file(path, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  } catch (const std::exception& error) {
    fail("Cannot save camera path '" + name + "': " + error.what());
  }
}

std::vector<AnchorRecord> load_camera_path(const QString& path) {
  const std::string name = QFileInfo(path).fileName().toStdString();
  try {
    PathFileReader file(path);
    AnchorCollector collected;
    Json document = read_path_document([&file] { return file.next_piece(); }, collected.reader());
    return anchors_of(std::move(document), collected);
  } catch (const std::exception& error) {
    fail("Cannot load camera path '" + name + "': " + error.what());
  }
}

}  // namespace kestrel
