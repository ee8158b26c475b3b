#pragma once
// The JSON of a camera-path file, parsed as its bytes arrive: each piece is checked before the
// parser sees it, and the anchors are handed on one by one as they close, so neither the text nor
// the document of a long file is ever held whole.

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

namespace kestrel {

// No text of a camera-path file (a value or a member name, in bytes of UTF-8), no number and no
// run of white space is longer than this.
inline constexpr std::size_t MAX_PATH_RUN_BYTES = std::size_t{1} << 20;

// Where the anchors of a document go as they are read.
struct AnchorListReader {
  // A list of anchors opens: the top-level array, or an array that is the value of the top-level
  // object's "anchors" member (once for each such member; the document keeps the last).
  std::function<void()> start;
  // The next element of that list, in order; it is not kept in the document.
  std::function<void(nlohmann::ordered_json element)> element;
};

// The next piece of the text, empty at its end; valid until the next call.
using NextPiece = std::function<std::string_view()>;

// The document, with each list of anchors left empty (its elements went to `anchors`) and without
// the members of a top-level object other than "anchors", which no load uses. Throws
// std::runtime_error with the reason for a byte-order mark, a NUL byte, text that is not UTF-8
// JSON or holds anything but white space after the value, nesting deeper than 64 levels, or a
// text, number or run of white space longer than MAX_PATH_RUN_BYTES; and passes on what
// `anchors` throws. The parser reads no further than the first of these.
nlohmann::ordered_json read_path_document(const NextPiece& next, const AnchorListReader& anchors);

}  // namespace kestrel
