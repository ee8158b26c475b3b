#pragma once
// Writes small DICOM files byte by byte (explicit VR little endian), so tests can make both
// valid files and files that lie about their contents.

#include <QByteArray>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::test {

class DicomBytes {
 public:
  DicomBytes& u16(std::uint16_t v) {
    bytes_.append(static_cast<char>(v & 0xFF));
    bytes_.append(static_cast<char>(v >> 8));
    return *this;
  }
  DicomBytes& u32(std::uint32_t v) {
    return u16(static_cast<std::uint16_t>(v & 0xFFFF)).u16(static_cast<std::uint16_t>(v >> 16));
  }
  DicomBytes& raw(const QByteArray& b) {
    bytes_.append(b);
    return *this;
  }
  // An element with a short-form value representation (2-byte length), value padded to even length.
  DicomBytes& element(std::uint16_t group, std::uint16_t element, const char* vr, QByteArray value, char pad = ' ') {
    if (value.size() % 2) value.append(pad);
    u16(group).u16(element).raw(QByteArray(vr, 2)).u16(static_cast<std::uint16_t>(value.size()));
    return raw(value);
  }
  DicomBytes& us(std::uint16_t group, std::uint16_t elem, std::uint16_t value) {
    u16(group).u16(elem).raw("US").u16(2);
    return u16(value);
  }
  DicomBytes& text(std::uint16_t group, std::uint16_t elem, const char* vr, const std::string& value) {
    return element(group, elem, vr, QByteArray::fromStdString(value));
  }
  // A long-form header (OB, OW, SQ, UN...): 4-byte length, which may lie.
  DicomBytes& long_header(std::uint16_t group, std::uint16_t elem, const char* vr, std::uint32_t length) {
    u16(group).u16(elem).raw(QByteArray(vr, 2)).u16(0);
    return u32(length);
  }
  // Sequences and items of undefined length, closed by their delimiters.
  DicomBytes& begin_sequence(std::uint16_t group, std::uint16_t elem) {
    return long_header(group, elem, "SQ", 0xFFFFFFFF);
  }
  DicomBytes& end_sequence() { return u16(0xFFFE).u16(0xE0DD).u32(0); }
  DicomBytes& begin_item() { return u16(0xFFFE).u16(0xE000).u32(0xFFFFFFFF); }
  DicomBytes& end_item() { return u16(0xFFFE).u16(0xE00D).u32(0); }
  const QByteArray& bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
};

// Preamble, "DICM" and a meta group naming explicit VR little endian.
inline DicomBytes dicom_start(const std::string& syntax = "1.2.840.10008.1.2.1") {
  DicomBytes d;
  d.raw(QByteArray(128, '\0')).raw("DICM");
  QByteArray uid = QByteArray::fromStdString(syntax);
  return d.element(0x0002, 0x0010, "UI", uid, '\0');
}

// The geometry an enhanced file keeps in a functional-group item: Plane Position, Plane
// Orientation and Pixel Measures.
struct DicomFrameGroup {
  std::optional<std::array<double, 3>> position;
  std::optional<std::array<double, 6>> orientation;
  std::optional<std::array<double, 2>> pixel_spacing;  // (row spacing, column spacing) as in the file
  std::optional<double> slice_spacing;
  std::optional<double> slice_thickness;
  std::optional<std::pair<double, double>> rescale;  // Pixel Value Transformation: slope, intercept
};

struct DicomImageSpec {
  std::uint16_t rows = 3;
  std::uint16_t columns = 4;
  std::uint16_t frames = 1;
  bool is_signed = false;
  std::optional<std::array<double, 3>> position;
  std::optional<std::array<double, 2>> pixel_spacing;  // (row spacing, column spacing) as in the file
  std::optional<std::pair<double, double>> rescale;    // slope, intercept
  std::optional<std::array<double, 6>> orientation;    // row cosines, then column cosines
  std::optional<int> instance_number;
  std::optional<std::string> series_uid;
  std::optional<std::string> position_text;       // written as it is, in place of `position`
  std::optional<double> slice_spacing;            // Spacing Between Slices
  std::optional<std::string> pixel_spacing_text;  // written as it is, in place of `pixel_spacing`
  std::optional<double> slice_thickness;
  std::vector<double> frame_offsets;              // Grid Frame Offset Vector
  std::optional<std::string> frame_offsets_text;  // written as it is, in place of `frame_offsets`
  std::optional<DicomFrameGroup> shared_group;
  std::vector<DicomFrameGroup> frame_groups;  // one Per-frame Functional Groups item each
};

inline std::string number_list(std::initializer_list<double> values) {
  std::string text;
  for (double v : values) {
    if (!text.empty()) text += '\\';
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    text += buffer;
  }
  return text;
}

