/*
 * Copies the string headers out of a reply's JSON data into a map and looks names up in it.
 * etag_header builds on header_value, which builds on the map from reply_headers; a missing header
 * is nullopt, not an error.
 */
#include "zub/handler/listing/reply_headers.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/support/ascii.hpp"

namespace mirel::zub::high_level {

using nlohmann::json;

std::map<std::string, std::string> reply_headers(const Envelope& reply) {
    std::map<std::string, std::string> out;
    const json& d = *reply.data;
    if (!d.is_object()) return out;
    auto it = d.find("headers");
    if (it == d.end() || !it->is_object()) return out;
    // Values that are not strings are skipped rather than converted.
    for (auto h = it->begin(); h != it->end(); ++h)
        if (h->is_string()) out[h.key()] = h->get<std::string>();
    return out;
}

std::optional<std::string> header_value(const std::map<std::string, std::string>& headers, std::string_view name) {
    if (auto it = headers.find(std::string(name)); it != headers.end()) return it->second;
    // The map is in byte order, so among spellings differing in case the upper-case one is met
    // first.
    for (const auto& [k, v] : headers)
        if (ascii::iequals(k, name)) return v;
    return std::nullopt;
}

std::optional<std::string> etag_header(const std::map<std::string, std::string>& headers) {
    for (std::string_view name : {"etag", "x-zub-etag"})
        if (auto found = header_value(headers, name)) {
            // `v` points into `found`, so the copy is made before that goes out of scope.
            std::string_view v = *found;
            while (!v.empty() && v.front() == '"') v.remove_prefix(1);
            while (!v.empty() && v.back() == '"') v.remove_suffix(1);
            return std::string(v);
        }
    return std::nullopt;
}

}  // namespace mirel::zub::high_level
