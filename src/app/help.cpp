/*
 * Answers help requests from the raw argument list: it finds the language and the command, then
 * prints hand-written text or the parser's help rewritten for the family in use.
 * handle_help_request leads the way: Chinese goes to render_help_zh, English top-level help to the
 * text builders at the end, and other English help through parse_unified_cli and
 * print_family_help. Example prefixes come from environment variables, so set_invocation_env must
 * run first if the text is to name the program that was started.
 */
#include "core/support/replace.hpp"
#include "app/help.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "app/unified_cli.hpp"
#include "core/support/utf8.hpp"
#include "filaro/cli/command_tree.hpp"
#include "core/agent/output.hpp"
#include "internal/overlay.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"

namespace mirel::app {

namespace {

bool is_help_flag(std::string_view s) { return s == "-h" || s == "--help"; }

// Must accept the same spellings as help_language_from_args: handle_help_request uses it to tell
// an option with a bad value from no option at all.
bool is_language_option(std::string_view s) {
    return s == "--language" || s == "--help-language" || s.starts_with("--language=") ||
           s.starts_with("--help-language=");
}

// Command words after index `from` with the option-skipping rule.
std::vector<std::string> command_words(const Args& a, std::size_t from) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < a.size(); ++i) {
        const auto& w = a[i];
        if (!w.empty() && w[0] == '-') {
            if (option_takes_value(w) && i + 1 < a.size()) ++i;
            continue;
        }
        out.push_back(w);
    }
    return out;
}

std::string join(const std::vector<std::string>& v, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n && i < v.size(); ++i) s += (i ? " " : "") + v[i];
    return s;
}

using support::replace_all;

// n must not exceed words.size(). Zero is refused before words[0] is read, and three or more words
// never match. The spelling storgeclass is looked up as storageclass, but the caller's label keeps
// the word as typed.
bool public_candidate_known(const std::vector<std::string>& words, std::size_t n) {
    if (n == 0 || n > 2) return false;
    std::string w1 = words[0] == "storgeclass" ? "storageclass" : words[0];
    if (!zub::cli::has_subcommand(w1)) return false;
    if (n == 1) return true;
    for (auto v : zub::cli::group_verbs(w1))
        if (v == words[1]) return true;
    return false;
}

void out(const std::string& s) { emit_stdout_or_exit(s); }

}  // namespace

std::string internal_example_prefix() { return env_text("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX").value_or("zub-cli"); }
std::string public_example_prefix() { return env_text("MIREL_ZUB_EXAMPLE_PREFIX").value_or("qo-zub-cli"); }
std::string filaro_example_prefix() { return env_text("MIREL_FILARO_EXAMPLE_PREFIX").value_or("qo-filaro-cli"); }

// Only ASCII letters are folded, so zh-CN gives Zh. An unknown name such as fr gives nullopt,
// which callers cannot tell from a missing value.
std::optional<HelpLanguage> parse_help_language(std::string_view text) {
    std::string l(text);
    for (auto& c : l)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (l == "en" || l == "en-us" || l == "english") return HelpLanguage::En;
    if (l == "zh" || l == "cn" || l == "zh-cn" || l == "chinese") return HelpLanguage::Zh;
    return std::nullopt;
}

