/*
 * Holds what the command groups share before and after a request: describing groups and commands,
 * making the client, checking headers, sending object bodies and printing results. Facts about
 * commands come through a set of registry callbacks kept in one process-wide slot, and each use
 * allows for a callback that is not set. zub_client_for builds the runtime and passes it to
 * runtime_client, which picks the signing source. Results go out through output_request_result,
 * which treats requests that change something differently from reads.
 */
#include "zub/handler/group_front.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/confirm.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/agent/phrases.hpp"
#include "core/net/http_client.hpp"
#include "norrix_auth/provider.hpp"
#include "zub/cli/command_decl.hpp"
#include "zub/cli/low_level_groups.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/transfer/object_requests.hpp"

namespace mirel::zub::handler {

namespace {

// The slot is created on first use, so it does not depend on the order in which static objects are
// initialised. It has no lock: install the callbacks before other threads read them.
RegistryLookups& lookups_slot() {
    static RegistryLookups r;
    return r;
}

// The unified-login provider behind the client's signer.
class ProviderSource final : public UnifiedCredentialSource {
public:
    // Shared ownership keeps the provider alive for as long as the client's signer holds this
    // source.
    explicit ProviderSource(std::shared_ptr<norrix::CliProvider> p) : provider_(std::move(p)) {}
    // Each call asks the provider again and nothing is cached here. The last field of UnifiedKeys
    // is left empty.
    Result<UnifiedKeys> retrieve() override {
        auto c = provider_->retrieve_for_client();
        if (!c) return fail(c.error());
        return UnifiedKeys{c->access_key_id, c->secret_access_key, c->session_token, {}};
    }

private:
    std::shared_ptr<norrix::CliProvider> provider_;
};

// Without a callback no path is known, and current_leaf_command_path then falls back to the
// group's name.
bool knows(std::string_view path) {
    const auto& l = registry_lookups();
    return l.knows_command && l.knows_command(path);
}

}  // namespace

void set_registry_lookups(RegistryLookups lookups) { lookups_slot() = std::move(lookups); }
const RegistryLookups& registry_lookups() { return lookups_slot(); }

std::optional<CommandDescription> describe_command_metadata(std::string_view path) {
    const auto& l = registry_lookups();
    if (!l.describe_command_metadata) return std::nullopt;
    return l.describe_command_metadata(path);
}

nlohmann::json describe_verb_group(std::string_view word, const std::vector<SubcommandText>& subcommands) {
    const cli::LowLevelGroup* group = cli::find_low_level_group(word);
    nlohmann::json subs = nlohmann::json::array();
    for (const auto& s : subcommands) {
        // The declaration is consulted only when the row has no text of its own and the word has a
        // declared group. If no verb is found, the row's own text is used, even when it is empty.
        const cli::VerbRow* verb = s.description.empty() && group ? cli::find_verb(*group, s.name) : nullptr;
        subs.push_back({{"name", s.name},
                        {"description", verb ? declared(verb->about.en, verb->about.zh) : declared(s.description)}});
    }
    return {{"command", fmt::format("qo-zub {}", word)},
            {"layer", "low_level"},
            {"description", group_describe_text(word)},
            {"supports_help", true},
            {"supports_describe", true},
            {"subcommands", std::move(subs)}};
}

std::string group_describe_text(std::string_view word) { return declared(cli::group_decl(word).group_description()); }

CliError missing_subcommand(std::string_view group) {
    return CliError::validation(
        fmt::format("`{0}` requires a subcommand; use `{0} --help` or `{0} --describe`", group));
}

// Finds the longest run of leading words that names a known command. For qo-zub-cli cors get
// my-bucket it tries "qo-zub cors get my-bucket", then "qo-zub cors get", and returns the first
// one the registry knows. This drops positional arguments without knowing which words they are.
std::string current_leaf_command_path(std::string_view group, const std::vector<std::string>& argv) {
    if (argv.empty()) return std::string(group);
    // The stem leaves out the directory and the extension, so "/usr/bin/qo-zub-cli" and
    // "qo-zub.exe" both match below.
    std::string stem = std::filesystem::path(argv[0]).stem().string();
    std::size_t start = 0;
    if (stem == "qo-zub" || stem == "qo-zub-cli") {
        start = 1;
    } else {
        // Under another executable the words start after the "qo-zub" argument: mirel-cli qo-zub
        // cors get gives start = 2. Without that argument the group's name is the answer.
        std::size_t i = 0;
        while (i < argv.size() && argv[i] != "qo-zub") ++i;
        if (i == argv.size()) return std::string(group);
        start = i + 1;
    }
    std::vector<std::string_view> words;
    // Stops at the first argument starting with a dash, so option values are never taken for
    // command words. An option placed before the command leaves no words, and the group's name is
    // returned.
    for (std::size_t i = start; i < argv.size() && !argv[i].starts_with("-"); ++i) words.push_back(argv[i]);
    // n is unsigned; the test n >= 1 ends the loop at zero before it could wrap, and skips it when
    // there are no words.
    for (std::size_t n = words.size(); n >= 1; --n) {
        std::string candidate = "qo-zub";
        for (std::size_t k = 0; k < n; ++k) candidate += " " + std::string(words[k]);
        if (knows(candidate)) return candidate;
    }
    return std::string(group);
}

std::string current_leaf_command_path(std::string_view group) {
    return current_leaf_command_path(group, process_args());
}

Result<ZubClient> runtime_client(const ZubRuntime& runtime, const GlobalArgs& g, std::string_view service,
                                 const Profile* profile) {
    if (auto ok = check_runtime_auth(runtime); !ok) return fail(ok.error());
    // A null profile means the runtime's own; a given one replaces it in both branches below.
    const Profile& p = profile ? *profile : runtime.profile;
    // This mode needs runtime.unified_provider to be set, as it is dereferenced here without a
    // test.
    if (runtime.auth_mode == AuthMode::Unified) {
        auto provider =
            std::make_shared<norrix::CliProvider>(runtime.unified_provider->config_file, runtime.unified_provider->profile_name);
        auto c = ZubClient::with_unified_credentials(p, service, g.request_trace,
                                                     std::make_shared<ProviderSource>(std::move(provider)));
        // Always the public edition's requests; the run's switches still hold.
        if (c) {
            // Copies the edition the client was made with, changes two switches and writes it
            // back, so its other fields survive. When the client could not be made, this is
            // skipped and the error is returned below.
            EditionContext e = c->edition();
            e.hierarchical_listing = g.edition.hierarchical_listing;
            e.fns_delete = g.edition.fns_delete;
            c->set_edition(e);
        }
        return c;
    }
    return ZubClient::from_profile(p, service, g.request_trace, g.edition);
}

Result<int> output_action_description(const GlobalArgs& g, std::string_view group,
                                      const Result<CommandDescription>& built) {
    auto print = [&](const std::string& path, const CommandDescription& d) -> Result<int> {
        if (auto r = output_result(g, Envelope::make_success(path, to_value(d))); !r) return fail(r.error());
        return 0;
    };
    if (built) return print(built->command, *built);
    // The operation could not be built, so the path is worked out from the process arguments
    // instead. If the registry has no metadata for it, the caller gets the builder's original
    // error, which says what was wrong with the arguments.
    std::string path = current_leaf_command_path(group);
    auto meta = describe_command_metadata(path);
    if (!meta) return fail(built.error());
    return print(path, *meta);
}

Result<void> output_change_result(const GlobalArgs& g, const Envelope& e) {
    auto r = output_result(g, e);
    // Only a validation error with a query filter set leads to a second try. By now the request
    // has already changed something, and reporting failure could lead the user to repeat it. Other
    // errors are returned unchanged.
    if (r || !g.query || r.error().variant() != CliError::Variant::ValidationError) return r;
    // g is const, so the filter is removed from a copy. The warning goes to descriptor 2, apart
    // from the result, and only once the unfiltered output has succeeded.
    GlobalArgs plain = g;
    plain.query.reset();
    if (auto again = output_result(plain, e); !again) return again;
    (void)write_output(2, fmt::format("warning: the request succeeded, but {}; the result is shown unfiltered\n",
                                      r.error().message()));
    return {};
}

Result<void> check_request_headers(const std::map<std::string, std::string>& headers) {
    net::HeaderList list(headers.begin(), headers.end());
    // The returned optional holds the complaint, so a value here means the headers were rejected.
    if (auto bad = net::check_headers(list)) return fail(CliError::validation(*bad));
    // The transport stops only CR, LF and NUL; every other control character
    // is refused in the transport's own words.
    for (const auto& [k, v] : headers)
        if (has_header_control_characters(v))
            return fail(CliError::validation(fmt::format("builder error: invalid header value for {}", k)));
    return {};
}

Result<void> output_request_result(const GlobalArgs& g, std::string_view method, const Envelope& e) {
    // Any method outside these three counts as a change, and the comparison is case-sensitive, so
    // methods must be passed in upper case.
    bool mutating = method != "GET" && method != "HEAD" && method != "OPTIONS";
    return mutating ? output_change_result(g, e) : output_result(g, e);
}

Result<ZubClient> zub_client_for(const GlobalArgs& g) {
    auto runtime = build_runtime(g);
    if (!runtime) return fail(runtime.error());
    return runtime_client(*runtime, g, "zub");
}

bool can_prompt(const GlobalArgs& g) {
    auto io = ConfirmIo::from_process();
    // Standard output is not tested, so redirecting the result to a file does not rule out a
    // prompt.
    return io.stdin_is_terminal && io.stderr_is_terminal && !g.quiet;
}

// Returns a text when the command must be stopped and nothing when it may go on. An installed
// callback decides alone and destructive is then ignored; otherwise a destructive command without
// force is reported by its own name.
std::optional<std::string> registry_guard_violation(std::string_view command, bool destructive, bool force) {
    const auto& l = registry_lookups();
    if (l.registry_guard) return l.registry_guard(command, force);
    if (destructive && !force) return std::string(command);
    return std::nullopt;
}

// An empty optional tells the caller to carry on and send the request. A value is the final
// outcome, whether success or error, and the caller should return it. Describe wins over dry run,
// and a dry run without a subcommand is an error.
std::optional<Result<int>> answer_low_level_front(const GlobalArgs& g, const LowLevelFront& f) {
    auto done = [](Result<void> r) -> Result<int> {
        if (!r) return fail(r.error());
        return 0;
    };
    if (g.describe)
        return f.command ? done(output_result(g, Envelope::make_success(*f.command, to_value(f.describe_action()))))
                         : done(output_result(g, f.describe_group()));
    if (!f.command) return Result<int>(fail(missing_subcommand(f.group)));
    if (!g.dry_run) return std::nullopt;
    auto plan = f.plan();
    if (!plan) return Result<int>(fail(plan.error()));
    return done(output_result(g, Envelope::make_success(*f.command, to_value(*plan))));
}

void insert_optional_header(std::map<std::string, std::string>& map, const std::string& name,
                     const std::optional<std::string>& value) {
    // Replaces an entry already under that name; an absent value leaves the map untouched, while
    // an empty string is stored.
    if (value) map[name] = *value;
}

Result<void> print_request_reply(const GlobalArgs& g, std::string_view method, const Result<Envelope>& reply) {
    if (!reply) return fail(reply.error());
    return output_request_result(g, method, *reply);
}

Result<void> send_object_and_print(const GlobalArgs& g, const ZubClient& client, std::string_view command,
                                   std::string_view method, std::string_view bucket, std::string_view key,
                                   std::map<std::string, std::string> query, std::map<std::string, std::string> headers,
                                   std::optional<std::string> body) {
    // Checked before the headers are moved into the request, so a bad value stops the command with
    // nothing sent.
    if (auto ok = check_request_headers(headers); !ok) return fail(ok.error());
    return print_request_reply(g, method,
                               execute_object_request(client, command, method, bucket, key, std::move(query),
                                                      std::move(headers), std::move(body)));
}

// A body held in memory is sent directly, and replayable has no effect on it. A file is read
// twice, first for its digest and then for sending.
Result<Envelope> send_object_body(const ZubClient& client, std::string_view command, std::string_view method,
                                  std::string_view bucket, std::string_view key, std::map<std::string, std::string> query,
                                  std::map<std::string, std::string> headers, const BodyInput& body, bool replayable) {
    if (auto ok = check_request_headers(headers); !ok) return fail(ok.error());
    if (const auto* bytes = std::get_if<std::string>(&body))
        return execute_object_request(client, command, method, bucket, key, std::move(query), std::move(headers),
                                      *bytes);
    const auto& file = std::get<BodyFile>(body);
    const std::string path = file.path.string();
    // The same file.len sets this header, the digest's range and the stream's range, so the three
    // agree. Any content-length from the caller is overwritten.
    headers["content-length"] = std::to_string(file.len);
    // The hash covers exactly the bytes the stream sends.
    auto digest = transfer::file_range_digest(path, 0, file.len);
    if (!digest) return fail(digest.error());
    std::string hash = std::move(digest->sha256);
    auto factory = file_range_body_factory(path, 0, file.len);
    // The replayable path receives the factory itself, so a fresh stream can be opened for another
    // attempt. The other path opens one stream here and gives it away, so it can be sent only
    // once.
    if (replayable) {
        ReplayableObjectRequest req{std::string(command), std::string(method), std::string(bucket), std::string(key),
                                    std::move(query),     std::move(headers),  std::move(hash)};
        return execute_object_replayable_streaming_request(client, req, factory);
    }
    auto stream = factory();
    if (!stream) return fail(stream.error());
    return execute_object_streaming_request(client, command, method, bucket, key, std::move(query), std::move(headers),
                                            std::move(hash), std::move(*stream));
}

}  // namespace mirel::zub::handler
