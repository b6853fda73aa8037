/*
 * Turns argv into a tree of matches in one pass from left to right, driven by the command tables.
 * A subcommand word opens a new level, and the recursion reads the rest of the line there. The
 * levels are then checked from the innermost outward, which is when environment values, defaults,
 * conflicts and required arguments are settled. Help and version requests leave through the same
 * error path as real mistakes, before those checks run. The readers at the end take values out of
 * finished matches and report absent ones as errors.
 */
#include "cli/parser.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "core/support/similarity.hpp"
#include "core/support/utf8.hpp"

namespace mirel::cli {

namespace {

constexpr std::string_view kMoreInfo = "\nFor more information, try '--help'.\n";

// One command level of the walk: its spec, its matches and how many words
// were given at this level (for "show help when nothing was given").
struct Level {
    const CommandSpec* cmd;
    // Not owned: the root's matches live in run, the others belong to their parent's matches.
    Matches* m;
    int given = 0;
};

struct Found {
    const ArgSpec* arg = nullptr;
    // A global typed after a subcommand is still stored with the ancestor that declares it, so its
    // reader finds it there wherever it stood on the line.
    std::size_t owner = 0;  // level that stores the value
};

// "/usr/bin/mirel-cli" gives "mirel-cli". An empty path, or one that ends in '/', gives the fixed
// name.
std::string file_name(std::string_view path) {
    auto pos = path.find_last_of('/');
    if (pos != std::string_view::npos) path = path.substr(pos + 1);
    return std::string(path.empty() ? std::string_view("mirel-cli") : path);
}

// State of one parse. path_ and levels_ grow and shrink together while words are read: path_ feeds
// the usage and help texts, levels_ serves lookup and storage. Only help_subcommand extends path_
// alone, which is fine because it ends the parse. An object serves one run, since levels_ keeps a
// pointer to run's local matches.
class Parser {
public:
    Parser(const CommandSpec& root, std::span<const std::string> argv, const ParseOptions& opts)
        : argv_(argv), opts_(opts) {
        bin_ = argv.empty() ? std::string("mirel-cli") : file_name(argv[0]);
        path_.push_back(&root);
    }

    std::expected<Matches, ParseError> run() {
        Matches root;
        root.command = path_[0];
        levels_.push_back({path_[0], &root});
        // Word 0 is the program name. With an empty argv the loop never starts and only the root's
        // checks run.
        if (auto err = parse_from(1)) return std::unexpected(std::move(*err));
        return root;
    }

private:
    std::span<const std::string> argv_;
    const ParseOptions& opts_;
    std::string bin_;
    std::vector<const CommandSpec*> path_;
    std::vector<Level> levels_;
    // Values taken by short options ("-r small"), for the tip of a usage error.
    struct ShortValue {
        char letter;
        const ArgSpec* arg;
        std::string value;
    };
    std::vector<ShortValue> short_values_;

    // "-r small" on a command that also has a flag of that letter
    // (--region beside --recursive): when the value looks like an operand
    // (a URI, a path, an existing file), the flag was most likely meant.
    std::string short_value_tip(const CommandSpec& cmd) const {
        // Asked for when a required argument is missing. With --region and --recursive, "-r ./dir"
        // hands the path to --region and leaves the positional empty, so the tip names
        // --recursive. Values are tried in the order they were typed and the first match wins.
        for (const auto& sv : short_values_) {
            if (!looks_like_operand(sv.value)) continue;
            for (const auto& a : cmd.args)
                if (a.kind == ValueKind::Flag && !a.long_name.empty() && a.long_name[0] == sv.letter &&
                    a.long_name != sv.arg->long_name && !a.hidden)
                    return fmt::format("-{} is --{}; did you mean --{}?", sv.letter, sv.arg->long_name, a.long_name);
        }
        return {};
    }

    static bool looks_like_operand(const std::string& v) {
        if (v.empty()) return false;
        if (v.find("://") != std::string::npos || v.find_first_of("/\\") != std::string::npos) return true;
        if (v == "." || v == ".." || v[0] == '~') return true;
        std::error_code ec;
        // A bare word counts only if something of that name exists. symlink_status looks at the
        // link itself, so a dangling link counts too. With the error_code a failed lookup means
        // "no operand" instead of an exception.
        return std::filesystem::symlink_status(v, ec).type() != std::filesystem::file_type::not_found && !ec;
    }

    std::string usage() const { return render_usage(path_, bin_); }

