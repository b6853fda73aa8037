#pragma once
// A target as a value: a local path or an object location, made once from
// the text a command was given. Everything below a command's entry takes
// these values and never reads the text again, except to quote it. The
// high-level commands make locations; the low-level groups make an object
// (a bucket and a key) from the positional URI or --bucket and --key. Both
// read the text with the one grammar of zub/cli/zub_uri.hpp.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/support/error.hpp"

namespace mirel::zub {

// The object a low-level action names.
struct ObjectTarget {
    std::string bucket;
    std::string key;
    bool operator==(const ObjectTarget&) const = default;
};

// The object named by the positional "zub://bucket/key" or by --bucket and
// --key, each given exactly as parsed (absent when not given). The key is
// never trimmed; a scheme typed twice names the same object.
Result<ObjectTarget> parse_object_target(const std::optional<std::string>& uri, const std::optional<std::string>& bucket,
                                         const std::optional<std::string>& key);
// The value of --bucket: a bucket name only; the trimmed name.
Result<std::string> validate_bucket_flag_target(std::string_view value);
// The bucket of "zub://bucket[/...]"; any other text as given. Never fails.
std::string parse_bucket_name(std::string_view raw);

}  // namespace mirel::zub

namespace mirel::zub::high_level {

// An object location: a bucket and an optional key ("zub://b" and "zub://b/"
// have none), with the text it was made from.
struct ObjectLocation {
    std::string bucket;
    std::optional<std::string> key;  // none when empty
    std::string text;                // as typed, or "zub://bucket[/key]" when made from parts
    // The text ends with "/" as written: a folder or a prefix.
    bool trailing_slash() const { return text.ends_with('/'); }
};

// A local path, as typed.
struct LocalPath {
    std::string text;
};

// One end of a command: a local path or an object location.
class Endpoint {
public:
    Endpoint() = default;
    Endpoint(LocalPath p) : v_(std::move(p)) {}
    Endpoint(ObjectLocation o) : v_(std::move(o)) {}
    bool is_object() const { return std::holds_alternative<ObjectLocation>(v_); }
    const ObjectLocation* object() const { return std::get_if<ObjectLocation>(&v_); }
    // The text the value was made from.
    const std::string& text() const {
        return is_object() ? std::get<ObjectLocation>(v_).text : std::get<LocalPath>(v_).text;
    }

private:
    std::variant<LocalPath, ObjectLocation> v_;
};

// The two ends of cp, mv and sync, as typed, and for a single copy the
// destination it writes (a folder destination takes the source's name).
struct TransferEnds {
    Endpoint source;
    Endpoint destination;
    std::optional<Endpoint> single_destination;
    const Endpoint& written() const { return single_destination ? *single_destination : destination; }
};

// Whether a text names an object location: it begins with "zub://".
bool names_object(std::string_view text);
// An object location from its text; without `allow_bucket_only` a key is
// required. A scheme typed twice (zub://zub://b/k) names the same object.
Result<ObjectLocation> parse_zub_uri(std::string_view uri, bool allow_bucket_only);
// An object location from its parts (the key "" is none).
ObjectLocation object_location(std::string bucket, std::optional<std::string> key);
// The object `key` of `bucket`, spelled "zub://bucket/key" (the key "" is none).
inline ObjectLocation object_at(std::string_view bucket, std::string_view key) {
    return object_location(std::string(bucket), std::string(key));
}
// A target from its text: an object location (the bucket alone allowed)
// when it begins with "zub://", else a local path.
Result<Endpoint> make_endpoint(std::string_view text);
// An object location that must name a key; the error quotes the text.
Result<void> require_key(const ObjectLocation& location);

}  // namespace mirel::zub::high_level
