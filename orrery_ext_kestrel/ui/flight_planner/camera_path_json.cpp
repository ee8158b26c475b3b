#include "ui/flight_planner/camera_path_json.h"

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrel {
namespace {

using Json = nlohmann::ordered_json;

// Deeper documents are no camera path, and nesting that deep would exhaust the stack on save.
constexpr int MAX_NESTING = 64;

[[noreturn]] void fail(const std::string& reason) { throw std::runtime_error(reason); }

// The byte of `text` at or before `at` that starts a character as the parser quotes it: a
// character of UTF-8, or a control character written "<U+000A>".
std::size_t character_start(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  constexpr std::size_t WRITTEN_LENGTH = 8;
  const std::size_t opening = text.rfind("<U+", at);
  if (opening != std::string_view::npos && opening < at && at < opening + WRITTEN_LENGTH) return opening;
  return at;
}

// The parser quotes everything it read of the token that failed, white space before it
// included: a text left open near the end of a large file would fill the message box. Both
// ends are kept.
std::string shortened_last_read(std::string text) {
  constexpr std::string_view LAST_READ = "; last read: '";
  constexpr std::size_t KEPT_AT_EACH_END = 40;
  const std::size_t at = text.find(LAST_READ);
  if (at == std::string::npos) return text;
  const std::size_t begin = at + LAST_READ.size();
  const std::size_t end = text.size() > begin && text.back() == '\'' ? text.size() - 1 : text.size();
  if (end - begin <= 2 * KEPT_AT_EACH_END + 3) return text;
  const std::size_t head_end = character_start(text, begin + KEPT_AT_EACH_END);
  const std::size_t tail_begin = character_start(text, end - KEPT_AT_EACH_END);
  return text.substr(0, head_end) + "..." + text.substr(tail_begin);
}

// The parser's report in the viewer's words: without the library's tag and its "parse error",
// with the position and the parser's description of what was wrong. `position` (" at line 2,
// column 5") is used when the library's text holds none of its own.
std::string json_failure_text(const nlohmann::detail::exception& error, const std::string& position) {
  constexpr std::string_view LIBRARY_TAG = "[json.exception.";
  constexpr std::string_view PARSE_ERROR = "parse error";
  std::string_view text = error.what();
  if (text.starts_with(LIBRARY_TAG)) {
    if (const std::size_t end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  std::string said;
  if (text.starts_with(PARSE_ERROR)) {
    text.remove_prefix(PARSE_ERROR.size());  // the library's own position and ": " follow
    said = std::string(text);
  } else {
    said = position + ": " + std::string(text);
  }
  return "not valid JSON" + shortened_last_read(std::move(said));
}

// Builds the document in one pass, in time linear in the text. The parser's callback form walks
// each container again after every object it closes, and the ordered object finds a member by
// walking its list: together they made a file of a few MB take minutes. Here the nesting depth
// is counted as containers open, and members are appended through an index of their names; a
// repeated name keeps the place of its first use and the value of its last, as the parser's
// own build does. The elements of a list of anchors are handed on as they close, so a path past
// the frame cap, or with a faulty anchor, is refused where it goes wrong; the other members of a
// top-level object are parsed but not kept, as no load uses them.
class DocumentBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit DocumentBuilder(const AnchorListReader& anchors) : _anchors(anchors) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return add(Json(value)); }
  bool string(string_t& value) { return add(Json(std::move(value))); }
  bool binary(binary_t& value) { return add(Json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    Open& top = _open.back();
    if (top.ignored) return true;
    if (_open.size() == 1) {
      _ignoring_member = name != "anchors";
      if (_ignoring_member) return true;
    }
    auto& members = top.value.get_ref<Json::object_t&>();
    if (top.index.empty() && members.size() < INDEX_FROM) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members.begin()[i].first == name) {
          top.slot = i;
          return true;
        }
      }
    } else {
      if (top.index.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) top.index.emplace(members.begin()[i].first, i);
      }
      const auto [it, added] = top.index.try_emplace(name, members.size());
      if (!added) {
        top.slot = it->second;
        return true;
      }
    }
    top.slot = members.size();
    members.emplace_back(std::move(name), nullptr);
    return true;
  }

  // The parser hands over its position with line and column; the form with a byte count is what
  // the parser's interface check calls.
  bool parse_error(const nlohmann::detail::position_t& where, const std::string&,
                   const nlohmann::detail::exception& error) {
    _error = json_failure_text(error, " at line " + std::to_string(where.lines_read + 1) + ", column " +
                                          std::to_string(where.chars_read_current_line));
    return false;
  }
  bool parse_error(std::size_t where, const std::string&, const nlohmann::detail::exception& error) {
    _error = json_failure_text(error, " at byte " + std::to_string(where));
    return false;
  }

  const std::string& error() const { return _error; }
  Json take() { return std::move(_root); }

 private:
  // Small objects are searched member by member; larger ones get an index.
  static constexpr std::size_t INDEX_FROM = 16;

  struct Open {
    Json value;  // null when ignored
    bool anchor_list = false;
    bool ignored = false;
    std::size_t slot = 0;  // the member that an object's next value fills
    std::unordered_map<std::string, std::size_t> index;
  };

  bool open(Json container) {
    if (_open.size() >= static_cast<std::size_t>(MAX_NESTING)) {
      fail("the document is nested more than " + std::to_string(MAX_NESTING) + " levels deep");
    }
    const bool ignored = !_open.empty() && (_open.back().ignored || ignoring_top_level_member());
    const bool top_level_member = _open.size() == 1 && _open.front().value.is_object();
    const bool anchor_list = !ignored && container.is_array() && (_open.empty() || top_level_member);
    if (anchor_list) _anchors.start();
    _open.push_back({ignored ? Json() : std::move(container), anchor_list, ignored});
    return true;
  }

  bool ignoring_top_level_member() const {
    return _open.size() == 1 && _open.front().value.is_object() && _ignoring_member;
  }

  bool close() {
    Json done = std::move(_open.back().value);
    _open.pop_back();
    return add(std::move(done));
  }

  bool add(Json value) {
    if (_open.empty()) {
      _root = std::move(value);
      return true;
    }
    Open& top = _open.back();
    if (top.ignored || ignoring_top_level_member()) return true;
    if (top.anchor_list) {
      _anchors.element(std::move(value));
    } else if (top.value.is_array()) {
      top.value.get_ref<Json::array_t&>().push_back(std::move(value));
    } else {
      top.value.get_ref<Json::object_t&>().begin()[top.slot].second = std::move(value);
    }
    return true;
  }

  const AnchorListReader& _anchors;
  bool _ignoring_member = false;  // the top-level object's member being read is not "anchors"
  std::vector<Open> _open;
  Json _root;
  std::string _error;
};