    // For lines with the wrong shape. The usage names the command at the end of path_, so path_
    // must end at the level being reported when this is called.
    ParseError with_usage(ErrorKind k, std::string msg, std::string tip = {}) const {
        std::string r = "error: " + msg + "\n";
        if (!tip.empty()) r += "\n  tip: " + tip + "\n";
        r += "\nUsage: " + usage() + "\n" + std::string(kMoreInfo);
        return {k, std::move(msg), std::move(r)};
    }
    // For a single bad or absent value. `extra` is pasted in unchanged and must bring its own line
    // ends.
    static ParseError no_usage(ErrorKind k, std::string msg, std::string extra = {}) {
        std::string r = "error: " + msg + "\n" + extra + std::string(kMoreInfo);
        return {k, std::move(msg), std::move(r)};
    }

    // A command's own argument with a global's id or long name takes that
    // name below it; the global's short letter stays the global's unless a
    // command below claims the letter too, so a global letter works at every
    // level.
    bool shadowed(std::size_t level, const ArgSpec& g, bool by_short) const {
        // Callers pass the level just below the one that owns the global, so the global is not
        // compared with itself.
        for (std::size_t l = level; l < levels_.size(); ++l) {
            for (const auto& a : levels_[l].cmd->args) {
                if (by_short) {
                    // Only letters are compared here: a command that redeclares a global's long
                    // name but not its letter leaves the letter working.
                    if (a.short_name == g.short_name) return true;
                    continue;
                }
                if (a.id == g.id) return true;
                if (!a.long_name.empty() && a.long_name == g.long_name) return true;
            }
        }
        return false;
    }

    // Own args of the current level first, then globals of the ancestors.
    template <class Pred>
    std::optional<Found> lookup(Pred pred, bool by_short = false) const {
        // A match at the current level wins without a shadow check. Ancestors are then tried from
        // the nearest up to the root, and only their globals count. The owner's index is returned
        // with the argument so that store writes to the right level.
        std::size_t cur = levels_.size() - 1;
        for (const auto& a : levels_[cur].cmd->args)
            if (pred(a)) return Found{&a, cur};
        for (std::size_t l = cur; l-- > 0;) {
            for (const auto& a : levels_[l].cmd->args)
                if (a.global && pred(a) && !shadowed(l + 1, a, by_short)) return Found{&a, l};
        }
        return std::nullopt;
    }

    std::vector<std::string> visible_longs() const {
        std::vector<std::string> out;
        std::size_t cur = levels_.size() - 1;
        for (std::size_t l = 0; l <= cur; ++l)
            for (const auto& a : levels_[l].cmd->args)
                if ((l == cur || a.global) && !a.long_name.empty() && !a.hidden) {
                    std::string flag = "--" + std::string(a.long_name);
                    // Options the caller refuses are left out, so a tip does not suggest one that
                    // would be rejected.
                    if (opts_.refused && opts_.refused(path_, flag)) continue;
                    out.push_back(std::move(flag));
                }
        out.push_back("--help");
        return out;
    }

    bool is_root_level() const { return levels_.size() == 1; }

    // Help travels as an error because it must stop the parse at once. No level has been validated
    // yet, so help works even when required arguments are missing.
    ParseError help_error(bool long_help) const {
        return {ErrorKind::DisplayHelp, "", render_help(path_, bin_, long_help, opts_.env, opts_.declared)};
    }

    std::optional<ParseError> store(const Found& f, std::string value, ValueSource src) {
        auto& e = levels_[f.owner].m->entries[std::string(f.arg->id)];
        // A second use on the command line fails unless the argument is `multiple`. This holds for
        // flags and for the words of a trailing list as well.
        if (src == ValueSource::CommandLine && e.source == ValueSource::CommandLine && !e.values.empty() &&
            !f.arg->multiple) {
            return with_usage(ErrorKind::ArgumentUsedTwice,
                              fmt::format("the argument '{}' cannot be used multiple times", arg_display(*f.arg)));
        }
        // Values from different sources do not mix: when the source changes, the earlier values
        // are dropped before the new one is added.
        if (e.source != src) e.values.clear();
        e.source = src;
        e.values.push_back(std::move(value));
        return std::nullopt;
    }

