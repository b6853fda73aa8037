/*
 * Filters service request ids and keeps a run's record of them: an id must pass
 * sanitize_request_id() before record() or publish() stores it under the tracker's mutex.
 * snapshot() copies the whole state in one locked step, and the envelope helpers work on that copy
 * without locking. The last published id reaches child processes separately, through
 * export_last_request_id_for_child().
 */
#include "core/agent/request_tracker.hpp"

#include <cstdlib>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/support/utf8.hpp"

namespace mirel {

namespace {

// Captured during static initialisation, which runs on the main thread.
const std::thread::id g_main_thread = std::this_thread::get_id();

void saturating_inc(std::uint64_t& v) {
    // Stops at the maximum, so a full counter does not wrap to 0.
    if (v != std::numeric_limits<std::uint64_t>::max()) ++v;
}

}  // namespace

std::optional<std::string> sanitize_request_id(std::string_view raw) {
    const std::string_view t = utf8::trim(raw);
    if (t.empty()) return std::nullopt;
    const auto chars = utf8::decode_all(t);
    // The limit counts decoded characters, not bytes: 256 two-byte letters (512 bytes) pass, 257
    // ASCII letters do not.
    if (!chars || chars->size() > 256) return std::nullopt;
    for (char32_t c : *chars)
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return std::nullopt;
    return std::string(t);
}

bool is_visible_ascii_header_value(std::string_view value) {
    for (unsigned char c : value)
        if (!((c >= 0x20 && c <= 0x7E) || c == '\t')) return false;
    return true;
}

void RequestTracker::record(std::optional<std::string_view> id, bool success) {
    std::optional<std::string> accepted;
    if (id) accepted = sanitize_request_id(*id);
    std::lock_guard lock(mu_);
    saturating_inc(responses_);
    observed_ = true;
    // A missing or refused id clears last_, while last_success_ and published_ keep their earlier
    // values.
    last_ = accepted;
    if (!accepted) return;
    // With a limit of 2, a third accepted id only raises omitted_ here, yet still updates
    // last_success_ and published_ below.
    if (ids_.size() < limit_)
        ids_.push_back(*accepted);
    else
        saturating_inc(omitted_);
    if (success) last_success_ = *accepted;
    published_ = std::move(accepted);
}

void RequestTracker::record_missing_id() {
    std::lock_guard lock(mu_);
    // Setting observed_ with last_ empty makes choose_error_request_id() return no id instead of
    // its fallback.
    observed_ = true;
    last_.reset();
}

void RequestTracker::publish(std::string_view id) {
    auto accepted = sanitize_request_id(id);
    if (!accepted) return;
    std::lock_guard lock(mu_);
    published_ = std::move(accepted);
}

RequestIdSnapshot RequestTracker::snapshot() const {
    std::lock_guard lock(mu_);
    RequestIdSnapshot s;
    s.ids = ids_;
    s.last_success_request_id = last_success_;
    s.last_request_id = last_;
    s.omitted = omitted_;
    s.response_count = responses_;
    s.observed = observed_;
    s.last_published_request_id = published_;
    return s;
}

std::optional<std::string> choose_error_request_id(const RequestIdSnapshot& snap,
                                                   const std::optional<std::string>& fallback) {
    if (snap.observed) return snap.last_request_id;
    if (fallback) return sanitize_request_id(*fallback);
    return std::nullopt;
}

void add_service_request_ids(nlohmann::json& object, const RequestIdSnapshot& snap) {
    object["service_request_ids"] = snap.ids;
    object["service_request_ids_omitted"] = snap.omitted;
}

void attach_service_request_ids(nlohmann::json& v, const RequestIdSnapshot& snap) {
    if (!v.is_object()) return;
    auto s = v.find("success");
    if (s == v.end() || !s->is_boolean() || !s->get<bool>()) return;

    auto rid = v.find("request_id");
    if (rid != v.end()) {
        if (rid->is_string()) {
            if (auto clean = sanitize_request_id(rid->get_ref<const std::string&>()))
                *rid = *clean;
            else
                v.erase(rid);
        } else if (!rid->is_null()) {
            v.erase(rid);
        }
    }
    // Looked up again because erase() above invalidates the iterator. An explicit null survives; a
    // string is replaced by the last successful id when there is one.
    rid = v.find("request_id");
    const bool keep_null = rid != v.end() && rid->is_null();
    if (!keep_null && snap.last_success_request_id) v["request_id"] = *snap.last_success_request_id;

    // Counts responses, not ids: two responses without ids still add an empty list.
    if (snap.response_count >= 2) {
        auto d = v.find("data");
        if (d != v.end() && d->is_object()) add_service_request_ids(*d, snap);
    }
}

bool export_last_request_id_for_child(const RequestTracker* tracker) {
    if (std::this_thread::get_id() != g_main_thread) return false;
    std::optional<std::string> id;
    if (tracker) id = tracker->snapshot().last_published_request_id;
    const std::string name(kLastRequestIdEnv);
    // A null tracker also ends in unsetenv, so an inherited value is not passed on.
    if (id)
        ::setenv(name.c_str(), id->c_str(), 1);
    else
        ::unsetenv(name.c_str());
    return true;
}

}  // namespace mirel