// Hands the parser a text piece by piece, each piece checked before the parser sees it. The
// parser stops at its first fault, so a large file that is no camera path is refused after its
// first piece has been read, and a file's bytes are never held whole.
class CheckedBytes final : public std::streambuf {
 public:
  explicit CheckedBytes(const NextPiece& next) : _next(next) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (_refusal) fail(*_refusal);
    const std::string_view piece = _next();
    if (piece.empty()) return traits_type::eof();
    check(piece);
    const std::size_t readable = measure_runs(piece);
    _offset += piece.size();
    if (readable == 0) fail(*_refusal);
    // Only read from: the parser keeps its own look-ahead and never puts a byte back.
    char* begin = const_cast<char*>(piece.data());
    setg(begin, begin, begin + readable);
    return traits_type::to_int_type(*begin);
  }

 private:
  static constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

  void check(std::string_view piece) {
    // The parser would skip a byte-order mark silently; the file format has none.
    for (std::size_t i = 0; i < piece.size() && _offset + i < BYTE_ORDER_MARK.size(); ++i) {
      _marked = _marked && piece[i] == BYTE_ORDER_MARK[_offset + i];
    }
    if (_marked && _offset + piece.size() >= BYTE_ORDER_MARK.size()) fail("the file starts with a byte-order mark");
    // The parser reads a NUL byte as the end of the text, and would take what follows for
    // nothing; the whole file is the text, and JSON has no place for a NUL byte.
    if (const std::size_t nul = piece.find('\0'); nul != std::string_view::npos) {
      fail("not valid JSON: a NUL byte at offset " + std::to_string(_offset + nul));
    }
  }

  // The bytes of UTF-8 that the escape \uXXXX stands for; each half of a surrogate pair counts
  // two, the four of the character they make together.
  static std::size_t escaped_bytes(unsigned code) {
    if (code < 0x80) return 1;
    if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) return 2;
    return 3;
  }

  static unsigned hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 0;  // the parser refuses the escape itself
  }

  enum class Run : unsigned char { none, white_space, number, text };

  // What the parser gathers each byte into, outside texts.
  static constexpr std::array<Run, 256> RUN_OF = [] {
    std::array<Run, 256> runs{};
    for (const char c : std::string_view(" \t\n\r")) runs[static_cast<unsigned char>(c)] = Run::white_space;
    for (const char c : std::string_view("0123456789+-.eE")) runs[static_cast<unsigned char>(c)] = Run::number;
    runs['"'] = Run::text;
    return runs;
  }();

  // The parser gathers a text, a number or white space whole before it goes on (a text it hands
  // over only once it has read all of it), so one that never ends would grow with the file. They
  // are followed here as the parser will read them, texts counted in the bytes they decode to;
  // the bytes up to the one that takes a run past the bound are returned as readable, so a fault
  // the parser finds before it still comes first, and the next read refuses. Within valid JSON a
  // quote outside a text opens one.
  std::size_t measure_runs(std::string_view piece) {
    // Kept in locals while the loop runs: the bytes could alias the members.
    Run run = _run;
    std::size_t count = _run_bytes;
    const char* bytes = piece.data();
    std::size_t i = 0;
    for (; i < piece.size(); ++i) {
      const char c = bytes[i];
      if (run == Run::text) {
        if (_escaped || _hex_digits_left > 0 || c == '"' || c == '\\') {
          read_text_mark(c, run, count);
        } else {
          ++count;
        }
        if (count > MAX_PATH_RUN_BYTES) break;
        continue;
      }
      const Run next = RUN_OF[static_cast<unsigned char>(c)];
      if (next != run) {
        run = next;
        _run_start = _offset + i;
        count = 0;
      }
      if ((run == Run::white_space || run == Run::number) && ++count > MAX_PATH_RUN_BYTES) break;
    }
    _run = run;
    _run_bytes = count;
    return i < piece.size() ? refuse_at(i) : i;
  }

  // A byte of a text that ends it or belongs to an escape.
  void read_text_mark(char c, Run& run, std::size_t& count) {
    if (_hex_digits_left > 0) {
      _code = _code * 16 + hex_value(c);
      if (--_hex_digits_left == 0) count += escaped_bytes(_code);
    } else if (_escaped) {
      _escaped = false;
      if (c == 'u') {
        _hex_digits_left = 4;
        _code = 0;
      } else {
        ++count;
      }
    } else if (c == '\\') {
      _escaped = true;
    } else {
      run = Run::none;  // the closing quote
    }
  }

  // The run that byte `i` of the piece takes past the bound is refused at the next read.
  std::size_t refuse_at(std::size_t i) {
    const std::string start = " starting at offset " + std::to_string(_run_start);
    const std::string bound = std::to_string(MAX_PATH_RUN_BYTES >> 20) + " MiB, far more than any camera path holds";
    _refusal = _run == Run::text     ? "a text" + start + " is longer than " + bound
               : _run == Run::number ? "a number" + start + " is longer than " + bound
                                     : "white space" + start + " runs on for more than " + bound;
    return i;
  }

  const NextPiece& _next;
  std::uint64_t _offset = 0;  // of the piece being checked
  bool _marked = true;        // the bytes so far begin a byte-order mark
  // The run being read, and within a text the escape being read.
  Run _run = Run::none;
  std::uint64_t _run_start = 0;
  std::size_t _run_bytes = 0;
  bool _escaped = false;
  int _hex_digits_left = 0;
  unsigned _code = 0;
  std::optional<std::string> _refusal;  // raised at the next read
};

}  // namespace

Json read_path_document(const NextPiece& next, const AnchorListReader& anchors) {
  CheckedBytes bytes(next);
  std::istream stream(&bytes);
  DocumentBuilder builder(anchors);
  try {
    if (!Json::sax_parse(stream, &builder)) fail(builder.error());
  } catch (const Json::exception& error) {
    fail(json_failure_text(error, ""));
  }
  return builder.take();
}

}  // namespace kestrel