    // Shape check of one value; gives the value to store.
    std::expected<std::string, ParseError> check_value(const ArgSpec& a, std::string_view v) const {
        auto disp = arg_display(a);
        // Checks digits and range, then gives back plain decimal text. For a 16-bit option "+7"
        // becomes "7", "-0" becomes "0", and "70000" fails with "70000 is not in 0..=65535". In
        // the plain u64 case a minus sign is not stripped, so "-5" fails as an invalid digit.
        auto ranged = [&](std::uint64_t max, bool clap_range) -> std::expected<std::string, ParseError> {
            // A narrower option reads a signed 64-bit number first, then
            // checks its range; a plain u64 takes digits only.
            std::string_view digits = v;
            const bool negative = clap_range && !digits.empty() && digits[0] == '-';
            if (!digits.empty() && (digits[0] == '+' || negative)) digits.remove_prefix(1);
            std::string reason;
            std::optional<std::uint64_t> n;
            if (v.empty()) reason = "cannot parse integer from empty string";
            else if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                reason = "invalid digit found in string";
            else if (clap_range) {
                constexpr std::uint64_t kI64Max = 9223372036854775807ULL;
                // A negative signed 64-bit number reaches one further than a positive one, so
                // 9223372036854775808 is still readable after a '-'. It then fails the range
                // check, like every negative value except zero.
                auto mag = parse_unsigned(digits, negative ? kI64Max + 1 : kI64Max);
                if (!mag) reason = negative ? "number too small to fit in target type" : "number too large to fit in target type";
                else if (negative && *mag != 0) reason = fmt::format("-{} is not in 0..={}", *mag, max);
                else if (*mag > max) reason = fmt::format("{} is not in 0..={}", *mag, max);
                else n = *mag;
            } else if (!(n = parse_unsigned(digits, max))) {
                reason = "number too large to fit in target type";
            }
            if (!reason.empty())
                return std::unexpected(no_usage(ErrorKind::ValueValidation,
                                                fmt::format("invalid value '{}' for '{}': {}", v, disp, reason)));
            // The stored text has no sign or leading zeros, "007" becomes "7", so the numeric
            // readers can parse it again later.
            return std::to_string(*n);
        };
        // Text is UTF-8; only paths may carry other bytes.
        if (a.kind != ValueKind::Path && !utf8::valid(v))
            return std::unexpected(no_usage(ErrorKind::InvalidValue,
                                            fmt::format("invalid value '{}' for '{}': invalid UTF-8 was detected", v, disp)));
        // Starts as the raw text. Kinds without a case below keep it as it is, unless the option's
        // own check replaces it.
        std::string out(v);
        switch (a.kind) {
            case ValueKind::U16: {
                if (a.check) break;  // the option's own check reads the number and its narrower range
                auto r = ranged(65535, true);
                if (!r) return r;
                out = *r;
                break;
            }
            case ValueKind::U32: {
                if (a.check) break;  // the option's own check reads the number and its narrower range
                auto r = ranged(4294967295ULL, true);
                if (!r) return r;
                out = *r;
                break;
            }
            case ValueKind::U64: {
                auto r = ranged(UINT64_MAX, false);
                if (!r) return r;
                out = *r;
                break;
            }
            case ValueKind::Enum: {
                // Names must match exactly, including upper and lower case. A near miss is only
                // suggested in the tip, not accepted.
                bool ok = std::any_of(a.values.begin(), a.values.end(), [&](const PossibleValue& p) { return p.name == v; });
                if (!ok) {
                    std::vector<std::string> names;
                    for (const auto& p : a.values) names.emplace_back(p.name);
                    std::string extra = "  [possible values: " + fmt::format("{}", fmt::join(names, ", ")) + "]\n";
                    if (auto s = did_you_mean(v, names)) extra += "\n  tip: a similar value exists: '" + *s + "'\n";
                    return std::unexpected(no_usage(ErrorKind::InvalidValue,
                                                    fmt::format("invalid value '{}' for '{}'", v, disp), extra));
                }
                break;
            }
            case ValueKind::OptionalBool: {
                bool b = false;
                if (!parse_bool_spelling(v, b))
                    return std::unexpected(no_usage(
                        ErrorKind::ValueValidation,
                        fmt::format("invalid value '{}' for '{}': value was not a boolean", v, disp)));
                // Stored in one spelling because Matches::flag compares with "true"; "YES" and "1"
                // therefore both read as set.
                out = b ? "true" : "false";
                break;
            }
            default: break;
        }
        if (a.check) {
            // Runs last. It sees normalized text for U64 and optional booleans but the raw text
            // for U16 and U32, and what it returns is what gets stored.
            auto r = a.check(out);
            if (!r)
                return std::unexpected(no_usage(ErrorKind::ValueValidation,
                                                fmt::format("invalid value '{}' for '{}': {}", v, disp, r.error())));
            out = *r;
        }
        return out;
    }

