#include "zub/handler/listing/location.hpp"

#include <fmt/format.h>

#include "core/support/utf8.hpp"
#include "zub/cli/zub_uri.hpp"

namespace mirel::zub {

using cli::DoubledScheme;
using cli::split_zub_text;

namespace {

CliError invalid_object_uri(std::string_view uri) {
    return CliError::validation(fmt::format("invalid object uri '{}': expected zub://bucket/key", uri));
}

}  // namespace

Result<std::string> validate_bucket_flag_target(std::string_view value) {
    const std::string_view t = utf8::trim(value);
    if (t.empty()) return fail(CliError::validation("--bucket expects a non-empty bucket name"));
    // A slash is refused as well as the scheme, so "b/k" fails here instead of passing as a bucket
    // name.
    if (cli::names_zub_location(t) || t.find('/') != std::string_view::npos)
        return fail(CliError::validation(fmt::format(
            "invalid --bucket '{}': expected a bucket name only; use positional zub://bucket/key for URI style", value)));
    return std::string(t);
}

Result<ObjectTarget> parse_object_target(const std::optional<std::string>& uri, const std::optional<std::string>& bucket,
                                         const std::optional<std::string>& key) {
    // The URI and the flags exclude each other, so neither silently overrides the other.
    if (uri) {
        if (bucket || key)
            return fail(CliError::validation("positional zub://bucket/key cannot be combined with --bucket or --key"));
        const auto parts = split_zub_text(*uri, DoubledScheme::AsOne);
        if (!parts || parts->bucket.empty() || !parts->key || parts->key->empty()) return fail(invalid_object_uri(*uri));
        return ObjectTarget{std::string(parts->bucket), std::string(*parts->key)};
    }
    if (bucket) {
        auto b = validate_bucket_flag_target(*bucket);
        if (!b) return fail(b.error());
        // Trimming only tests for a blank key: "  " is refused, while " a " is passed on with its
        // spaces, since they belong to the key.
        if (!key || utf8::trim(*key).empty())
            return fail(CliError::validation("missing object key: provide zub://bucket/key or --key"));
        return ObjectTarget{std::move(*b), *key};
    }
    // Also reached when --key is given without --bucket.
    return fail(CliError::validation("missing object target: provide zub://bucket/key or --bucket"));
}

std::string parse_bucket_name(std::string_view raw) {
    const auto parts = split_zub_text(raw, DoubledScheme::AsOne);
    return std::string(parts ? parts->bucket : raw);
}

}  // namespace mirel::zub

namespace mirel::zub::high_level {

namespace {

CliError bad_uri(std::string_view uri, bool allow_bucket_only) {
    return CliError::validation(fmt::format("invalid ZUB URI '{}': expected {}", uri,
                                            allow_bucket_only ? "zub://bucket or zub://bucket/key" : "zub://bucket/key"));
}

}  // namespace

bool names_object(std::string_view text) { return cli::names_zub_location(text); }

Result<ObjectLocation> parse_zub_uri(std::string_view uri, bool allow_bucket_only) {
    const auto parts = split_zub_text(uri, DoubledScheme::AsOne);
    if (!parts) return fail(CliError::validation(fmt::format("invalid ZUB URI '{}': expected zub://bucket/key", uri)));
    ObjectLocation out;
    out.bucket = std::string(parts->bucket);
    if (parts->key && !parts->key->empty()) out.key = std::string(*parts->key);
    // With bucket "b" and an empty key, the result depends on allow_bucket_only: accepted as a
    // bare bucket, or refused.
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
    // Text that names an object but fails to parse is an error; it never falls back to a local
    // path.
    auto o = parse_zub_uri(text, true);
    if (!o) return fail(o.error());
    return Endpoint(std::move(*o));
}

Result<void> require_key(const ObjectLocation& location) {
    if (!location.key) return fail(bad_uri(location.text, false));
    return {};
}

}  // namespace mirel::zub::high_level
