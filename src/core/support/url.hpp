#pragma once
// A small absolute-URL reader for endpoint settings: scheme, host (an IPv6
// host keeps its brackets), port, path and query. Hosts are lower-cased.

#include <optional>
#include <string>
#include <string_view>

namespace mirel {

struct ParsedUrl {
    std::string scheme;
    std::string host;
    std::optional<std::string> port;
    std::string path;  // "/" when the URL has none and the scheme is http(s)
    std::optional<std::string> query;

    // scheme://host[:port]path[?query]
    std::string serialize() const;
};

// The failure text is the parser's description ("relative URL without a base").
std::optional<ParsedUrl> parse_url(std::string_view text, std::string* error = nullptr);

}  // namespace mirel