    std::optional<ParseError> take(const Found& f, std::string_view v, ValueSource src) {
        // The way in for values that need checking. store is called directly only for the parser's
        // own "true" and "false" and for unknown options that fall into a trailing list.
        auto checked = check_value(*f.arg, v);
        if (!checked) return checked.error();
        return store(f, std::move(*checked), src);
    }

    // A single "-" is not an option, so it can be given as a value or as a positional.
    bool looks_like_option(std::string_view s) const { return s.size() > 1 && s[0] == '-'; }

    // Parses words from index i for the current (last) level, descending into
    // subcommands; validates each level after its words are consumed.
    std::optional<ParseError> parse_from(std::size_t i) {
        // `lv` points into levels_, which may move its elements when a level is pushed, so it must
        // not be used after a descent. The steps that follow go through levels_.back() or an
        // index. `cmd` refers to the spec itself and stays valid.
        Level& lv = levels_.back();
        const CommandSpec& cmd = *lv.cmd;
        std::vector<const ArgSpec*> positionals;
        for (const auto& a : cmd.args)
            if (a.positional()) positionals.push_back(&a);
        std::size_t pos_index = 0;
        bool only_pos = false;
        const ArgSpec* trailing = nullptr;
        for (auto* p : positionals)
            if (p->trailing) trailing = p;

        while (i < argv_.size()) {
            const std::string& tok = argv_[i];
            // An open trailing list still lets known options parse; only a
            // plain positional that allows hyphen values takes "-x" as a value.
            bool next_pos_hyphen = pos_index < positionals.size() && positionals[pos_index]->allow_hyphen &&
                                   !positionals[pos_index]->trailing;
            // The first "--" turns off options and subcommand names for the rest of the line. A
            // second "--" is then an ordinary positional.
            if (!only_pos && tok == "--") {
                only_pos = true;
                ++i;
                ++levels_.back().given;
                continue;
            }
            if (!only_pos && tok.size() > 2 && tok.starts_with("--")) {
                ++levels_.back().given;
                std::string_view body = std::string_view(tok).substr(2);
                std::optional<std::string_view> attached;
                // The split is at the first '=', so "--x=a=b" gives the value "a=b". With "--x="
                // the value is empty but counts as supplied.
                if (auto eq = body.find('='); eq != std::string_view::npos) {
                    attached = body.substr(eq + 1);
                    body = body.substr(0, eq);
                }
                // Tested before the tables are searched, so a command cannot give --help another
                // meaning.
                if (body == "help") return help_error(true);
                // Below the root, or without a version text, the word goes on to the normal
                // lookup, so a command may declare its own --version.
                if (body == "version" && is_root_level() && !cmd.version.empty())
                    return ParseError{ErrorKind::DisplayVersion, "", fmt::format("{} {}\n", bin_, cmd.version)};
                // Long names and aliases must match in full; abbreviations are not accepted.
                auto f = lookup([&](const ArgSpec& a) {
                    if (a.positional()) return false;
                    if (a.long_name == body) return true;
                    return std::find(a.aliases.begin(), a.aliases.end(), body) != a.aliases.end();
                });
                if (!f) {
                    if (trailing) {
                        // The whole word goes into the list, including any "=value", and
                        // check_value is not applied to it.
                        if (auto e = store({trailing, levels_.size() - 1}, tok, ValueSource::CommandLine)) return e;
                        ++i;
                        continue;
                    }
                    auto cands = visible_longs();
                    std::string tip;
                    if (auto s = did_you_mean("--" + std::string(body), cands))
                        tip = "a similar argument exists: '" + *s + "'";
                    return with_usage(ErrorKind::UnknownArgument,
                                      fmt::format("unexpected argument '--{}' found", body), tip);
                }
                if (auto e = consume_option(*f, attached, i)) return e;
                continue;
            }
            // Words with two dashes were handled above even when next_pos_hyphen is set. With it
            // set, a word such as "-5" goes on to the positional.
            if (!only_pos && !next_pos_hyphen && tok.size() > 1 && tok[0] == '-') {
                ++levels_.back().given;
                if (auto e = consume_shorts(tok, i, trailing)) return e;
                continue;
            }
            // A word: subcommand, help, or positional.
            ++levels_.back().given;
            if (!only_pos && !cmd.subcommands.empty()) {
                // Subcommand names are tried before positionals, so a positional value that equals
                // a subcommand name has to come after "--".
                if (const CommandSpec* sub = find_subcommand(cmd, tok)) {
                    auto m = std::make_unique<Matches>();
                    m->command = sub;
                    Matches* raw = m.get();
                    // The matches join the tree before they are filled. `raw` stays valid because
                    // moving the unique_ptr does not move the object.
                    lv.m->set_subcommand(std::string(sub->name), std::move(m));
                    path_.push_back(sub);
                    levels_.push_back({sub, raw});
                    // The recursion reads to the end of the line, so no words are left for this
                    // level afterwards, only its own checks. They have to wait until now because
                    // globals typed further down are stored here. The pops come first so that an
                    // error shows this command's usage.
                    if (auto e = parse_from(i + 1)) return e;
                    levels_.pop_back();
                    path_.pop_back();
                    return validate(levels_.size() - 1);
                }
                // Reached only when no subcommand of that name is declared, so a table may define
                // its own `help`.
                if (tok == "help") return help_subcommand(i + 1);
                // A command with both subcommands and a free positional passes an unknown word on
                // to the positional; only without a free one is it reported as an unknown
                // subcommand.
                if (pos_index >= positionals.size()) {
                    std::vector<std::string> names;
                    for (const auto& s : cmd.subcommands)
                        if (!s.hidden) names.emplace_back(s.name);
                    names.emplace_back("help");
                    std::string tip;
                    if (auto s = did_you_mean(tok, names)) tip = "a similar subcommand exists: '" + *s + "'";
                    return with_usage(ErrorKind::InvalidSubcommand, fmt::format("unrecognized subcommand '{}'", tok), tip);
                }
            }
            if (pos_index >= positionals.size()) {
                return with_usage(ErrorKind::UnknownArgument, fmt::format("unexpected argument '{}' found", tok));
            }
            const ArgSpec* p = positionals[pos_index];
            if (auto e = take({p, levels_.size() - 1}, tok, ValueSource::CommandLine)) return e;
            // A multiple or trailing positional keeps its place and takes each later word, so it
            // has to be the last one declared.
            if (!p->multiple && !p->trailing) ++pos_index;
            ++i;
        }
        return validate(levels_.size() - 1);
    }

