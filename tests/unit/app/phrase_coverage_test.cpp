// Every help page the program can show in Chinese must come out without
// English prose: each English text the help renderer emits needs its pair in
// the phrase table. The pages are produced the way the program produces them
// (`handle_help_request` with `--language zh`), for every command of every
// family, in both the `-h` and the `--help` form.
//
// What may stay in Latin letters (everything else is reported as English):
//  - the rest of a "用法:" line (program, command words and placeholders) and
//    command example lines, i.e. lines that start with a program name;
//  - code spans in backticks and the contents of "[默认: …]", "[环境变量: …]"
//    and "[可选值: …]";
//  - words without a lower-case letter (acronyms, env var names, value names,
//    sizes such as 20MB, "<BUCKET>");
//  - option names ("-h", "--bucket", "--mtime=-7d"), placeholders in <> or [];
//  - lower-case names such as "fns" or "public-read" where value lists show
//    them: a name standing alone between Chinese text or commas, a
//    hyphenated name, or the value right after an option ("--check auth");
//  - URIs and file names (a "://", or a dot inside the word), key=value and
//    glob forms (a '=' or '*' inside the word);
//  - the words the command tables declare: command names and aliases, option
//    long names, value names and possible values;
//  - a short fixed list of names and technical terms that the Chinese texts
//    keep in English on purpose (kKeptTerms below).
// A word "a/b" or a key chord "a+b" is allowed when each part is. Latin text is read in segments
// between non-ASCII characters; commas split a segment into phrases.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/help.hpp"
#include "app/unified_cli.hpp"
#include "cli/introspect.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/cli/config_args.hpp"

using namespace mirel::app;

