#include "zub/handler/listing/location.hpp"

#include <fmt/format.h>

namespace mirel::zub::high_level {

namespace {

constexpr std::string_view kScheme = "zub://";

CliError bad_uri(std::string_view uri, bool allow_bucket_only) {
    return CliError::validation(fmt::format("invalid ZUB URI '{}': expected {}", uri,
                                            allow_bucket_only ? "zub://bucket or zub://bucket/key" : "zub://bucket/key"));
}

}  // namespace

bool names_object(std::string_view text) { return text.starts_with(kScheme); }

Result<ObjectLocation> parse_zub_uri(std::string_view uri, bool allow_bucket_only) {
    if (!uri.starts_with(kScheme))
        return fail(CliError::validation(fmt::format("invalid ZUB URI '{}': expected zub://bucket/key", uri)));
    std::string_view rest = uri.substr(kScheme.size());
    while (rest.starts_with(kScheme)) rest.remove_prefix(kScheme.size());
    auto slash = rest.find('/');
    ObjectLocation out;
    out.bucket = std::string(rest.substr(0, slash));
    if (slash != std::string_view::npos && slash + 1 < rest.size()) out.key = std::string(rest.substr(slash + 1));
    if (out.bucket.empty() || (!allow_bucket_only && !out.key)) return fail(bad_uri(uri, allow_bucket_only));
    out.text = std::string(uri);
    return out;
}

ObjectLocation object_location(std::string bucket, std::optional<std::string> key) {
    ObjectLocation out;
    out.text = key ? fmt::format("zub://{}/{}", bucket, *key) : fmt::format("zub://{}", bucket);
    out.bucket = std::move(bucket);
    if (key && !key->empty()) out.key = std::move(key);
    return out;
}

Result<Endpoint> make_endpoint(std::string_view text) {
    if (!names_object(text)) return Endpoint(LocalPath{std::string(text)});
    auto o = parse_zub_uri(text, true);
    if (!o) return fail(o.error());
    return Endpoint(std::move(*o));
}

Result<void> require_key(const ObjectLocation& location) {
    if (!location.key) return fail(bad_uri(location.text, false));
    return {};
}

}  // namespace mirel::zub::high_level
