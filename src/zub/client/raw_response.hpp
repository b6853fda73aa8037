#pragma once
// A service reply shown as it came: status, masked headers and the body as a
// JSON value with a word naming its format (json, xml, binary, text,
// body_omitted). The record type is the agent's RawResponseData (its value
// form is written there); this file fills it.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/agent_records.hpp"
#include "core/net/http_client.hpp"

namespace mirel::zub {

using mirel::RawResponseData;

// Bodies above this many bytes are never held in memory by a raw command.
inline constexpr std::uint64_t kRawInlineLimit = 10'485'760;

// Header name (as the HTTP layer lower-cased it) to value; values that are
// not tab/0x20..0x7E are left out, secret ones masked; the last value of a
// repeated name wins.
std::map<std::string, std::string> extract_headers(const net::HeaderList& headers);

// First x-zub-request-id value, printable and sanitised; empty when unusable.
std::string extract_request_id(const net::HeaderList& headers);

// After space, tab, LF, FF or CR: '<' followed by '!', '?' or an ASCII letter.
bool looks_like_xml(std::string_view body);

// Lenient XML to JSON ("xml parse error: {}" / "xml decode: {}"). A body cut
// off inside its root element is a parse error.
std::expected<void, std::string> xml_to_json(std::string_view body, nlohmann::json& out);

// Object keys rewritten into snake_case, recursively.
nlohmann::json snake_case_json_keys(const nlohmann::json& value);
nlohmann::json snake_case_json_keys(nlohmann::json&& value);
std::string snake_case_key(std::string_view name);

// The body as the raw reader collected it.
struct InlineBody {
    enum class State { Complete, NotRead, StoppedAtLimit };
    std::string bytes;
    State state = State::Complete;
    std::uint64_t bytes_read = 0;  // StoppedAtLimit: bytes kept before the chunk that crossed the limit
};

// True when the reply announces an exact length above the inline limit; the
// body is then not read at all.
bool announced_over_inline_limit(const net::HeaderList& headers);

// Collects body chunks up to the inline limit. accept() returns false when a
// chunk would cross the limit: reading should stop there, and take() then
// reports StoppedAtLimit (an aborted transfer for this reason is no error).
class InlineBodyCollector {
public:
    bool accept(std::string_view chunk);
    bool stopped() const { return body_.state == InlineBody::State::StoppedAtLimit; }
    InlineBody take() { return std::move(body_); }

private:
    InlineBody body_;
};

// Classifies the body and fills the record (status, extract_headers, format
// and body) for a reply whose status already passed the status check.
RawResponseData make_raw_response_data(std::uint16_t status, const net::HeaderList& headers, const InlineBody& body);

}  // namespace mirel::zub
