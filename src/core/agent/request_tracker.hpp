#pragma once
// Per-run log of the service request ids seen in responses. One tracker per
// run, shared by handle between the global options and every client; all
// state sits behind one lock. It also holds the run's last published request
// id (the value exported as ZUB_LAST_REQUEST_ID to child processes), so that
// worker threads never touch the process environment.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace mirel {

inline constexpr std::string_view kLastRequestIdEnv = "ZUB_LAST_REQUEST_ID";

// The acceptance rule for a request id: trimmed of Unicode white space, 1 to
// 256 characters, no control characters. Invalid UTF-8 is refused.
std::optional<std::string> sanitize_request_id(std::string_view raw);

// A header value counts only when it is visible ASCII (0x20..0x7E) or tab.
bool is_visible_ascii_header_value(std::string_view value);

struct RequestIdSnapshot {
    std::vector<std::string> ids;
    std::optional<std::string> last_success_request_id;
    std::optional<std::string> last_request_id;
    std::uint64_t omitted = 0;
    std::uint64_t response_count = 0;
    bool observed = false;
    // Last accepted id of the run, never cleared (the ZUB_LAST_REQUEST_ID value).
    std::optional<std::string> last_published_request_id;
};

class RequestTracker {
public:
    static constexpr std::size_t kDefaultLimit = 1024;

    explicit RequestTracker(std::size_t limit = kDefaultLimit) : limit_(limit) {}
    static std::shared_ptr<RequestTracker> create() { return std::make_shared<RequestTracker>(); }

    // One service response: its raw id (none when absent) and whether 2xx.
    void record(std::optional<std::string_view> id, bool success);
    // A request that ended without any response.
    void record_missing_id();
    // Publishes an id as the run's last request id without counting a
    // response (the raw api request of the MCP tools). Refused ids are ignored.
    void publish(std::string_view id);

    RequestIdSnapshot snapshot() const;
    std::size_t limit() const { return limit_; }

private:
    const std::size_t limit_;
    mutable std::mutex mu_;
    std::vector<std::string> ids_;
    std::optional<std::string> last_success_;
    std::optional<std::string> last_;
    std::uint64_t omitted_ = 0;
    std::uint64_t responses_ = 0;
    bool observed_ = false;
    std::optional<std::string> published_;
};

// Request id of an error envelope: the last outcome's id once anything was
// observed, else the sanitised fallback.
std::optional<std::string> choose_error_request_id(const RequestIdSnapshot& snap,
                                                   const std::optional<std::string>& fallback);

// Edits the value form of a successful envelope in place.
void attach_service_request_ids(nlohmann::json& envelope, const RequestIdSnapshot& snap);
// Inserts service_request_ids and service_request_ids_omitted into an object.
void add_service_request_ids(nlohmann::json& object, const RequestIdSnapshot& snap);

// Writes the tracker's last published id to the process environment as
// ZUB_LAST_REQUEST_ID (unset when the run has none), for a child process about
// to start. Only the main thread may do this; called from any other thread it
// changes nothing and returns false.
bool export_last_request_id_for_child(const RequestTracker* tracker);

}  // namespace mirel