std::optional<HelpLanguage> help_language_from_args(const Args& a) {
    // The first language option decides, even if its value is missing or unknown. The offsets 11
    // and 16 are the lengths of --language= and --help-language=, so --language=zh leaves zh.
    for (std::size_t i = 1; i < a.size(); ++i) {
        std::string_view w = a[i];
        if (w.starts_with("--language=")) return parse_help_language(w.substr(11));
        if (w.starts_with("--help-language=")) return parse_help_language(w.substr(16));
        if (w == "--language" || w == "--help-language") {
            if (i + 1 < a.size()) return parse_help_language(a[i + 1]);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Args strip_language_args(const Args& a) {
    Args out;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::string_view w = a[i];
        // The program name at index 0 stays whatever it is. The extra step drops the option's
        // value; for an option in last place it just ends the loop.
        if (i > 0 && (w == "--language" || w == "--help-language")) {
            ++i;
            continue;
        }
        if (i > 0 && (w.starts_with("--language=") || w.starts_with("--help-language="))) continue;
        out.push_back(a[i]);
    }
    return out;
}

// Turns the word help into a trailing --help: {mirel-cli, qo-zub, help, cp} becomes {mirel-cli,
// qo-zub, cp, --help}. Only positions 1 and 2 are checked, so a later help stays an ordinary
// argument.
Args help_subcommand_to_flag(const Args& a) {
    if (a.size() >= 2 && a[1] == "help") {
        Args out{a[0]};
        out.insert(out.end(), a.begin() + 2, a.end());
        out.emplace_back("--help");
        return out;
    }
    if (a.size() >= 3 && a[2] == "help") {
        Args out{a[0], a[1]};
        out.insert(out.end(), a.begin() + 3, a.end());
        out.emplace_back("--help");
        return out;
    }
    return a;
}

// Puts command words that follow an early help flag in front of it, so the help is about that
// command. {mirel-cli, qo-zub, --help, cp, -o, json} has h = 2 and becomes {mirel-cli, qo-zub, cp,
// --help, -o, json}.
Args reorder_help_args(const Args& a) {
    std::size_t h = a.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (is_help_flag(a[i])) {
            h = i;
            break;
        }
    if (h != 1 && h != 2) return a;
    Args opts, words;
    for (std::size_t i = h + 1; i < a.size(); ++i) {
        const auto& w = a[i];
        if (!w.empty() && w[0] == '-') {
            opts.push_back(w);
            if (option_takes_value(w) && i + 1 < a.size()) opts.push_back(a[++i]);
            continue;
        }
        words.push_back(w);
    }
    // This also catches a list of one or two words without a help flag, where h equals a.size()
    // and passes the check above; going on would read a[h] past the end.
    if (words.empty()) return a;
    Args out(a.begin(), a.begin() + static_cast<long>(h));
    out.insert(out.end(), words.begin(), words.end());
    out.push_back(a[h]);
    out.insert(out.end(), opts.begin(), opts.end());
    return out;
}

// True if the family word comes last or has one help word after it: {mirel-cli, zub, --help}
// passes, {mirel-cli, zub, ls, --help} does not. Language options have to be stripped before, as
// they count as further words.
bool is_family_top_help(const Args& a, std::string_view word) {
    for (std::size_t i = 1; i < a.size(); ++i) {
        if (a[i] != word) continue;
        if (i + 1 == a.size()) return true;
        if (i + 2 == a.size()) return a[i + 1] == "-h" || a[i + 1] == "help" || a[i + 1] == "--help";
        return false;
    }
    return false;
}

std::string family_command_label(const Args& a, HelpFamily f) {
    std::string_view word = f == HelpFamily::Internal ? "zub" : f == HelpFamily::Public ? "qo-zub" : "qo-filaro";
    std::size_t i = 1;
    for (; i < a.size(); ++i)
        if (a[i] == word) break;
    auto words = i < a.size() ? command_words(a, i + 1) : std::vector<std::string>{};
    // Also reached when the family word is absent or only options follow it.
    if (words.empty()) return std::string(word);
    if (f == HelpFamily::Drive) return "qo-filaro " + join(words, words.size());
    for (std::size_t n = words.size(); n >= 1; --n) {
        std::string cand = std::string(word) + " " + join(words, n);
        if (f == HelpFamily::Internal ? internal_registry_row(cand) != nullptr : public_candidate_known(words, n))
            return cand;
    }
    return std::string(word) + " " + join(words, words.size());
}

// Whole words are compared, so qo-zub does not count as zub. With several family words present the
// order here decides. Without one the label is mirel-cli and the words that are not options.
std::string command_path_from_args(const Args& a) {
    if (a.size() >= 2) {
        if (argv_has_internal_family(a)) return family_command_label(a, HelpFamily::Internal);
        if (argv_has_public_family(a)) return family_command_label(a, HelpFamily::Public);
        if (argv_has_filaro_family(a)) return family_command_label(a, HelpFamily::Drive);
    }
    auto words = command_words(a, 1);
    std::string s = "mirel-cli";
    for (const auto& w : words) s += " " + w;
    return s;
}

// True means that the request has been answered, false that the caller should go on with its
// normal parse. Help without a language option is left to the caller.
bool handle_help_request(const Args& a) {
    if (a.size() < 2) return false;
    bool has_help = false;
    for (std::size_t i = 1; i < a.size(); ++i) has_help = has_help || is_help_flag(a[i]);
    if (!has_help) return false;
    auto lang = help_language_from_args(a);
    if (lang == HelpLanguage::Zh) {
        render_help_zh(a);
        return true;
    }
    // lang is empty in two cases: a language option with a missing or unknown value ends the
    // process with status 6, and no such option returns false.
    if (!lang) {
        for (std::size_t i = 1; i < a.size(); ++i)
            if (is_language_option(a[i])) {
                std::fputs("unsupported or missing --language value; expected en or zh\n", stderr);
                std::exit(6);
            }
        return false;
    }
    Args s = strip_language_args(a);
    if (is_family_top_help(s, "zub")) out(internal_help_text());
    else if (is_family_top_help(s, "qo-zub")) print_zub_help();
    else if (is_family_top_help(s, "qo-filaro")) out(filaro_help_text());
    else {
        // The parser reports help and version as errors with kinds of their own, so only the last
        // branch is a real mistake in the arguments; it ends with status 2.
        auto parsed = parse_unified_cli(s);
        if (!parsed) {
            if (parsed.error().kind == cli::ErrorKind::DisplayHelp) print_family_help(s, parsed.error());
            else if (parsed.error().kind == cli::ErrorKind::DisplayVersion) {
                out(parsed.error().rendered);
                std::exit(0);
            } else {
                write_stderr_text(parsed.error().rendered);
                std::exit(2);
            }
        }
    }
    return true;
}

// Removes the line that holds one of the words together with the wrapped lines under it. For
// --ksn, the option's line goes, then an indented line that starts no option, and the next option
// line ends the skipping. Words match anywhere in a line, so an option whose description names
// --ksn goes too.
std::string remove_option_lines(std::string_view text, std::initializer_list<std::string_view> words) {
    std::vector<std::string> lines;
    bool trailing_nl = !text.empty() && text.back() == '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // Otherwise a blank line that ends in CR LF would not count as empty below.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    // A new entry starts with a short option at indent 2, a long one at indent 6 or a positional
    // argument at indent 2; other indented text counts as wrapped.
    auto is_arg_line = [](std::string_view l) {
        return l.starts_with("  -") || l.starts_with("      --") || l.starts_with("  <");
    };
    std::vector<std::string> kept;
    bool skipping = false;
    for (const auto& l : lines) {
        // A heading stands at the margin, so it ends the skipping; blank lines right after a
        // removed entry go with it.
        if (skipping && (l.empty() || (l[0] == ' ' && !is_arg_line(l)))) continue;
        bool hit = false;
        for (auto w : words)
            if (l.find(w) != std::string::npos) hit = true;
        skipping = hit;
        if (!hit) kept.push_back(l);
    }
    std::string out;
    // Newlines go between lines only. Splitting leaves no empty last line, so a final newline of
    // the input is put back separately.
    for (std::size_t i = 0; i < kept.size(); ++i) out += (i ? "\n" : "") + kept[i];
    if (trailing_nl) out += "\n";
    return out;
}

// Works in three stages: names and options of the family, then examples, then a language section.
// The family is found by its word in a, so the arguments of a program started as zub-cli must be
// in unified form by now.
std::string rewrite_help_for_family(const Args& a, const cli::ParseError& err) {
    std::string text = err.rendered;
    if (argv_has_internal_family(a)) {
        std::string p = internal_example_prefix();
        // Whole phrases are replaced and not the bare qo-zub, so other uses of that word stay:
        // [profile.qo-zub] becomes [profile.zub].
        replace_all(text, "mirel-cli qo-zub", p);
        replace_all(text, "qo-zub-cli", p);
        replace_all(text, "qo-zub-specific", "ZUB-specific");
        replace_all(text, "[profile.qo-zub]", "[profile.zub]");
        replace_all(text, "[default.qo-zub]", "[default.zub]");
        replace_all(text, "[active-profile.qo-zub]", "[active-profile.zub]");
        replace_all(text, "[<profile>.qo-zub]", "[<profile>.zub]");
        replace_all(text, "<profile>.qo-zub.", "<profile>.zub.");
        replace_all(text, "staging.qo-zub.", "staging.zub.");
        replace_all(text, "[env: ZUB_PROFILE=", "[env: QUILL_ZUB_PROFILE=");
        replace_all(text, "[env: ZUB_OUTPUT=", "[env: QUILL_ZUB_OUTPUT=");
        replace_all(text, "For `qo-zub`", "For `zub`");
        text = remove_option_lines(text, {"--control-endpoint", "--account-id"});
        // What the edition refuses outright, its help does not offer.
        for (const auto& flag : internal::refused_option_flags(family_command_label(a, HelpFamily::Internal)))
            text = remove_option_lines(text, {flag});
    } else if (argv_has_public_family(a)) {
        replace_all(text, "qo-zub-cli", public_example_prefix());
        // reject_internal_only_flags refuses the same four options. If the two lists differ, help
        // can offer an option that is then refused.
        text = remove_option_lines(text, {"--ksn", "--idc", "--cluster", "--addr-family"});
    } else if (argv_has_filaro_family(a)) {
        replace_all(text, "qo-filaro-cli", filaro_example_prefix());
        text = remove_option_lines(text, {"--control-endpoint", "--account-id"});
        text = remove_option_lines(text, {"--ksn", "--idc", "--cluster", "--addr-family"});
    }
    if (text.find("Examples:") == std::string::npos && text.find("示例:") == std::string::npos &&
        argv_has_public_family(a)) {
        std::string label = family_command_label(a, HelpFamily::Public);
        // A command's examples are its capability row's; a group has no row and gets none.
        if (label != "qo-zub") {
            if (auto row = zub::registry::capability_row_for_command(label, false))
                text = append_examples_section(std::move(text), row->examples, zub::registry::public_zub_command(label));
        }
    }
    if (text.find("\nLanguage:") == std::string::npos && text.find("\n语言:") == std::string::npos) {
        // A text that documents a --language option of its own gets --help-language in the added
        // lines, so that the two are not confused.
        if (text.find("--language <LANGUAGE>") != std::string::npos || text.find("--language zh") != std::string::npos ||
            text.find("Documentation language") != std::string::npos)
            text += "\nLanguage:\n  --help-language <en|zh> Help output language, e.g. --help --help-language zh\n";
        else
            text += "\nLanguage:\n  --language <en|zh>      Help output language, e.g. --help --language zh\n";
    }
    return text;
}

void print_family_help(const Args& a, const cli::ParseError& err) {
    auto text = rewrite_help_for_family(a, err);
    if (err.kind == cli::ErrorKind::DisplayHelp || err.kind == cli::ErrorKind::DisplayVersion) out(text);
    else write_stderr_text(text);
}

std::string public_global_options_block() {
    return "Global Options:\n"
           "  -P, --profile <PROFILE>          Configuration profile name\n"
           "      --config-path <PATH>         Path to the config TOML file (env: ZUB_CONFIG_PATH)\n"
           "      --credentials-path <PATH>    Path to the credentials TOML file (env: ZUB_CREDENTIALS_PATH)\n"
           "  -r, --region <REGION>            Region\n"
           "  -e, --endpoint <ENDPOINT>        Custom Data Plane endpoint\n"
           "      --ksn <KSN>                  Quillon ZUB KSN service name (zub only)\n"
           "      --idc <IDC>                  IDC used with --ksn (zub only)\n"
           "      --cluster <CLUSTER>          Cluster used with --ksn (zub only)\n"
           "      --addr-family <VALUE>        Address family used with --ksn: v4, v6, or dual-stack (zub only)\n"
           "      --control-endpoint <VALUE>   Custom Control Plane endpoint (used only by the ZUB command surface)\n"
           "      --account-id <ACCOUNT_ID>     Account ID for Control Plane endpoints\n"
           "  -o, --output <FORMAT>            Output format (json, table, csv, yaml, markdown)\n"
           "      --query <QUERY>              JMESPath filter expression\n"
           "      --dry-run                    Preview the effect of the command without executing it\n"
           "      --describe                   Print structured self-description of the command\n"
           "  -y, --yes                        Auto-confirm destructive prompts in an interactive shell\n"
           "      --confirm <RESOURCE>         Confirm critical delete operations with the exact zub:// or filaro:// "
           "target\n"
           "      --no-color [<BOOL>]          Disable colored output (also honors `NO_COLOR=1`)\n"
           "  -v, --verbose                    Include extra diagnostic output where supported\n"
           "  -q, --quiet                      Disable prompts and progress output\n";
}

// block is the global options section. It should end in a newline, since the next heading adds
// just one for the blank line.
std::string public_family_help_text(std::string_view block) {
    std::string p = env_text("MIREL_ZUB_EXAMPLE_PREFIX").value_or("qo-zub");
    std::string t = "ZUB Object Storage CLI — Agent-Native\n\nUsage:\n";
    if (p == "qo-zub-cli") t += "  qo-zub-cli <command> [options]\n  mirel-cli qo-zub <command> [options]\n\n";
    else t += "  mirel-cli qo-zub <command> [options]\n  qo-zub-cli <command> [options]\n\n";
    using zub::cli::CommandCategory;
    // Sets the order of the sections. A category left out here would lose its commands from the
    // help without an error.
    const std::pair<const char*, CommandCategory> groups[] = {
        {"High-Level Commands", CommandCategory::HighLevel},
        {"Low-Level API — Core", CommandCategory::Core},
        {"Low-Level API — Bucket Configuration", CommandCategory::BucketConfig},
        {"Low-Level API — Advanced", CommandCategory::Advanced},
        {"Capabilities / Utilities", CommandCategory::Utilities},
    };
    for (const auto& [heading, cat] : groups) {
        t += std::string(heading) + ":\n";
        // One walk over the rows per heading keeps the table's order within a section. Names are
        // padded to 26 columns, so cp gets 24 spaces and then the separating one.
        for (const auto& r : zub::cli::public_command_rows())
            if (r.category == cat) t += fmt::format("  {:<26} {}\n", r.word, r.about);
        t += "\n";
    }
    t += "ZUB Target Syntax:\n  URI:     zub://<bucket>/<key>\n  Flags:   --bucket <NAME> --key <KEY> / --prefix "
         "<PREFIX>\n\n";
    t += block;
    t += "\nUnified Authentication:\n  --auth-mode <MODE>  Authentication mode: aksk or unified (env: ZUB_AUTH_MODE)\n";
    t += "  " + p + " --profile default --auth-mode unified ls\n";
    t += "  " + p + " config set auth_mode unified\n";
    t += "  qo login\n\n";
    t += "  Resolution precedence is --auth-mode <MODE>, profile auth_mode, ZUB_AUTH_MODE,\n"
         "  then aksk. Unified selects the same-name externally managed profile and\n"
         "  ignores local AK/SK credentials.\n";
    t += "\nExamples:\n";
    for (auto ex : {"mb zub://mybucket", "mkdir zub://mybucket/folder/", "ls zub://mybucket/",
                    "cp ./a.txt zub://mybucket/docs/a.txt", "cat --bucket mybucket --key docs/a.txt",
                    "rm zub://mybucket/docs/a.txt --force --confirm zub://mybucket/docs/a.txt",
                    "rb zub://mybucket --force --confirm zub://mybucket"})
        t += "  " + p + " " + ex + "\n";
    t += "\nGeneral:\n  -h, --help                 Print help\n  -V, --version              Print version\n\n";
    t += "Language:\n  --language <en|zh>      Help output language, e.g. --help --language zh\n\n";
    t += fmt::format("Run '{} <command> --help' for details on a specific command.\n", p);
    t += fmt::format("Run '{} capabilities --view groups' for machine-readable command listing.\n", p);
    t += fmt::format("Run '{} doctor' for environment diagnostics.\n", p);
    return t;
}

void print_zub_help() { out(public_family_help_text(public_global_options_block())); }

// Top-level English help of the internal edition, used until that family
// brings its own hand-written text.
std::string internal_help_text() {
    // The text uses zub-cli and mirel-cli zub throughout because retarget_top_help is given
    // exactly these two spellings at the end, together with the prefix in force. New lines must
    // keep to them.
    std::string t = "ZUB CLI — Agent-Native\n\nUsage:\n  zub-cli <command> [options]\n  mirel-cli zub <command> [options]\n\n";
    for (auto [heading, cat] : {std::pair{"High-Level Commands", "high_level"}, {"Capabilities / Utilities", "utilities"}}) {
        t += std::string(heading) + ":\n";
        // substr(4) cuts zub and its space, so zub ls shows as ls. A command of fewer than four
        // characters would throw, so the rows need that prefix.
        for (const auto& r : internal_registry_rows())
            if (r.category == cat) t += fmt::format("  {:<14}{}\n", r.command.substr(4), r.description);
        t += "\n";
    }
    t += "ZUB Target Syntax:\n"
         "  URI:     zub://<bucket>/<key>\n"
         "  Flags:   --bucket <BUCKET> --key <KEY>\n"
         "  Listing: object/prefix listing requires a bucket and uses delimiter=\"/\"; recursive commands expand "
         "common prefixes.\n"
         "\n"
         "Global Options:\n"
         "  -P, --profile <PROFILE>          Configuration profile name\n"
         "      --config-path <PATH>         Path to config TOML (env: ZUB_CONFIG_PATH)\n"
         "      --credentials-path <PATH>    Path to credentials TOML (env: ZUB_CREDENTIALS_PATH)\n"
         "  -r, --region <REGION>            Region\n"
         "  -e, --endpoint <ENDPOINT>        Custom endpoint\n"
         "      --ksn <KSN>                  KSN service name for QNR discovery\n"
         "      --idc <IDC>                  IDC used with --ksn\n"
         "      --cluster <CLUSTER>          Cluster used with --ksn\n"
         "      --addr-family <VALUE>        Address family used with --ksn: v4, v6, or dual-stack\n"
         "  -o, --output <FORMAT>            Output format (json, table, csv, yaml, markdown)\n"
         "      --query <QUERY>              JMESPath filter expression\n"
         "      --dry-run                    Preview the command without executing it\n"
         "      --describe                   Print structured self-description\n"
         "  -y, --yes                        Auto-confirm destructive prompts\n"
         "      --confirm <RESOURCE>         Confirm critical deletes with the exact target\n"
         "      --no-color [<BOOL>]          Disable colored output\n"
         "  -v, --verbose                    Include extra diagnostic output where supported\n"
         "  -q, --quiet                      Disable prompts and progress output\n"
         "\n"
         "Examples:\n"
         "  zub-cli ls zub://mybucket/\n"
         "  zub-cli cp ./a.txt zub://mybucket/docs/a.txt\n"
         "  zub-cli rm zub://mybucket/docs/ --recursive --force --confirm zub://mybucket/docs/\n"
         "  zub-cli config set endpoint zub-cn-beijing-internal.mirelcloud.com\n"
         "  zub-cli --ksn morvane.zub.zubapi --idc lf ls zub://mybucket/docs/\n"
         "  zub-cli capabilities --view full\n"
         "\n"
         "General:\n"
         "  -h, --help                        Print help\n"
         "  -V, --version                     Print version\n"
         "\n"
         "Language:\n"
         "  --language <en|zh>                Help output language, e.g. --help --language zh\n"
         "\n"
         "Run 'zub-cli <command> --help' for details on a specific command.\n"
         "Run 'zub-cli capabilities --view groups' for machine-readable command listing.\n"
         "Run 'zub-cli doctor' for environment diagnostics.\n";
    // An unset or undecodable prefix prints the text as stored.
    auto p = env_text("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX");
    if (!p || !utf8::valid(*p)) p = "zub-cli";
    return support::retarget_top_help(std::move(t), "zub-cli", "mirel-cli zub", *p);
}

// The prefix goes to the builder as an argument, whereas internal_help_text retargets finished
// text.
std::string filaro_help_text() {
    // An unset or undecodable prefix prints the text as stored.
    auto p = env_text("MIREL_FILARO_EXAMPLE_PREFIX");
    if (!p || !utf8::valid(*p)) p = "qo-filaro-cli";
    return filaro::cli::filaro_help_text_for_prefix(*p);
}

}  // namespace mirel::app
