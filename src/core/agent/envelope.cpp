/*
 * Builds the success or error envelope around a command's result and turns it into JSON. The
 * factories fill an `Envelope`, the `with_` methods adjust it, and `to_value` or
 * `to_indented_text` write it out. Both outputs use the same templates, once with the key-sorting
 * `json` and once with `ordered_json`, which keeps insertion order, so the order of assignments
 * matters for the indented text. The payload travels in a `JsonBox`, which holds its JSON value on
 * the heap.
 */
#include "core/agent/envelope.hpp"

#include <nlohmann/json.hpp>

#include "core/agent/text_repair.hpp"
#include "core/support/ulid.hpp"

namespace mirel {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

JsonBox::JsonBox() : value_(std::make_unique<json>()) {}
JsonBox::JsonBox(json value) : value_(std::make_unique<json>(std::move(value))) {}
JsonBox::JsonBox(const JsonBox& other) : value_(std::make_unique<json>(*other.value_)) {}
// Swaps with a fresh null value instead of taking the pointer, so the moved-from box still owns a
// value. The copy operations and the move assignment dereference `value_` without a check and
// depend on this.
JsonBox::JsonBox(JsonBox&& other) noexcept : value_(std::make_unique<json>()) { value_.swap(other.value_); }
JsonBox& JsonBox::operator=(const JsonBox& other) {
    if (this != &other) *value_ = *other.value_;
    return *this;
}
JsonBox& JsonBox::operator=(JsonBox&& other) noexcept {
    if (this != &other) value_->swap(*other.value_);
    return *this;
}
// Defaulted here because deleting through the `unique_ptr` needs the complete `json` type.
JsonBox::~JsonBox() = default;

std::string_view status_name(Status s) { return s == Status::Success ? "success" : "failed"; }

// The id is newly generated for each envelope; `with_request_id` replaces it when another one
// should be reported.
Envelope Envelope::make_success(std::string command, json data) {
    Envelope e;
    e.success = true;
    e.status = Status::Success;
    e.command = std::move(command);
    e.request_id = ulid::generate();
    e.data = JsonBox(std::move(data));
    return e;
}

Envelope Envelope::make_error(std::string command, ErrorDetail detail) {
    Envelope e;
    e.success = false;
    e.status = Status::Failed;
    e.command = std::move(command);
    e.request_id = ulid::generate();
    // The status and code are copied to the top level before `detail` is moved into `error`;
    // moving first would leave `ec` reading a moved-from string.
    e.status_code = detail.http_status;
    e.ec = detail.code;
    e.error = std::move(detail);
    return e;
}

// Callable only on an rvalue, so it chains directly on a factory's result; a named envelope needs
// `std::move`.
Envelope Envelope::with_pagination(Pagination p) && {
    pagination = std::move(p);
    return std::move(*this);
}

Envelope Envelope::with_request_id(std::string id) && {
    request_id = std::move(id);
    return std::move(*this);
}

namespace {

// Both object types share the member-writing code; only insertion order differs.
template <class J>
J opt_text(const std::optional<std::string>& v) {
    return v ? J(*v) : J(nullptr);
}

template <class J>
J pagination_obj(const Pagination& p) {
    J j = J::object();
    if (p.next_token) j["next_token"] = *p.next_token;
    if (p.next_marker) j["next_marker"] = *p.next_marker;
    j["total_returned"] = p.total_returned;
    return j;
}

// `suggested_action` is written as null when absent, while the fix command, doctor hint and docs
// link lose their keys.
template <class J>
J detail_obj(const ErrorDetail& d) {
    J j = J::object();
    j["code"] = d.code;
    j["message"] = d.message;
    j["exit_code"] = d.exit_code;
    j["kind"] = std::string(error_kind_name(d.kind));
    j["category"] = std::string(agent_error_category_name(d.category));
    j["suggested_action"] = opt_text<J>(d.suggested_action);
    if (d.fix_command) j["fix_command"] = *d.fix_command;
    if (d.doctor_hint) j["doctor_hint"] = *d.doctor_hint;
    if (d.docs_url) j["docs_url"] = *d.docs_url;
    return j;
}

// Copies a value-form tree into declaration-order form; nested objects keep
// the byte order they already have.
ordered to_ordered(const json& v) {
    // Signed and unsigned integers are copied separately so that values above the signed 64-bit
    // maximum survive. Null falls to the default case.
    switch (v.type()) {
        case json::value_t::object: {
            ordered o = ordered::object();
            for (auto it = v.begin(); it != v.end(); ++it) o[it.key()] = to_ordered(it.value());
            return o;
        }
        case json::value_t::array: {
            ordered a = ordered::array();
            for (const auto& el : v) a.push_back(to_ordered(el));
            return a;
        }
        case json::value_t::string: return ordered(v.get_ref<const std::string&>());
        case json::value_t::boolean: return ordered(v.get<bool>());
        case json::value_t::number_unsigned: return ordered(v.get<std::uint64_t>());
        case json::value_t::number_integer: return ordered(v.get<std::int64_t>());
        case json::value_t::number_float: return ordered(v.get<double>());
        case json::value_t::binary: return ordered::binary(v.get_binary());
        default: return ordered(nullptr);
    }
}

// Every envelope passes here: its own texts leave as valid UTF-8 (invalid
// bytes become U+FFFD), whether they came from arguments, files or a service.
template <class J>
J envelope_obj(const Envelope& e, J data) {
    J j = J::object();
    j["success"] = e.success;
    j["status"] = std::string(status_name(e.status));
    j["command"] = e.command;
    j["request_id"] = opt_text<J>(e.request_id);
    j["status_code"] = e.status_code ? J(*e.status_code) : J(nullptr);
    j["ec"] = opt_text<J>(e.ec);
    // Reserves the place of `data` ahead of `pagination` and `error` in the ordered form.
    // Assigning the payload later replaces the value without moving the key.
    j["data"] = nullptr;
    if (e.pagination) j["pagination"] = pagination_obj<J>(*e.pagination);
    if (e.error) j["error"] = detail_obj<J>(*e.error);
    // Runs while `data` is still null, so the repair covers the envelope's own texts without
    // walking the payload.
    repair_text(j, TextRepair::Utf8);
    // The payload, possibly a large listing, is checked where it is written
    // (render_value_to, and the direct writer's replacing dump).
    j["data"] = std::move(data);
    return j;
}

}  // namespace

json to_value(const Pagination& p) { return pagination_obj<json>(p); }
json to_value(const ErrorDetail& d) { return detail_obj<json>(d); }
json to_value(const Envelope& e) { return envelope_obj<json>(e, e.data.get()); }
// Moves the payload out rather than copying it, which matters for large listings, and leaves null
// in the box. The other members are still read from `e` afterwards.
json to_value(Envelope&& e) {
    json data = std::move(e.data.get());
    e.data.get() = nullptr;
    return envelope_obj<json>(e, std::move(data));
}

std::string to_indented_text(const Envelope& e) {
    const ordered j = envelope_obj<ordered>(e, to_ordered(e.data.get()));
    // The `replace` handler substitutes invalid UTF-8 left in the payload, where the default
    // handler would throw. Non-ASCII text is written as it is, not escaped.
    return j.dump(2, ' ', false, ordered::error_handler_t::replace);
}

// The library finds these overloads by argument-dependent lookup, so the types can be assigned to
// a `json` directly.
void to_json(json& j, const Pagination& p) { j = to_value(p); }
void to_json(json& j, const ErrorDetail& d) { j = to_value(d); }
void to_json(json& j, const Envelope& e) { j = to_value(e); }

}  // namespace mirel
