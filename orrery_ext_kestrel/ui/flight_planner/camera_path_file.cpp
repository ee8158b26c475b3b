#include "ui/flight_planner/camera_path_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <string>

#include "ui/flight_planner/frame_list.h"
#include "ui/flight_planner/preset_tables.h"

namespace kestrel {
namespace {

using Json = nlohmann::ordered_json;
using A = AnchorRecord;

// Deeper documents are no camera path, and nesting that deep would exhaust the stack on save.
constexpr int MAX_NESTING = 64;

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
  Json states = Json::object();
  for (const auto& [index, record] : anchor.volume_states()) states[std::to_string(index)] = record.json();
  object[std::string(A::VOLUME_STATES)] = std::move(states);
  return object;
}

// The whole name, decimal digits with an optional sign, within int range.
std::optional<int> volume_index_of(const std::string& name) {
  std::string_view digits = name;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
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

void check_timing(const Json& value, std::string_view key) {
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    fail("'" + std::string(key) + "' is not a finite number");
  }
}

VolumeStates volume_states_of(const Json& value) {
  if (!value.is_object()) fail("'volume_states' is not an object");
  VolumeStates states;
  for (const auto& [name, record] : value.items()) {
    const std::optional<int> index = volume_index_of(name);
    if (!index) fail("volume state name '" + name + "' is not a whole number");
    if (!record.is_object()) fail("the volume state of volume " + name + " is not an object");
    states.insert_or_assign(*index, VolumeStateRecord(record));
  }
  return states;
}

AnchorRecord anchor_of(const Json& element) {
  if (!element.is_object()) fail("not an object");
  Json members = Json::object();
  for (const auto& [key, value] : element.items()) {
    if (key != A::VOLUME_STATES) members[key] = value;
  }
  for (const auto& [key, fallback] : CAMERA_VECTOR_DEFAULTS) {
    const auto it = members.find(key);
    if (it == members.end()) {
      members[std::string(key)] = fallback;
    } else {
      check_camera_vector(*it, key);
    }
  }
  for (std::string_view key : {A::DWELL, A::DURATION}) {
    const auto it = members.find(key);
    if (it != members.end()) check_timing(*it, key);
  }
  AnchorRecord anchor(std::move(members));
  const auto states = element.find(A::VOLUME_STATES);
  if (states != element.end()) anchor.set_volume_states(volume_states_of(*states));
  return anchor;
}

// The anchor list of a document: an array, or the "anchors" member of an object.
const Json& anchor_list_of(const Json& document) {
  static const Json no_anchors = Json::array();
  if (!document.is_object()) return document;
  const auto it = document.find("anchors");
  return it == document.end() ? no_anchors : *it;
}

Json parse_document(std::string_view text) {
  // The parser would skip a byte-order mark silently; the file format has none.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") fail("the file starts with a byte-order mark");
  const Json::parser_callback_t depth_guard = [](int depth, Json::parse_event_t, Json&) {
    if (depth > MAX_NESTING) fail("the document is nested more than " + std::to_string(MAX_NESTING) + " levels deep");
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), depth_guard);
  } catch (const Json::exception& error) {
    fail(std::string("not valid JSON: ") + error.what());
  }
}

}  // namespace

std::string camera_path_to_text(const std::vector<AnchorRecord>& anchors) {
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
  const Json document = parse_document(text);
  const Json& list = anchor_list_of(document);
  std::vector<AnchorRecord> anchors;
  if (list.is_array()) {
    anchors.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      try {
        anchors.push_back(anchor_of(list[i]));
      } catch (const std::exception& error) {
        fail(anchor_context(i) + error.what());
      }
    }
  } else if (list.is_string() || list.is_object()) {
    // An empty text or object is an empty list; anything in them is no anchor.
    if (!list.empty() && !(list.is_string() && list.get<std::string>().empty())) {
      fail(anchor_context(0) + "not an object");
    }
  } else {
    fail("the file holds no list of anchors");
  }
  try {
    // Counted with the loop closed: the most frames the preview or a movie can ask for.
    count_path_frames(anchors, true, PREVIEW_INTERVAL_MS);
  } catch (const std::exception& error) {
    fail(error.what());
  }
  return anchors;
}

void save_camera_path(const QString& path, const std::vector<AnchorRecord>& anchors) {
  const std::string name = QFileInfo(path).fileName().toStdString();
  try {
    const std::string text = camera_path_to_text(anchors);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail(file.errorString().toStdString());
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
      fail(file.errorString().toStdString());
    }
    if (!file.commit()) fail(file.errorString().toStdString());
  } catch (const std::exception& error) {
    fail("Cannot save camera path '" + name + "': " + error.what());
  }
}

std::vector<AnchorRecord> load_camera_path(const QString& path) {
  const std::string name = QFileInfo(path).fileName().toStdString();
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) fail(file.errorString().toStdString());
    return camera_path_from_text(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } catch (const std::exception& error) {
    fail("Cannot load camera path '" + name + "': " + error.what());
  }
}

}  // namespace kestrel