namespace {

constexpr std::string_view kPrograms[] = {"mirel-cli", "zub-cli", "qo-zub-cli", "qo-filaro-cli", "qo"};

// Product names, the labels of the target-syntax blocks and the terms the
// translations keep in English.
constexpr std::string_view kKeptTerms[] = {
    // products and names
    "Quillon", "Norrix", "Filaro", "Mirel", "QuillZUB", "JMESPath", "Agent", "Bucket", "Turbo", "Markdown",
    "Envelope", "Accelerator", "Skill", "Shell", "Trace", "Unified", "Config", "Env", "Bearer", "OAuth", "Authorization",
    "Host", "Origin", "Content-Type", "Content-MD5", "Max-age", "Key", "Flags", "Names", "Unix", "Windows", "macOS",
    "Ctrl", "Enter", "Instance", "Space",
    // technical terms kept in the Chinese texts
    "profile", "endpoint", "region", "token", "skill", "shell", "trace", "manifest", "checkpoint", "prompt",
    "registry", "instance", "space", "continuation", "tag", "list", "action", "group", "stdin", "stdout", "stderr", "delimiter",
    "dry-run", "control", "auth_mode", "v4", "v6", "dual-stack", "stdio", "sse", "aksk", "oauth", "unified",
    "strict", "relaxed", "off", "auto", "flat", "hierarchical", "part", "byte", "true", "false", "execute",
    "mtime", "7d", "en", "zh", "live", "capability", "json", "xml", "table", "csv", "yaml", "markdown",
    // service status values the Chinese texts quote
    "Enabled", "Suspended",
    // shell commands of the completion install examples
    "echo", "source", "autoload", "compinit", "fish", "jq",
};

bool has_lower(std::string_view w) {
    for (char c : w)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

bool has_latin(std::string_view w) {
    for (char c : w)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return false;
}

struct Vocabulary {
    std::set<std::string, std::less<>> words;

    bool allows(std::string_view w) const {
        if (!has_latin(w) || !has_lower(w)) return true;
        if (w.starts_with('-') || w.starts_with('<') || w.starts_with('[') || w.starts_with('$')) return true;
        if (w.find("://") != std::string_view::npos) return true;
        for (char c : {'=', '*', '.', '_'})
            if (w.find(c) != std::string_view::npos) return true;
        if (words.contains(w)) return true;
        if (auto slash = w.find('/'); slash != std::string_view::npos)
            return allows(w.substr(0, slash)) && allows(w.substr(slash + 1));
        // A key chord: "Ctrl+D".
        if (auto plus = w.find('+'); plus != std::string_view::npos && plus > 0)
            return allows(w.substr(0, plus)) && allows(w.substr(plus + 1));
        return false;
    }
    // A lower-case name such as "public-read" or "fns", as value lists show them.
    static bool identifier(std::string_view w) {
        if (w.empty() || w.front() == '-' || w.back() == '-') return false;
        for (char c : w)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
        return true;
    }
};

Vocabulary tree_vocabulary() {
    Vocabulary v;
    for (auto p : kPrograms) v.words.emplace(p);
    for (auto t : kKeptTerms) v.words.emplace(t);
    mirel::cli::walk_commands(unified_command(), [&](const std::vector<const mirel::cli::CommandSpec*>& path) {
        const auto& cmd = *path.back();
        v.words.emplace(cmd.name);
        for (auto a : cmd.aliases) v.words.emplace(a);
        for (const auto& a : cmd.args) {
            if (!a.long_name.empty()) v.words.emplace(a.long_name);
            for (auto al : a.aliases) v.words.emplace(al);
            for (const auto& pv : a.values) v.words.emplace(pv.name);
        }
    });
    return v;
}

// Removes the parts of a line that are copied as they are: code spans and the
// bracketed default, env and possible-value notes.
std::string strip_literal_parts(std::string line) {
    for (std::size_t a; (a = line.find('`')) != std::string::npos;) {
        auto b = line.find('`', a + 1);
        line.erase(a, b == std::string::npos ? std::string::npos : b - a + 1);
    }
    for (std::string_view open : {"[默认:", "[环境变量:", "[可选值:"})
        for (std::size_t a; (a = line.find(open)) != std::string::npos;) {
            auto b = line.find(']', a);
            line.erase(a, b == std::string::npos ? std::string::npos : b - a + 1);
        }
    return line;
}

std::string trim_punct(std::string_view w) {
    constexpr std::string_view kEdge = "()[]{},;:!?'\"";
    while (!w.empty() && kEdge.find(w.front()) != std::string_view::npos) w.remove_prefix(1);
    while (!w.empty() && (kEdge.find(w.back()) != std::string_view::npos || w.back() == '.')) w.remove_suffix(1);
    return std::string(w);
}

// The lines of `text` that still hold English words.
std::vector<std::string> english_lines(std::string_view text, const Vocabulary& v) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        std::string_view raw = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? text.size() : nl + 1;
        std::string line = strip_literal_parts(std::string(raw));
        std::string_view t = line;
        while (t.starts_with(' ')) t.remove_prefix(1);
        if (t.starts_with("用法:")) continue;
        bool example = false;
        for (auto p : kPrograms) example = example || (t.starts_with(p) && t.size() > p.size() && t[p.size()] == ' ');
        // Install steps are shell lines too (completion's after-help).
        for (std::string_view p : {"echo", "mkdir"})
            example = example || (t.starts_with(p) && t.size() > p.size() && t[p.size()] == ' ');
        if (example) continue;
        // A segment is a run of ASCII between non-ASCII text; commas split it
        // into phrases, blanks split a phrase into words.
        std::vector<std::string> bad;
        std::size_t i = 0;
        while (i < line.size()) {
            if (static_cast<unsigned char>(line[i]) >= 0x80) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && static_cast<unsigned char>(line[j]) < 0x80) ++j;
            std::string_view seg = std::string_view(line).substr(i, j - i);
            i = j;
            while (!seg.empty()) {
                auto comma = seg.find(',');
                std::string_view phrase = seg.substr(0, comma);
                seg = comma == std::string_view::npos ? std::string_view{} : seg.substr(comma + 1);
                std::vector<std::string> words;
                for (std::size_t a = 0; a < phrase.size();) {
                    if (phrase[a] == ' ' || phrase[a] == '\t') {
                        ++a;
                        continue;
                    }
                    auto b = phrase.find_first_of(" \t", a);
                    if (b == std::string_view::npos) b = phrase.size();
                    std::string w = trim_punct(phrase.substr(a, b - a));
                    if (has_latin(w)) words.push_back(std::move(w));
                    a = b;
                }
                for (std::size_t k = 0; k < words.size(); ++k) {
                    const auto& w = words[k];
                    // A lone name, a hyphenated name or the value right after an option.
                    bool value = Vocabulary::identifier(w) &&
                                 (words.size() == 1 || w.find('-') != std::string::npos ||
                                  (k > 0 && words[k - 1].starts_with('-')));
                    if (!v.allows(w) && !value) bad.push_back(w);
                }
            }
        }
        if (bad.empty()) continue;
        std::string note(raw);
        note += "    [";
        for (const auto& w : bad) note += w + (&w == &bad.back() ? "]" : " ");
        out.push_back(std::move(note));
    }
    return out;
}

