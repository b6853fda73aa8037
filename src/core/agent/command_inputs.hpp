#pragma once
// Input helpers shared by the handlers: query maps, header text checks,
// key=value lists and JSON or body arguments. Plain functions without state.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/support/error.hpp"

namespace mirel {

// Query parameters, each key once, iterated in byte order; never URL-encoded here.
using QueryMap = std::map<std::string, std::string>;

QueryMap build_query(const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs);
QueryMap marker_query(const std::vector<std::string>& keys);

// Text a user gives that goes out in an HTTP header, directly or as a form
// field the service keeps as one. Control characters (below space, tab
// included; DEL; C1 as UTF-8 writes it) would end the header early or reach
// the service raw, so every road refuses them alike before anything is sent.
bool has_header_control_characters(std::string_view value);
// "invalid {option}: {what} must not contain control characters".
Result<void> check_header_option(std::string_view option, std::string_view value,
                                 std::string_view what = "header values");
// One value of --meta.
Result<void> check_meta_value_option(std::string_view value);
// --content-type when given: not empty, no control characters.
Result<void> check_content_type_option(const std::optional<std::string>& value);

// "a=1&b=x=y" into a JSON object of strings; never fails.
nlohmann::json parse_kv_pairs(std::string_view input);

// Path named by a JSON or body argument: the text after "file://" or a
// leading "@", else the argument itself.
std::string_view input_path_of(std::string_view arg);

// Parses one JSON document; a failure is CliError::Json with our own short
// text ("expected value at line 1 column 2"), never the library's; a
// document nested 128 levels deep is refused before it is parsed.
Result<nlohmann::json> parse_json_text(std::string_view text);
// The text of such a failure, for callers that embed it in their own message.
std::string json_parse_error_text(std::string_view text, std::size_t byte_position, std::string_view library_message);

// The document text of a JSON argument: the content of the file-system entry
// it names (after "file://" or "@", or as a plain path) when there is one,
// else the argument itself. A name of nothing is text, so a missing file
// fails where the text is parsed. The entry must be a regular UTF-8 file of
// at most 64 MiB; `what` starts the message of a read error ("file '/p': ...").
// With AtNamesFile::No only "file://" names a file and "@x" is text.
enum class AtNamesFile : bool { No, Yes };
Result<std::string> read_json_document_text(std::string_view input, std::string_view what = "file",
                                            AtNamesFile at = AtNamesFile::Yes);

// The JSON value of such an argument; text that does not parse is
// "invalid JSON input '{input}': {reason}", a validation error.
Result<nlohmann::json> read_json_input(std::string_view input);

// A request body: "-" reads standard input (from `stdin_fd`), an existing
// file is read whole, anything else is the bytes of the argument. A body
// that names a file (file:// or @) must name a regular file: taking the
// name as the body would store it in place of the data.
Result<std::string> read_body_input(std::string_view source, int stdin_fd = 0);

struct BodyFile {
    std::filesystem::path path;
    std::uint64_t len = 0;
};
// FilePath (streamed by the caller) or Inline bytes.
using BodyInput = std::variant<BodyFile, std::string>;
Result<BodyInput> classify_body_input(std::string_view source, int stdin_fd = 0);

}  // namespace mirel