inline void write_frame_group(DicomBytes& d, const DicomFrameGroup& group) {
  d.begin_item();
  if (const auto& p = group.position) {
    d.begin_sequence(0x0020, 0x9113).begin_item();
    d.text(0x0020, 0x0032, "DS", number_list({(*p)[0], (*p)[1], (*p)[2]}));
    d.end_item().end_sequence();
  }
  if (const auto& o = group.orientation) {
    d.begin_sequence(0x0020, 0x9116).begin_item();
    d.text(0x0020, 0x0037, "DS", number_list({(*o)[0], (*o)[1], (*o)[2], (*o)[3], (*o)[4], (*o)[5]}));
    d.end_item().end_sequence();
  }
  if (group.pixel_spacing || group.slice_spacing || group.slice_thickness) {
    d.begin_sequence(0x0028, 0x9110).begin_item();
    if (group.slice_thickness) d.text(0x0018, 0x0050, "DS", number_list({*group.slice_thickness}));
    if (group.slice_spacing) d.text(0x0018, 0x0088, "DS", number_list({*group.slice_spacing}));
    if (const auto& s = group.pixel_spacing) d.text(0x0028, 0x0030, "DS", number_list({(*s)[0], (*s)[1]}));
    d.end_item().end_sequence();
  }
  if (const auto& r = group.rescale) {
    d.begin_sequence(0x0028, 0x9145).begin_item();
    d.text(0x0028, 0x1052, "DS", number_list({r->second}));
    d.text(0x0028, 0x1053, "DS", number_list({r->first}));
    d.end_item().end_sequence();
  }
  d.end_item();
}

// The header of a 16-bit grey image, up to (not including) the pixel data.
inline DicomBytes dicom_header(const DicomImageSpec& spec) {
  DicomBytes d = dicom_start();
  if (spec.slice_thickness) d.text(0x0018, 0x0050, "DS", number_list({*spec.slice_thickness}));
  if (spec.slice_spacing) d.text(0x0018, 0x0088, "DS", number_list({*spec.slice_spacing}));
  if (spec.series_uid) d.element(0x0020, 0x000E, "UI", QByteArray::fromStdString(*spec.series_uid), '\0');
  if (spec.instance_number) d.text(0x0020, 0x0013, "IS", std::to_string(*spec.instance_number));
  if (spec.position_text)
    d.text(0x0020, 0x0032, "DS", *spec.position_text);
  else if (spec.position)
    d.text(0x0020, 0x0032, "DS", number_list({(*spec.position)[0], (*spec.position)[1], (*spec.position)[2]}));
  if (spec.orientation) {
    const auto& o = *spec.orientation;
    d.text(0x0020, 0x0037, "DS", number_list({o[0], o[1], o[2], o[3], o[4], o[5]}));
  }
  d.us(0x0028, 0x0002, 1);
  if (spec.frames != 1) d.text(0x0028, 0x0008, "IS", std::to_string(spec.frames));
  d.us(0x0028, 0x0010, spec.rows).us(0x0028, 0x0011, spec.columns);
  if (spec.pixel_spacing_text)
    d.text(0x0028, 0x0030, "DS", *spec.pixel_spacing_text);
  else if (spec.pixel_spacing)
    d.text(0x0028, 0x0030, "DS", number_list({(*spec.pixel_spacing)[0], (*spec.pixel_spacing)[1]}));
  d.us(0x0028, 0x0100, 16).us(0x0028, 0x0101, 16).us(0x0028, 0x0102, 15).us(0x0028, 0x0103, spec.is_signed ? 1 : 0);
  if (spec.rescale) {
    d.text(0x0028, 0x1052, "DS", number_list({spec.rescale->second}));
    d.text(0x0028, 0x1053, "DS", number_list({spec.rescale->first}));
  }
  if (spec.frame_offsets_text) {
    d.text(0x3004, 0x000C, "DS", *spec.frame_offsets_text);
  } else if (!spec.frame_offsets.empty()) {
    std::string offsets;
    for (const double offset : spec.frame_offsets) offsets += (offsets.empty() ? "" : "\\") + number_list({offset});
    d.text(0x3004, 0x000C, "DS", offsets);
  }
  if (spec.shared_group) {
    d.begin_sequence(0x5200, 0x9229);
    write_frame_group(d, *spec.shared_group);
    d.end_sequence();
  }
  if (!spec.frame_groups.empty()) {
    d.begin_sequence(0x5200, 0x9230);
    for (const DicomFrameGroup& group : spec.frame_groups) write_frame_group(d, group);
    d.end_sequence();
  }
  return d;
}

// A whole 16-bit image; pixel (f, y, x) holds value(f, y, x).
template <class Value>
QByteArray dicom_image(const DicomImageSpec& spec, Value value) {
  DicomBytes d = dicom_header(spec);
  const std::uint32_t count = std::uint32_t{spec.frames} * spec.rows * spec.columns;
  d.long_header(0x7FE0, 0x0010, "OW", count * 2);
  for (std::uint16_t f = 0; f < spec.frames; ++f)
    for (std::uint16_t y = 0; y < spec.rows; ++y)
      for (std::uint16_t x = 0; x < spec.columns; ++x) d.u16(static_cast<std::uint16_t>(value(f, y, x)));
  return d.bytes();
}

}  // namespace kestrel::test
