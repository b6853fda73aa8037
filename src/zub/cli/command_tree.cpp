// The public command tree: 63 words, their one-line descriptions, the verbs of
// the groups, and the reading of a parse into a QoZubCommand.
#include "zub/cli/command_tree.hpp"
#include "zub/cli/completion_args.hpp"
#include "zub/cli/capabilities_args.hpp"
#include "zub/cli/skill_args.hpp"
#include "zub/cli/bucket_args.hpp"
#include "zub/cli/multipart_args.hpp"
#include "zub/cli/object_args.hpp"
#include "zub/cli/turbo_args.hpp"
#include "zub/cli/low_level_groups.hpp"

#include <algorithm>
#include <vector>

#include "zub/cli/config_args.hpp"

namespace mirel::zub::cli {

namespace {

using mirel::cli::CommandSpec;
using C = CommandCategory;

constexpr PublicCommandRow kRows[] = {
    {"cp", "Copy local files, ZUB objects, or prefixes", C::HighLevel},
    {"mv", "Move files or objects by copy plus source delete", C::HighLevel},
    {"sync", "Synchronize source and destination incrementally", C::HighLevel},
    {"mb", "Create a bucket", C::HighLevel},
    {"rb", "Remove a bucket", C::HighLevel},
    {"mkdir", "Create a folder", C::HighLevel},
    {"rm", "Delete objects or prefixes", C::HighLevel},
    {"ls", "List buckets or objects", C::HighLevel},
    {"stat", "Show bucket or object metadata", C::HighLevel},
    {"du", "Calculate object size statistics for a prefix", C::HighLevel},
    {"find", "Find objects by name, size, mtime, or storage class", C::HighLevel},
    {"cat", "Stream object content", C::HighLevel},
    {"put", "Upload stdin to an object", C::HighLevel},
    {"presign", "Generate presigned URL", C::HighLevel},
    {"restore", "Restore archived object", C::HighLevel},
    {"bucket", "Bucket core APIs", C::Core},
    {"object", "Object core APIs", C::Core},
    {"multipart", "Multipart upload core APIs", C::Core},
    {"turbo", "Turbo core APIs", C::Core},
    {"quota", "Bucket storage quota", C::BucketConfig},
    {"policy", "Bucket policy management", C::BucketConfig},
    {"lifecycle", "Lifecycle rule management", C::BucketConfig},
    {"storageclass", "Bucket default storage class", C::BucketConfig},
    {"cors", "CORS configuration", C::BucketConfig},
    {"versioning", "Versioning configuration", C::BucketConfig},
    {"replication", "Cross-region replication", C::BucketConfig},
    {"encryption", "Server-side encryption configuration", C::BucketConfig},
    {"custom-domain", "Custom domain binding", C::BucketConfig},
    {"notification", "Event notification configuration", C::BucketConfig},
    {"website", "Static website hosting", C::BucketConfig},
    {"mirror", "Mirror back-to-source rules", C::BucketConfig},
    {"inventory", "Bucket inventory configuration", C::BucketConfig},
    {"tagging", "Bucket tagging management", C::BucketConfig},
    {"acl", "Bucket ACL management", C::BucketConfig},
    {"rename", "Bucket rename configuration", C::BucketConfig},
    {"real-time-log", "Real-time log analysis", C::BucketConfig},
    {"access-monitor", "Access monitoring configuration", C::BucketConfig},
    {"worm", "WORM / object lock configuration", C::BucketConfig},
    {"trash", "Bucket trash configuration", C::BucketConfig},
    {"payment", "Requester pays configuration", C::BucketConfig},
    {"logging", "Access log storage configuration", C::BucketConfig},
    {"intelligent-tiering", "Intelligent tiering configuration", C::BucketConfig},
    {"transfer-acceleration", "Transfer acceleration configuration", C::BucketConfig},
    {"cdn-notification", "CDN notification configuration", C::BucketConfig},
    {"https-config", "HTTPS/TLS configuration", C::BucketConfig},
    {"pay-by-traffic", "Pay-by-traffic configuration", C::BucketConfig},
    {"max-age", "Max-age cache configuration", C::BucketConfig},
    {"redundancy-transition", "Data redundancy transition", C::BucketConfig},
    {"data-process", "Data processing (image styles, workflows, audits)", C::Advanced},
    {"object-set", "Object set management", C::Advanced},
    {"accelerator", "Accelerator management", C::Advanced},
    {"mrap", "Multi-region access point", C::Advanced},
    {"ap", "Access point management", C::Advanced},
    {"cap", "Converged access point", C::Advanced},
    {"dataset", "Intelligent retrieval / dataset management", C::Advanced},
    {"control", "Control plane operations", C::Advanced},
    {"capabilities", "Discover CLI capabilities", C::Utilities},
    {"api", "Raw API passthrough", C::Utilities},
    {"config", "Configuration management", C::Utilities},
    {"completion", "Generate shell completion", C::Utilities},
    {"serve", "Start MCP server", C::Utilities},
    {"skill", "Manage/export skill metadata", C::Utilities},
    {"doctor", "Environment diagnostics", C::Utilities},
};
static_assert(std::size(kRows) == 63);

constexpr std::string_view kServeLongAbout =
    "Start MCP server\n\nSSE is same-host only. After binding, it prints a fresh Bearer token once to stderr. Every "
    "HTTP request must send it in the Authorization header. The Host header must be exact loopback plus the "
    "configured port. Native clients may omit the Origin header; when present, the Origin header must be the "
    "matching HTTP loopback origin and port.";
constexpr std::string_view kStorageclassAlias[] = {"storgeclass"};

struct GroupVerbs {
    std::string_view group;
    std::vector<std::string_view> verbs;
};

std::vector<std::string_view> verb_words(const CommandSpec& group) {
    std::vector<std::string_view> w;
    for (const auto& v : group.subcommands) w.push_back(v.name);
    return w;
}

const std::vector<GroupVerbs>& all_group_verbs() {
    static const std::vector<GroupVerbs> v = [] {
        std::vector<GroupVerbs> v = {
            {"bucket", verb_words(bucket_command_spec())},
            {"object", verb_words(object_command_spec())},
            {"multipart", verb_words(multipart_command_spec())},
            {"turbo", verb_words(turbo_command_spec())},
            {"config", verb_words(config_command_spec())},
            {"skill", verb_words(skill_command_spec())},
        };
        // The bucket-configuration and control-plane groups: their one word list.
        for (auto groups : {bucket_config_groups(), control_plane_groups()})
            for (const auto& g : groups) {
                std::vector<std::string_view> words;
                for (const auto& r : g.verbs) words.push_back(r.word);
                v.push_back({g.word, std::move(words)});
            }
        return v;
    }();
    return v;
}

// The four core groups declare their own commands.
const CommandSpec* core_group_spec(std::string_view word) {
    if (word == "bucket") return &bucket_command_spec();
    if (word == "object") return &object_command_spec();
    if (word == "multipart") return &multipart_command_spec();
    if (word == "turbo") return &turbo_command_spec();
    return nullptr;
}

struct Tree {
    std::vector<std::vector<CommandSpec>> verb_specs;  // storage the spans point into
    std::vector<CommandSpec> commands;
};

const Tree& tree() {
    static const Tree t = [] {
        Tree t;
        t.verb_specs.reserve(all_group_verbs().size());
        for (const auto& row : kRows) {
            CommandSpec c{.name = row.word, .about = row.about};
            std::string_view w = row.word;
            if (w == "cp") c.args = CpArgs::args(), c.after_help = CpArgs::after_help(), c.group_id = "CpArgs";
            else if (w == "mv") c.args = MvArgs::args(), c.after_help = MvArgs::after_help(), c.group_id = "MvArgs";
            else if (w == "ls") c.args = LsArgs::args(), c.after_help = LsArgs::after_help(), c.group_id = "LsArgs";
            else if (w == "du") c.args = DuArgs::args(), c.after_help = DuArgs::after_help(), c.group_id = "DuArgs";
            else if (w == "mb") c.args = MbArgs::args(), c.after_help = MbArgs::after_help(), c.group_id = "MbArgs";
            else if (w == "rb") c.args = RbArgs::args(), c.after_help = RbArgs::after_help(), c.group_id = "RbArgs";
            else if (w == "sync") c.args = SyncArgs::args(), c.after_help = SyncArgs::after_help(), c.group_id = "SyncArgs";
            else if (w == "stat") c.args = StatArgs::args(), c.after_help = StatArgs::after_help(), c.group_id = "StatArgs";
            else if (w == "find") c.args = FindArgs::args(), c.after_help = FindArgs::after_help(), c.group_id = "FindArgs";
            else if (w == "cat") c.args = CatArgs::args(), c.after_help = CatArgs::after_help(), c.group_id = "CatArgs";
            else if (w == "presign")
                c.args = PresignArgs::args(), c.after_help = PresignArgs::after_help(), c.group_id = "PresignArgs";
            else if (w == "mkdir") c.args = MkdirArgs::args(), c.after_help = MkdirArgs::after_help(), c.group_id = "MkdirArgs";
            else if (w == "rm") c.args = RmArgs::args(), c.after_help = RmArgs::after_help(), c.group_id = "RmArgs";
            else if (w == "put") c.args = PutArgs::args(), c.after_help = PutArgs::after_help(), c.group_id = "PutArgs";
            else if (w == "restore")
                c.args = RestoreArgs::args(), c.after_help = RestoreArgs::after_help(), c.group_id = "RestoreArgs";
            else if (w == "api") c.args = ApiArgs::args(), c.after_help = ApiArgs::after_help(), c.group_id = "ApiArgs";
            else if (w == "serve") {
                c.args = ServeArgs::args();
                c.after_help = ServeArgs::after_help();
                c.group_id = "ServeArgs";
                c.long_about = kServeLongAbout;
            } else if (w == "completion") {
                c.args = CompletionArgs::args(), c.after_help = CompletionArgs::after_help();
                c.group_id = "CompletionArgs";
            } else if (w == "doctor") {
                c.args = DoctorArgs::args(), c.after_help = DoctorArgs::after_help(), c.group_id = "DoctorArgs";
            } else if (w == "capabilities") {
                c.args = CapabilitiesArgs::args(), c.after_help = CapabilitiesArgs::after_help();
                c.group_id = "CapabilitiesArgs";
            } else if (w == "config" || w == "skill") {
                // The group's own table, under the tree's about line.
                c = w == "config" ? config_command_spec() : skill_command_spec();
                c.about = row.about;
                t.commands.push_back(c);
                continue;
            } else if (const CommandSpec* core = core_group_spec(w)) {
                // The group's own declaration, under the tree's about line.
                c = *core;
                if (c.about != row.about) c.about_zh = {};
                c.about = row.about;
                c.long_about = {};
                t.commands.push_back(c);
                continue;
            } else if (!is_group(w)) {
                c.args = open_placeholder_args();
            }
            if (w == "storageclass") c.aliases = kStorageclassAlias;
            if (is_group(w)) {
                std::vector<CommandSpec> verbs;
                if (const auto* g = find_low_level_group(w)) {
                    c.group_id = g->structure;
                    c.after_help = g->after_help;
                    c.after_help_zh = g->after_help_zh;
                    for (const auto& r : g->verbs)
                        verbs.push_back({.name = r.word, .about = r.about.en, .about_zh = r.about.zh,
                                         .args = r.args.specs(), .group_id = r.structure});
                }
                t.verb_specs.push_back(std::move(verbs));
                c.subcommands = t.verb_specs.back();
            }
            t.commands.push_back(c);
        }
        return t;
    }();
    return t;
}

}  // namespace

std::string_view command_category_name(CommandCategory c) {
    switch (c) {
        case C::HighLevel: return "high_level";
        case C::Core: return "core";
        case C::BucketConfig: return "bucket_config";
        case C::Advanced: return "advanced";
        case C::Utilities: return "utilities";
    }
    return "high_level";
}

std::span<const PublicCommandRow> public_command_rows() { return kRows; }
std::span<const CommandSpec> public_command_specs() { return tree().commands; }

std::span<const std::string_view> group_verbs(std::string_view word) {
    for (const auto& g : all_group_verbs())
        if (g.group == word) return g.verbs;
    return {};
}

bool is_group(std::string_view word) { return !group_verbs(word).empty(); }

bool is_control_plane_group(std::string_view word) {
    for (const auto& g : control_plane_groups())
        if (g.word == word) return true;
    return false;
}

bool has_subcommand(std::string_view word) {
    return std::any_of(std::begin(kRows), std::end(kRows), [&](const PublicCommandRow& r) { return r.word == word; });
}

std::expected<QoZubCommand, ParseError> qo_zub_command_from_arg_matches(Matches& family) {
    auto chosen = family.take_subcommand();
    if (!chosen)
        return std::unexpected(ParseError::plain(mirel::cli::ErrorKind::MissingSubcommand,
                                                 "a subcommand is required but one was not provided"));
    return qo_zub_command_from_word(std::move(chosen->first), std::move(chosen->second));
}

std::expected<QoZubCommand, ParseError> qo_zub_command_from_word(std::string name, std::shared_ptr<Matches> own) {
    QoZubCommand out;
    std::size_t i = 0;
    for (; i < std::size(kRows); ++i)
        if (kRows[i].word == name) break;
    if (i == std::size(kRows))
        return std::unexpected(ParseError::plain(mirel::cli::ErrorKind::InvalidSubcommand,
                                                 "the subcommand '" + name + "' wasn't recognized"));
    out.index = i;
    out.word = name;
    auto read = [&](auto tag) -> std::optional<ParseError> {
        using T = decltype(tag);
        auto r = T::from_arg_matches(*own);
        if (!r) return r.error();
        out.args = std::move(*r);
        return std::nullopt;
    };
    std::optional<ParseError> err;
    if (name == "cp") err = read(CpArgs{});
    else if (name == "mv") err = read(MvArgs{});
    else if (name == "ls") err = read(LsArgs{});
    else if (name == "du") err = read(DuArgs{});
    else if (name == "mb") err = read(MbArgs{});
    else if (name == "rb") err = read(RbArgs{});
    else if (name == "sync") err = read(SyncArgs{});
    else if (name == "stat") err = read(StatArgs{});
    else if (name == "find") err = read(FindArgs{});
    else if (name == "cat") err = read(CatArgs{});
    else if (name == "presign") err = read(PresignArgs{});
    else if (name == "mkdir") err = read(MkdirArgs{});
    else if (name == "rm") err = read(RmArgs{});
    else if (name == "put") err = read(PutArgs{});
    else if (name == "restore") err = read(RestoreArgs{});
    else if (name == "api") err = read(ApiArgs{});
    else if (name == "serve") err = read(ServeArgs{});
    else if (name == "doctor") err = read(DoctorArgs{});
    else if (name == "capabilities") err = read(CapabilitiesArgs{});
    else if (name == "completion") err = read(CompletionArgs{});
    else if (name == "bucket") err = read(BucketCommand{});
    else if (name == "object") err = read(ObjectCommand{});
    else if (name == "multipart") err = read(MultipartCommand{});
    else if (name == "turbo") err = read(TurboCommand{});
    else if (name == "skill") {
        auto r = read_skill_command(*own);
        if (!r) return std::unexpected(r.error());
        out.args = std::move(*r);
    } else if (name == "config") {
        auto r = config_command_from_matches(*own);
        if (!r) return std::unexpected(r.error());
        out.args = std::move(*r);
    }
    if (err) return std::unexpected(std::move(*err));
    if (is_group(name)) {
        if (auto act = own->take_subcommand()) {
            out.action = act->first;
            // The record is read where it is used; reading it here surfaces a
            // reader error as a usage error before any handler runs.
            if (const auto* g = find_low_level_group(name))
                if (const auto* verb = find_verb(*g, act->first))
                    if (auto e = verb->args.read(*act->second)) return std::unexpected(std::move(*e));
            out.matches = std::shared_ptr<Matches>(std::move(act->second));
            return out;
        }
    }
    out.matches = std::move(own);
    return out;
}

std::string zub_command_path(const QoZubCommand* cmd) {
    if (!cmd) return "qo-zub";
    std::string p = "qo-zub " + cmd->word;
    if (cmd->action) p += " " + *cmd->action;
    return p;
}

std::string to_kebab_case(std::string_view s) {
    std::string out;
    bool flag = false;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') {
            if (flag && !out.empty()) out += '-';
            out += static_cast<char>(c - 'A' + 'a');
            flag = false;
        } else {
            out += c;
            flag = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        }
    }
    return out;
}

}  // namespace mirel::zub::cli