    // Reads the option at i and moves i past the words it used: one for a flag or "--x=v", two for
    // "--x v".
    std::optional<ParseError> consume_option(const Found& f, std::optional<std::string_view> attached, std::size_t& i) {
        const ArgSpec& a = *f.arg;
        std::string disp = arg_display(a);
        if (a.kind == ValueKind::Flag) {
            if (attached)
                return no_usage(ErrorKind::TooManyValues,
                                fmt::format("unexpected value '{}' for '{}' found; no more were expected", *attached, disp));
            ++i;
            return store(f, "true", ValueSource::CommandLine);
        }
        if (a.kind == ValueKind::OptionalBool) {
            if (attached) {
                ++i;
                return take(f, *attached, ValueSource::CommandLine);
            }
            bool b = false;
            // The next word is used only if it spells a boolean: "--flag no" takes both words,
            // while "--flag file" stores "true" and leaves "file" to be read as a word of its own.
            if (i + 1 < argv_.size() && parse_bool_spelling(argv_[i + 1], b)) {
                i += 2;
                return store(f, b ? "true" : "false", ValueSource::CommandLine);
            }
            ++i;
            return store(f, "true", ValueSource::CommandLine);
        }
        if (attached) {
            ++i;
            return take(f, *attached, ValueSource::CommandLine);
        }
        // A following word that starts with '-' is taken for an option unless the argument allows
        // hyphens. So "--x -5" fails here, while "--x=-5" was already taken as attached.
        if (i + 1 >= argv_.size() || (!a.allow_hyphen && looks_like_option(argv_[i + 1]))) {
            std::string extra;
            if (!a.values.empty()) {
                std::vector<std::string> names;
                for (const auto& p : a.values) names.emplace_back(p.name);
                extra = "  [possible values: " + fmt::format("{}", fmt::join(names, ", ")) + "]\n";
            }
            return no_usage(ErrorKind::NoValue,
                            fmt::format("a value is required for '{}' but none was supplied", disp), extra);
        }
        i += 2;
        return take(f, argv_[i - 1], ValueSource::CommandLine);
    }

