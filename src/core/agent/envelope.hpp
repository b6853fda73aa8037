#pragma once
// The one result record of every command, with its pagination and error
// blocks. Two JSON forms: the value form (nlohmann::json, members sorted by
// name) that the output pipeline uses, and the direct indented writer that
// keeps declaration order for the error envelope on standard error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/support/error.hpp"

namespace mirel {

// Owns one JSON value behind a pointer, so headers need only json_fwd.
// Never empty: a default box holds null.
class JsonBox {
public:
    JsonBox();
    JsonBox(nlohmann::json value);  // NOLINT: implicit by design
    JsonBox(const JsonBox& other);
    JsonBox(JsonBox&& other) noexcept;
    JsonBox& operator=(const JsonBox& other);
    JsonBox& operator=(JsonBox&& other) noexcept;
    ~JsonBox();

    nlohmann::json& get() { return *value_; }
    const nlohmann::json& get() const { return *value_; }
    nlohmann::json* operator->() { return value_.get(); }
    const nlohmann::json* operator->() const { return value_.get(); }
    nlohmann::json& operator*() { return *value_; }
    const nlohmann::json& operator*() const { return *value_; }

private:
    std::unique_ptr<nlohmann::json> value_;
};

enum class Status { Success, Failed };
std::string_view status_name(Status s);

struct Pagination {
    std::optional<std::string> next_token;
    std::optional<std::string> next_marker;
    std::uint64_t total_returned = 0;
};

struct ErrorDetail {
    std::string code;
    std::string message;
    std::int32_t exit_code = 1;
    ErrorKind kind = ErrorKind::Unknown;
    AgentErrorCategory category = AgentErrorCategory::Unknown;
    std::optional<std::string> suggested_action;  // null when absent
    std::optional<std::string> fix_command;       // left out when absent
    std::optional<std::string> doctor_hint;       // left out when absent
    std::optional<std::string> docs_url;          // left out when absent
    std::optional<std::uint16_t> http_status;     // never written
};

struct Envelope {
    bool success = true;
    Status status = Status::Success;
    std::string command;
    std::optional<std::string> request_id;
    std::optional<std::uint16_t> status_code;
    std::optional<std::string> ec;
    JsonBox data;  // payload (records convert to JSON first); null for errors
    std::optional<Pagination> pagination;
    std::optional<ErrorDetail> error;

    // Success envelope with a fresh ULID request id.
    static Envelope make_success(std::string command, nlohmann::json data);
    // Error envelope: ec copies the detail's code, status_code its http_status.
    static Envelope make_error(std::string command, ErrorDetail detail);

    Envelope with_pagination(Pagination p) &&;
    // Replaces the request id with `id` unchanged (an empty text included).
    Envelope with_request_id(std::string id) &&;
};

// Value form (members sorted by name in the JSON object).
nlohmann::json to_value(const Pagination& p);
nlohmann::json to_value(const ErrorDetail& d);
nlohmann::json to_value(const Envelope& e);
// Same, moving the payload out instead of copying it (large listings).
nlohmann::json to_value(Envelope&& e);

// Direct writer: two-space indented JSON text in declaration order, no final
// line break.
std::string to_indented_text(const Envelope& e);

// nlohmann ADL hooks, same as to_value.
void to_json(nlohmann::json& j, const Pagination& p);
void to_json(nlohmann::json& j, const ErrorDetail& d);
void to_json(nlohmann::json& j, const Envelope& e);

}  // namespace mirel