std::string captured_zh_help(Args args) {
    args.emplace_back("--language");
    args.emplace_back("zh");
    testing::internal::CaptureStdout();
    bool handled = handle_help_request(args);
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(handled);
    return text;
}

TEST(PhraseCoverageTest, EveryChineseHelpPageIsFreeOfEnglishProse) {
    const Vocabulary vocab = tree_vocabulary();
    std::set<std::string> left;  // each English line once
    std::size_t pages = 0, public_commands = 0;
    mirel::cli::walk_commands(unified_command(), [&](const std::vector<const mirel::cli::CommandSpec*>& path) {
        Args words{"mirel-cli"};
        for (std::size_t i = 1; i < path.size(); ++i) words.emplace_back(path[i]->name);
        if (path.size() >= 3 && path[1]->name == "qo-zub") ++public_commands;
        for (const char* flag : {"-h", "--help"}) {
            Args args = words;
            args.emplace_back(flag);
            if (path.size() >= 3) {
                // A page that is not a help page would end the process.
                auto parsed = parse_unified_cli(args);
                ASSERT_FALSE(parsed.has_value()) << args.back();
                ASSERT_EQ(parsed.error().kind, mirel::cli::ErrorKind::DisplayHelp) << parsed.error().rendered;
            }
            std::string text = captured_zh_help(args);
            ASSERT_FALSE(text.empty());
            ++pages;
            std::string where;
            for (const auto& w : words) where += w + " ";
            for (auto& l : english_lines(text, vocab)) left.insert(l + "    <- " + where + flag);
        }
    });
    // The walk reaches the whole public tree, its group verbs included.
    std::size_t expected_public = 0;
    for (const auto& c : mirel::zub::cli::public_command_specs()) {
        mirel::cli::walk_commands(c, [&](const auto&) { ++expected_public; });
    }
    EXPECT_EQ(public_commands, expected_public);
    EXPECT_GT(pages, 2 * expected_public);
    std::string report;
    for (const auto& l : left) report += l + "\n";
    EXPECT_TRUE(left.empty()) << left.size() << " help lines keep English text:\n" << report;
}

TEST(PhraseCoverageTest, ConfigGroupPagesAreFreeOfEnglishProse) {
    // The config group reads its words against a tree of its own; its pages
    // are rendered as the program renders any command page.
    const Vocabulary vocab = tree_vocabulary();
    Vocabulary config_vocab = vocab;
    mirel::cli::walk_commands(mirel::zub::cli::config_command_spec(), [&](const auto& path) {
        config_vocab.words.emplace(path.back()->name);
        for (const auto& a : path.back()->args)
            if (!a.long_name.empty()) config_vocab.words.emplace(a.long_name);
    });
    std::set<std::string> left;
    mirel::cli::walk_commands(mirel::zub::cli::config_command_spec(), [&](const auto& path) {
        Args words{"mirel-cli", "qo-zub"};
        for (const auto* c : path) words.emplace_back(c->name);
        for (const char* flag : {"-h", "--help"}) {
            Args args = words;
            args.emplace_back(flag);
            std::string zh = captured_zh_help(args);
            ASSERT_FALSE(zh.empty()) << path.back()->name;
            for (auto& l : english_lines(zh, config_vocab)) left.insert(l + "    <- " + std::string(path.back()->name));
        }
    });
    std::string report;
    for (const auto& l : left) report += l + "\n";
    EXPECT_TRUE(left.empty()) << report;
}

