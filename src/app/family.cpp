/*
 * Turns the name a program was started under into a command family and its arguments into the
 * unified form, and holds small helpers for argument lists and environment variables. program_stem
 * feeds the stem lookups, and unified_form joins them to rewrite_argv_for_family. The variables
 * written by set_invocation_env are process-wide state that the help text reads back through
 * env_text, so they must be set before that text is built.
 */
#include "app/family.hpp"
#include "core/support/ascii.hpp"

#include "core/agent/output.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "core/config/profile.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/utf8.hpp"

namespace mirel::app {

namespace {

struct FamilyRow {
    CommandFamily family;
    const char* ua;
    const char* quilld_prefix;
    const char* zub_prefix;
    const char* filaro_prefix;
};

// A family's row shortens its own prefix and leaves the other two in their mirel-cli form: Public
// shows qo-zub-cli, but still mirel-cli qo-filaro for the drive. Unified shortens none.
constexpr FamilyRow kInvocation[] = {
    {CommandFamily::Unified, "mirel-cli", "mirel-cli zub", "mirel-cli qo-zub", "mirel-cli qo-filaro"},
    {CommandFamily::Public, "qo-zub-cli", "mirel-cli zub", "qo-zub-cli", "mirel-cli qo-filaro"},
    {CommandFamily::Internal, "zub-cli", "zub-cli", "mirel-cli qo-zub", "mirel-cli qo-filaro"},
    {CommandFamily::Drive, "qo-filaro-cli", "mirel-cli zub", "mirel-cli qo-zub", "qo-filaro-cli"},
};

// Matches whole words after the program name, whatever their role, so an option value counts too;
// positional_family_word is the one that looks at position.
bool any_from_1(const Args& a, std::string_view w) {
    if (a.size() < 2) return false;
    for (std::size_t i = 1; i < a.size(); ++i)
        if (a[i] == w) return true;
    return false;
}

}  // namespace

std::string program_stem(std::string_view path) {
    std::filesystem::path p{std::string(path)};
    auto stem = p.filename().empty() ? std::string() : p.stem().string();
    return stem.empty() ? std::string("mirel-cli") : stem;
}

// The six names are the same as in family_word_for_stem. A name added to just one of them would
// get a family's variables without its argument form, or the reverse.
CommandFamily family_from_stem(std::string_view s, CommandFamily fallback) {
    if (s == "zub" || s == "zub-cli") return CommandFamily::Internal;
    if (s == "qo-zub" || s == "qo-zub-cli") return CommandFamily::Public;
    if (s == "qo-filaro" || s == "qo-filaro-cli") return CommandFamily::Drive;
    return fallback;
}

std::optional<std::string_view> family_word_for_stem(std::string_view s) {
    if (s == "zub" || s == "zub-cli") return "zub";
    if (s == "qo-zub" || s == "qo-zub-cli") return "qo-zub";
    if (s == "qo-filaro" || s == "qo-filaro-cli") return "qo-filaro";
    return std::nullopt;
}

void set_invocation_env(CommandFamily f) {
    for (const auto& r : kInvocation) {
        if (r.family != f) continue;
        ::setenv("MIREL_USER_AGENT_NAME", r.ua, 1);
        ::setenv("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", r.quilld_prefix, 1);
        ::setenv("MIREL_ZUB_EXAMPLE_PREFIX", r.zub_prefix, 1);
        ::setenv("MIREL_FILARO_EXAMPLE_PREFIX", r.filaro_prefix, 1);
    }
}

bool print_version_if_requested(const Args& args, std::string_view name) {
    if (args.size() != 2 || (args[1] != "-V" && args[1] != "--version")) return false;
    emit_stdout_or_exit(fmt::format("{} 1.0.2\n", name));
    return true;
}

// A closed output ends the run with its own exit code and no message; other write failures are
// reported on standard error first. A return means the text was written, so callers need no check.
void emit_stdout_or_exit(std::string_view text) {
    if (auto w = write_stdout(text); !w) {
        if (support::output_closed()) std::exit(support::kOutputClosedExitCode);
        write_stderr_text(w.error().display() + "\n");
        std::exit(w.error().exit_code());
    }
}

// Word 0 is replaced by two words, hence the extra reserved slot: {zub-cli, ls, -q} with zub
// becomes {mirel-cli, zub, ls, -q}. An empty list gives just the two words.
Args rewrite_argv_for_family(Args args, std::string_view family_word) {
    Args out;
    out.reserve(args.size() + 1);
    out.emplace_back("mirel-cli");
    out.emplace_back(family_word == "quilld-zub" ? std::string_view("zub") : family_word);
    for (std::size_t i = 1; i < args.size(); ++i) out.push_back(std::move(args[i]));
    return out;
}

Args unified_form(const Args& args) {
    if (args.empty()) return args;
    if (auto w = family_word_for_stem(program_stem(args[0]))) return rewrite_argv_for_family(args, *w);
    return args;
}

// Copies the value, because a later setenv or unsetenv can invalidate the pointer from getenv. A
// variable that is set but empty gives an empty string, not nullopt.
std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

// The old value of target is saved before the write. An unset source unsets target as well, so
// target does not keep a value that source lacks.
EnvOverride EnvOverride::alias(std::string target, const std::string& source) {
    EnvOverride o(target, env_text(target.c_str()));
    if (auto v = env_text(source.c_str())) ::setenv(target.c_str(), v->c_str(), 1);
    else ::unsetenv(target.c_str());
    return o;
}

EnvOverride EnvOverride::set(std::string name, const std::string& value) {
    EnvOverride o(name, env_text(name.c_str()));
    ::setenv(name.c_str(), value.c_str(), 1);
    return o;
}

// The moved-from object is disarmed; otherwise its destructor would restore the variable while the
// new owner still needs the change.
EnvOverride::EnvOverride(EnvOverride&& o) noexcept : name_(std::move(o.name_)), saved_(std::move(o.saved_)) {
    o.active_ = false;
}

// Overrides of one name must end in reverse order of creation. If the first ended first, the
// second would then put back the value the first had set, and that would stay.
EnvOverride::~EnvOverride() {
    if (!active_) return;
    if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

bool argv_has_internal_family(const Args& a) { return any_from_1(a, "zub"); }
bool argv_has_public_family(const Args& a) { return any_from_1(a, "qo-zub"); }
bool argv_has_filaro_family(const Args& a) { return any_from_1(a, "qo-filaro"); }
bool argv_contains_word(const Args& a, std::string_view w) {
    for (const auto& s : a)
        if (s == w) return true;
    return false;
}

// Exact spellings only: --region=x carries its value in the same word, so nothing after it is
// skipped. The optional value of --no-color is not covered here.
bool option_takes_value(std::string_view w) {
    static constexpr std::string_view kWords[] = {
        "-o", "-P", "-r", "-e", "--ksn", "--idc", "--query", "--output", "--region", "--profile", "--cluster",
        "--confirm", "--endpoint", "--language", "--trace-dir", "--account-id", "--config-path", "--addr-family",
        "--addr_family", "--trace-redact", "--help-language", "--control-endpoint", "--credentials-path",
        "--auth-mode",
    };
    for (auto k : kWords)
        if (k == w) return true;
    return false;
}

// In {mirel-cli, --region, zub, qo-zub} the value zub is skipped and qo-zub is returned. The word
// found may be no family at all; callers have to compare it.
std::optional<std::string> positional_family_word(const Args& a) {
    for (std::size_t i = 1; i < a.size(); ++i) {
        const auto& w = a[i];
        if (!w.empty() && w[0] == '-') {
            if (option_takes_value(w)) ++i;
            continue;
        }
        return w;
    }
    return std::nullopt;
}

Result<void> reject_internal_only_flags(const GlobalArgs& g, std::string_view family) {
    const char* flag = g.ksn ? "--ksn" : g.idc ? "--idc" : g.cluster ? "--cluster" : g.addr_family ? "--addr-family" : nullptr;
    if (flag) return fail(CliError::validation(fmt::format("{} does not support {}", family, flag)));
    return {};
}

Result<void> reject_public_only_flags(const GlobalArgs& g, std::string_view family) {
    if (g.control_endpoint) return fail(CliError::validation(fmt::format("{} does not support --control-endpoint", family)));
    if (g.account_id) return fail(CliError::validation(fmt::format("{} does not support --account-id", family)));
    return {};
}

// Two passes: the first sets the switches wherever they stand, the second reads options with
// values. In the second, next() moves the loop index past the value, so a value such as -r is not
// taken for an option. Unknown words are passed over without an error.
GlobalArgs global_args_from_argv(const Args& a) {
    GlobalArgs g;
    for (const auto& w : a) {
        if (w == "--dry-run") g.dry_run = true;
        if (w == "--describe") g.describe = true;
        if (w == "--yes" || w == "-y") g.yes = true;
        if (w == "--verbose" || w == "-v") g.verbose = true;
        if (w == "--quiet" || w == "-q") g.quiet = true;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& w = a[i];
        bool has_next = i + 1 < a.size();
        auto next = [&]() -> std::optional<std::string> {
            if (!has_next) return std::nullopt;
            ++i;
            return a[i];
        };
        if (w == "-P" || w == "--profile") { if (auto v = next()) g.profile = *v; }
        else if (w == "-o" || w == "--output") { if (auto v = next()) g.output = parse_output_format(*v); }
        else if (w == "-r" || w == "--region") g.region = next();
        else if (w == "-e" || w == "--endpoint") g.endpoint = next();
        else if (w == "--ksn") g.ksn = next();
        else if (w == "--idc") g.idc = next();
        else if (w == "--cluster") g.cluster = next();
        else if (w == "--addr-family" || w == "--addr_family") g.addr_family = next();
        else if (w == "--control-endpoint") g.control_endpoint = next();
        else if (w == "--account-id") g.account_id = next();
        else if (w == "--query") g.query = next();
        else if (w == "--confirm") g.confirm = next();
        else if (w == "--trace-dir") g.trace_dir = next();
        else if (w == "--trace-redact") { if (auto v = next()) g.trace_redact = *v; }
        else if (w == "--config-path") { if (auto v = next()) g.config_path = *v; }
        else if (w == "--credentials-path") { if (auto v = next()) g.credentials_path = *v; }
        else if (w == "--no-color") {
            // The value is optional: --no-color off clears the flag and uses up the word, while in
            // --no-color ls the word ls is left for the next turn.
            g.no_color = true;
            if (has_next) {
                const auto& n = a[i + 1];
                if (n == "on" || n == "true" || n == "1") ++i;
                else if (n == "off" || n == "false" || n == "0") g.no_color = false, ++i;
            }
        }
    }
    return g;
}

// Answers whether a content-type header is present. The length test avoids copying other names and
// must change together with the word compared below.
bool find_word_ignore_case(const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [k, v] : headers) {
        if (k.size() != 12) continue;
        std::string l = k;
        for (auto& c : l)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (l == "content-type") return true;
    }
    return false;
}

std::optional<std::uint64_t> parse_u64_opt(const std::optional<std::string>& text) {
    return text ? ascii::parse_plus_digits(*text) : std::nullopt;
}

Result<std::string> missing_target_part_error(const std::optional<std::string>& folder) {
    if (folder) return *folder;
    return fail(CliError::validation("missing --folder: required without positional URI"));
}

Result<std::string> missing_etag_error(const std::optional<std::string>& etag, std::string_view source) {
    if (etag) return *etag;
    return fail(CliError::validation(
        fmt::format("source '{}' HEAD response did not include ETag; cannot download with if-match guard", source)));
}

std::vector<std::string> abort_uploads_plan_text(std::vector<std::string> steps) {
    steps.emplace_back("abort_multipart_upload for matching checkpointed uploads");
    return steps;
}

std::optional<std::string> help_language_option_text(std::optional<std::string_view> lang) {
    if (!lang) return std::nullopt;
    return std::string(*lang);
}

// Each lead ends in a space, so qo-filaro does not match the start of qo-filaro-cli. With the
// variable unset, mirel-cli qo-filaro ls becomes qo-filaro-cli ls; an example without a lead comes
// back unchanged.
std::string filaro_help_prefix(std::string_view ex) {
    // A prefix that is not valid UTF-8 would corrupt every example it heads.
    auto env = env_text("MIREL_FILARO_EXAMPLE_PREFIX");
    std::string p = env && utf8::valid(*env) ? *env : "qo-filaro-cli";
    for (std::string_view lead : {"qo-filaro ", "qo-filaro-cli ", "mirel-cli qo-filaro "})
        if (ex.starts_with(lead)) return p + " " + std::string(ex.substr(lead.size()));
    return std::string(ex);
}

// The reference points into section and is no longer valid once section is reset or destroyed.
FilaroOverride& reset_filaro_dispatch_state(std::optional<FilaroOverride>& section) {
    if (!section) section.emplace();
    return *section;
}

}  // namespace mirel::app
