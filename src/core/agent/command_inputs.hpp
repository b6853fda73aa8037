#pragma once
// Input helpers shared by the object-storage handlers: targets, query maps,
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

struct ObjectTarget {
    std::string bucket;
    std::string key;
    bool operator==(const ObjectTarget&) const = default;
};

// Query parameters, each key once, iterated in byte order; never URL-encoded here.
using QueryMap = std::map<std::string, std::string>;

Result<ObjectTarget> parse_object_target(const std::optional<std::string>& uri, const std::optional<std::string>& bucket,
                                         const std::optional<std::string>& key);
Result<std::string> validate_bucket_flag_target(std::string_view value);
std::string parse_bucket_name(std::string_view raw);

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

// A JSON document from an existing file (file://, @ or a plain path) or the
// argument text itself.
Result<nlohmann::json> read_json_input(std::string_view input);

// A request body: "-" reads standard input (from `stdin_fd`), an existing
// file is read whole, anything else is the bytes of the argument.
Result<std::string> read_body_input(std::string_view source, int stdin_fd = 0);

struct BodyFile {
    std::filesystem::path path;
    std::uint64_t len = 0;
};
// FilePath (streamed by the caller) or Inline bytes.
using BodyInput = std::variant<BodyFile, std::string>;
Result<BodyInput> classify_body_input(std::string_view source, int stdin_fd = 0);

}  // namespace mirel