// The lines of the page's example blocks, as written.
std::vector<std::string> example_lines(std::string_view page) {
    std::vector<std::string> out;
    bool in_block = false;
    std::size_t start = 0;
    while (start < page.size()) {
        std::size_t end = std::min(page.find('\n', start), page.size());
        std::string_view line = page.substr(start, end - start);
        if (line == "Examples:" || line == "Install examples:") in_block = true;
        else if (line.empty() || !line.starts_with("  ")) in_block = false;
        else if (in_block) out.emplace_back(line);
        start = end + 1;
    }
    return out;
}

TEST(PhraseCoverageTest, ChineseHelpShowsEveryExampleAsWritten) {
    // An example is a command to copy: nothing in it is translated, not even
    // an English word that is a phrase elsewhere ("ETag" holds "Tag").
    std::size_t examples = 0;
    std::set<std::string> changed;
    mirel::cli::walk_commands(unified_command(), [&](const std::vector<const mirel::cli::CommandSpec*>& path) {
        if (path.size() < 3) return;
        Args args{"mirel-cli"};
        for (std::size_t i = 1; i < path.size(); ++i) args.emplace_back(path[i]->name);
        args.emplace_back("--help");
        auto parsed = parse_unified_cli(args);
        ASSERT_FALSE(parsed.has_value());
        std::string zh = captured_zh_help(args);
        for (const auto& line : example_lines(rewrite_help_for_family(args, parsed.error()))) {
            ++examples;
            if (zh.find(line + "\n") == std::string::npos) changed.insert(line);
        }
    });
    EXPECT_GT(examples, 300u);
    EXPECT_EQ(changed, std::set<std::string>{});
}

TEST(PhraseCoverageTest, CheckerFlagsEnglishAndKeepsAllowedTokens) {
    const Vocabulary vocab = tree_vocabulary();
    struct Case {
        std::string_view text;
        bool english;
    };
    const Case cases[] = {
        {"  -b, --bucket <BUCKET>  Bucket 名称 [环境变量: ZUB_BUCKET=] [默认: some value]", false},
        {"用法: mirel-cli qo-zub cp [OPTIONS] <SRC> <DST>", false},
        {"  qo-zub-cli cp ./a.txt zub://mybucket/docs/a.txt", false},
        {"          省略时默认为 `$HOME/.zub/config.toml`。", false},
        {"  cp      复制本地文件、ZUB 对象或前缀", false},
        {"  -r, --recursive  Recursive copy", true},
        {"          Maximum files/items running concurrently", true},
        {"  --x  Region", true},
        {"说明:\n  Get CORS configuration\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(!english_lines(c.text, vocab).empty(), c.english) << c.text;
}

TEST(PhraseCoverageTest, CheckerSeesTheEnglishPages) {
    // The same page in English must be reported, or the checker allows too much.
    const Vocabulary vocab = tree_vocabulary();
    Args args{"mirel-cli", "qo-zub", "cp", "--help"};
    auto parsed = parse_unified_cli(args);
    ASSERT_FALSE(parsed.has_value());
    auto english = english_lines(rewrite_help_for_family(args, parsed.error()), vocab);
    EXPECT_GT(english.size(), 40u);
}

TEST(PhraseCoverageTest, UnknownEnglishTextStaysAsItIs) {
    // A missing pair never breaks the page: the English text is copied.
    EXPECT_EQ(localize_help_zh("Some help text nobody translated"), "Some help text nobody translated");
    EXPECT_EQ(localize_help_zh("Usage: x\n\nNot in the table\n"), "用法: x\n\nNot in the table\n");
}

}  // namespace
