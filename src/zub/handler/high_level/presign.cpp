// qo-zub presign: a signed URL for one object.
#include "zub/handler/high_level/commands.hpp"

#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "zub/domain/executor.hpp"

namespace mirel::zub::high_level {

using nlohmann::json;

// Each check here comes before the signer is resolved, so bad arguments fail without asking for
// credentials. The caller must pass a target with a key, because uri->key is dereferenced without
// a test; the spec builder rejects a bare bucket for presign.
Result<int> handle_presign(GlobalArgs& g, const ZubClient& client, const cli::PresignArgs& a,
                           const ObjectLocation& target) {
    const ObjectLocation* uri = &target;
    auto method = parse_presign_method(a.method);
    if (!method) return fail(method.error());
    if (client.ksn_resolver() && !client.endpoint())
        return fail(CliError::validation("presign requires endpoint when using KSN; pass --endpoint or remove --ksn"));
    // Zero is refused because such a URL would have no time in which it is valid.
    if (a.expires == 0) return fail(CliError::validation("presign expires must be greater than 0"));
    auto url = client.object_endpoint(uri->bucket, *uri->key);
    if (!url) return fail(url.error());
    auto path = client.object_path(uri->bucket, *uri->key);
    if (!path) return fail(path.error());
    std::string_view rest = *url;
    auto scheme = rest.find("://");
    if (scheme == std::string_view::npos) return fail(CliError::validation(fmt::format("Invalid URL: {}", "missing scheme")));
    std::string_view authority = rest.substr(scheme + 3);
    authority = authority.substr(0, authority.find('/'));
    std::string host(authority);
    // A bracketed IPv6 host has colons of its own, so it is cut after the "]" and not at the first
    // ":". "[::1]:9000" becomes "[::1]", while "host:9000" becomes "host".
    if (!host.empty() && host.front() == '[') host = host.substr(0, host.find(']') + 1);
    else host = host.substr(0, host.find(':'));
    auto signer = client.resolve_signer();
    if (!signer) return fail(signer.error());
    // The host goes in as a signed header, so the URL has to be used with that same host.
    StrMap params = presign_query(*signer, *method, *path, {}, {{"host", host}}, a.expires);
    std::string full = *url + "?" + client.encode_query_string(params);
    json data{{"method", *method}, {"url", full}, {"expires", a.expires}};
    if (auto r = output_result(g, high_level_envelope("qo-zub presign", std::move(data))); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::high_level