    // Reads a group of letters one by one. With -v a flag and -r taking a value, "-vr small",
    // "-vrsmall" and "-vr=small" mean the same.
    std::optional<ParseError> consume_shorts(const std::string& tok, std::size_t& i, const ArgSpec* trailing) {
        std::string_view rest = std::string_view(tok).substr(1);
        std::size_t start = i;
        while (!rest.empty()) {
            char c = rest[0];
            rest.remove_prefix(1);
            if (c == 'h') return help_error(false);
            if (c == 'V' && is_root_level() && !levels_[0].cmd->version.empty())
                return ParseError{ErrorKind::DisplayVersion, "", fmt::format("{} {}\n", bin_, levels_[0].cmd->version)};
            auto f = lookup([&](const ArgSpec& a) { return a.short_name == c; }, true);
            if (!f) {
                if (trailing) {
                    i = start;
                    // One unknown letter sends the whole word to the trailing list, not just that
                    // letter.
                    if (auto e = store({trailing, levels_.size() - 1}, tok, ValueSource::CommandLine)) return e;
                    i = start + 1;
                    return std::nullopt;
                }
                return with_usage(ErrorKind::UnknownArgument, fmt::format("unexpected argument '-{}' found", c));
            }
            // In short form an optional boolean takes no value; the letters after it are read as
            // further options.
            if (f->arg->kind == ValueKind::Flag || f->arg->kind == ValueKind::OptionalBool) {
                if (auto e = store(*f, "true", ValueSource::CommandLine)) return e;
                continue;
            }
            // Value: the rest of the word (optionally after '='), else the next word.
            if (!rest.empty()) {
                if (rest[0] == '=') rest.remove_prefix(1);
                i = start + 1;
                short_values_.push_back({c, f->arg, std::string(rest)});
                return take(*f, rest, ValueSource::CommandLine);
            }
            // consume_option expects the index of the option's word and reads the value from the
            // one after it. After a success, j - 1 is therefore the index of the value.
            std::size_t j = start;
            auto e = consume_option(*f, std::nullopt, j);
            if (!e && j > start) short_values_.push_back({c, f->arg, argv_[j - 1]});
            i = j;
            return e;
        }
        i = start + 1;
        return std::nullopt;
    }

    std::optional<ParseError> help_subcommand(std::size_t i) {
        // Follows the command names as far as they go, so "help zub cp" shows the long help of cp.
        // With no names left it shows the current command.
        while (i < argv_.size()) {
            const CommandSpec* sub = find_subcommand(*path_.back(), argv_[i]);
            if (!sub) {
                return with_usage(ErrorKind::InvalidSubcommand, fmt::format("unrecognized subcommand '{}'", argv_[i]));
            }
            path_.push_back(sub);
            ++i;
        }
        return help_error(true);
    }

