#pragma once
// `qo-zub api GROUP ACTION`: one raw signed request described by a JSON
// contract, or (with --describe, --dry-run or no contract) its description.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/client/zub_client.hpp"

namespace mirel::zub::handler::meta {

struct RawApiRequest {
    std::string method = "GET";
    std::optional<std::string> endpoint_kind;
    std::optional<std::string> bucket;
    std::optional<std::string> key;
    std::optional<std::string> path;
    nlohmann::json query = nlohmann::json::object();
    nlohmann::json headers = nlohmann::json::object();
    std::optional<nlohmann::json> body;
};

struct RawApiTarget {
    std::string endpoint_kind;
    std::string url;
    std::string path;
};

// The --request text: the content of the file it names (as a path, or after
// "file://" or "@"), else the text itself as the JSON document.
Result<std::string> read_api_request_text(std::string_view text);
Result<RawApiRequest> parse_request_json(std::string_view text);
Result<void> check_raw_force(const RawApiRequest& r, bool force);
Result<void> validate_raw_request(const RawApiRequest& r);
Result<std::string> parse_raw_method(std::string_view method);
Result<std::string> validate_raw_path(const std::optional<std::string>& path);
Result<std::string> canonical_endpoint_kind(std::string_view kind);
Result<std::map<std::string, std::string>> stringify_raw_map(std::string_view name, const nlohmann::json& map);
Result<RawApiTarget> resolve_raw_endpoint(const ZubClient& client, const RawApiRequest& r);

bool is_sensitive_name(std::string_view name);
nlohmann::json redact_sensitive_value(std::string_view name, const nlohmann::json& value);
Result<nlohmann::json> describe_api_command(const cli::ApiArgs& args);

// Parses, checks and sends one raw request; the method sent goes to
// `method_out` when given.
Result<Envelope> send_raw_api_request(const GlobalArgs& g, std::string_view request_text, bool force,
                                      std::string* method_out = nullptr);

Result<int> handle_api_command(GlobalArgs& g, const cli::ApiArgs& args);

}  // namespace mirel::zub::handler::meta