    // Settles one level once its words are read. The order matters: environment values go in first
    // because the later checks count them like typed ones, and defaults go in before the required
    // check because they can satisfy it.
    std::optional<ParseError> validate(std::size_t level) {
        Level& lv = levels_[level];
        const CommandSpec& cmd = *lv.cmd;
        Matches& m = *lv.m;
        // Environment fallbacks, then defaults.
        for (const auto& a : cmd.args) {
            if (m.given(a.id)) continue;
            if (a.env) {
                // A found variable wins over the default and passes the same checks as a typed
                // value, so a bad one fails the parse.
                if (auto v = opts_.env(a.env)) {
                    if (auto e = take({&a, level}, *v, ValueSource::Env)) return e;
                    continue;
                }
            }
            if (a.default_value) m.entries[std::string(a.id)] = {{a.default_value}, ValueSource::Default};
        }
        if (!cmd.subcommands.empty() && m.subcommand() == nullptr && cmd.subcommand_required) {
            // Help replaces the error only when nothing was typed at this level. One option, even
            // a global, makes `given` 1 and leads to the missing subcommand message.
            if (cmd.arg_required_else_help && lv.given == 0) {
                return ParseError{ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand, "",
                                  render_help(path_, bin_, false, opts_.env, opts_.declared)};
            }
            std::vector<std::string> names;
            for (const auto& s : cmd.subcommands)
                if (!s.hidden) names.emplace_back(s.name);
            names.emplace_back("help");
            std::string words = bin_;
            for (std::size_t k = 1; k < path_.size(); ++k) words += " " + std::string(path_[k]->name);
            std::string msg = fmt::format("'{}' requires a subcommand but one was not provided", words);
            std::string r = "error: " + msg + "\n  [subcommands: " + fmt::format("{}", fmt::join(names, ", ")) +
                            "]\n\nUsage: " + usage() + "\n" + std::string(kMoreInfo);
            return ParseError{ErrorKind::MissingSubcommand, msg, r};
        }
        // Conflicts, declared on either side.
        for (const auto& a : cmd.args) {
            // Defaults do not count as given, so they cannot cause a conflict. Only arguments of
            // the same command are compared.
            if (!m.given(a.id)) continue;
            for (const auto& b : cmd.args) {
                if (&a == &b || !m.given(b.id)) continue;
                bool c = std::find(a.conflicts.begin(), a.conflicts.end(), b.id) != a.conflicts.end() ||
                         std::find(b.conflicts.begin(), b.conflicts.end(), a.id) != b.conflicts.end();
                if (c) {
                    // Report in command-line order: the later one cannot be used with the earlier.
                    return with_usage(ErrorKind::ArgumentConflict,
                                      fmt::format("the argument '{}' cannot be used with '{}'", arg_display(a),
                                                  arg_display(b)));
                }
            }
        }
        std::vector<std::string> missing;
        for (const auto& a : cmd.args) {
            // A default does not trigger a requirement, but it can meet one, since `contains`
            // accepts any source. A required id that this command does not declare is skipped, and
            // one needed by two arguments is listed once.
            if (m.given(a.id))
                for (auto r : a.requires_)
                    if (!m.contains(r))
                        if (const ArgSpec* ra = find_arg(cmd, r)) {
                            auto d = arg_display(*ra);
                            if (std::find(missing.begin(), missing.end(), d) == missing.end()) missing.push_back(d);
                        }
        }
        for (const auto& a : cmd.args)
            if (a.required && !m.contains(a.id)) missing.push_back(arg_display(a));
        if (!missing.empty()) {
            std::string msg = "the following required arguments were not provided:";
            for (const auto& s : missing) msg += "\n  " + s;
            // The missing operand may have been swallowed by a short option, which is what the tip
            // looks for; an empty tip prints nothing.
            return with_usage(ErrorKind::MissingRequiredArgument, msg, short_value_tip(cmd));
        }
        return std::nullopt;
    }
};

}  // namespace

// Gives the message alone, without usage or a pointer to --help. The rendered text is built first
// because msg is moved in the return.
ParseError ParseError::plain(ErrorKind k, std::string msg) {
    std::string r = "error: " + msg + "\n";
    return {k, std::move(msg), std::move(r)};
}

// Hidden commands are found as well, so they can be run although help does not list them. The
// first match in table order wins.
const CommandSpec* find_subcommand(const CommandSpec& cmd, std::string_view name) {
    for (const auto& s : cmd.subcommands) {
        if (s.name == name) return &s;
        for (auto al : s.aliases)
            if (al == name) return &s;
    }
    return nullptr;
}

const ArgSpec* find_arg(const CommandSpec& cmd, std::string_view id) {
    for (const auto& a : cmd.args)
        if (a.id == id) return &a;
    return nullptr;
}

// An optional boolean does not count, since it can take a value.
bool declares_flag(std::span<const ArgSpec> args, std::string_view long_name) {
    for (const auto& a : args)
        if (a.long_name == long_name && a.kind == ValueKind::Flag) return true;
    return false;
}

// The name used in messages and in the usage line. A positional gets angle brackets even when it
// is optional, and an option shows its letter only if it has no long name.
std::string arg_display(const ArgSpec& a) {
    if (a.positional()) {
        std::string s = "<" + std::string(a.value_name.empty() ? a.id : a.value_name) + ">";
        if (a.multiple || a.trailing) s += "...";
        return s;
    }
    std::string s = a.long_name.empty() ? fmt::format("-{}", a.short_name) : "--" + std::string(a.long_name);
    if (a.kind == ValueKind::OptionalBool) s += " [<" + std::string(a.value_name) + ">]";
    else if (a.takes_value()) s += " <" + std::string(a.value_name) + ">";
    return s;
}

// True for a value from any source, defaults included.
bool Matches::contains(std::string_view id) const {
    auto it = entries.find(id);
    return it != entries.end() && !it->second.values.empty();
}

// True only for values from the command line or the environment, which is what conflicts and
// requirements are triggered by.
bool Matches::given(std::string_view id) const {
    auto it = entries.find(id);
    return it != entries.end() && !it->second.values.empty() && it->second.source != ValueSource::Default;
}

bool Matches::flag(std::string_view id) const {
    auto v = value(id);
    return v && *v == "true";
}

// When an argument was repeated, the last value wins; `values` gives them all.
std::optional<std::string> Matches::value(std::string_view id) const {
    auto it = entries.find(id);
    if (it == entries.end() || it->second.values.empty()) return std::nullopt;
    return it->second.values.back();
}

std::vector<std::string> Matches::values(std::string_view id) const {
    auto it = entries.find(id);
    if (it == entries.end()) return {};
    return it->second.values;
}

std::optional<ValueSource> Matches::source(std::string_view id) const {
    auto it = entries.find(id);
    if (it == entries.end() || it->second.values.empty()) return std::nullopt;
    return it->second.source;
}

// Hands ownership to the caller, so a second call gives nullopt. The name is cleared because a
// moved-from string has no specified content.
std::optional<std::pair<std::string, std::unique_ptr<Matches>>> Matches::take_subcommand() {
    if (!sub_) return std::nullopt;
    auto out = std::make_pair(std::move(sub_name_), std::move(sub_));
    sub_name_.clear();
    return out;
}

// Used by the readers after a parse. It names the id they asked for, not the spelling on the
// command line.
ParseError missing_argument_error(std::string_view id) {
    return ParseError::plain(ErrorKind::MissingRequiredArgument,
                             fmt::format("the following required argument was not provided: {}", id));
}

// Accepts one leading '+' and then digits only. Empty text, a lone "+" or a number above max gives
// nullopt.
std::optional<std::uint64_t> parse_unsigned(std::string_view s, std::uint64_t max) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so v cannot overflow. With max 65535 and v 6553, a next digit
        // 5 passes because 65530 / 10 is 6553, while 6 fails because 65529 / 10 is 6552.
        if (v > (max - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::expected<std::string, ParseError> require_value(const Matches& m, std::string_view id) {
    if (auto v = m.value(id)) return *v;
    return std::unexpected(missing_argument_error(id));
}

std::expected<bool, ParseError> require_flag(const Matches& m, std::string_view id) {
    // A declared flag reads false when not given; a flag the parsed command
    // does not declare means the reader was handed another command's parse.
    if (m.command && !find_arg(*m.command, id)) return std::unexpected(missing_argument_error(id));
    return m.flag(id);
}

// An absent value and one that is not a number give the same error.
std::expected<std::uint64_t, ParseError> require_u64(const Matches& m, std::string_view id) {
    auto v = m.value(id);
    if (!v) return std::unexpected(missing_argument_error(id));
    auto n = parse_unsigned(*v, UINT64_MAX);
    if (!n) return std::unexpected(missing_argument_error(id));
    return *n;
}

// Nullopt stands for both an absent value and one that does not parse, so a caller cannot tell
// them apart.
std::optional<std::uint64_t> optional_u64(const Matches& m, std::string_view id) {
    auto v = m.value(id);
    if (!v) return std::nullopt;
    return parse_unsigned(*v, UINT64_MAX);
}

// A variable set to nothing gives an empty string, not nullopt, so the parser treats it as
// supplied. The text is copied because a later change to the environment can invalidate the
// pointer.
std::optional<std::string> process_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

// The return value says whether the word is a known spelling; the boolean itself goes to `out`,
// which is left untouched when the word is unknown.
bool parse_bool_spelling(std::string_view s, bool& out) {
    std::string l(s);
    for (auto& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The comma makes the return two steps: assign `out`, then return true. The loop for the false
    // spellings also returns true, because the word was recognized.
    for (auto t : {"y", "yes", "t", "true", "on", "1"})
        if (l == t) return out = true, true;
    for (auto f : {"n", "no", "f", "false", "off", "0"})
        if (l == f) return out = false, true;
    return false;
}

std::expected<Matches, ParseError> parse(const CommandSpec& root, std::span<const std::string> argv,
                                         const ParseOptions& opts) {
    // The parser only refers to argv and opts; both outlive it because it ends with this call.
    Parser p(root, argv, opts);
    return p.run();
}

std::optional<std::string> did_you_mean(std::string_view word, std::span<const std::string> candidates) {
    // A candidate must score above 0.7 to be suggested. On a tie the earlier candidate stays,
    // since only a higher score replaces it.
    double best = 0.7;
    std::optional<std::string> out;
    for (const auto& c : candidates) {
        double s = text::jaro_bytes(word, c);
        if (s > best) {
            best = s;
            out = c;
        }
    }
    return out;
}

}  // namespace mirel::cli
