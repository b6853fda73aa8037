// The drive dispatcher's own decisions: the target grammar, both destructive
// gates for every combination of terminal, --quiet, --force, --yes and
// --confirm, the per-command target checks, and that nothing before the
// router reads the configuration.

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <unistd.h>

#include <fcntl.h>

#include "filaro/handler/entry/dispatch.hpp"
#include "filaro/handler/entry/gates.hpp"
#include "filaro/handler/shared/target.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

using O = std::optional<std::string>;

// Accepted rows compare the parsed target in full. Refused rows check the exit code and a piece of
// the message.
TEST(FilaroTargets, UriGrammar) {
    struct Case {
        std::string uri;
        // When true, a URI naming just an instance is accepted; when false, the same text is
        // refused for lack of a space.
        bool instance_only;
        std::optional<FilaroTarget> want;  // none: refused
        std::string error = {};
    };
    // The path is kept as typed: "%20" is not decoded, and a double slash or a trailing slash
    // survives. A slash right after the space leaves an empty path, and a repeated scheme prefix
    // is dropped. Only a whole segment of dots is refused, so "a..b" is a plain name.
    const Case cases[] = {
        {"filaro://inst/sp", false, FilaroTarget{"inst", "sp", ""}},
        {"filaro://inst/sp/", false, FilaroTarget{"inst", "sp", ""}},
        {"filaro://inst/sp/a/b/", false, FilaroTarget{"inst", "sp", "a/b/"}},
        {"filaro://inst/sp/a b%20c//d", false, FilaroTarget{"inst", "sp", "a b%20c//d"}},
        {"filaro://filaro://inst/sp", false, FilaroTarget{"inst", "sp", ""}},
        {"filaro://inst", true, FilaroTarget{"inst", "", ""}},
        {"filaro://inst/", true, FilaroTarget{"inst", "", ""}},
        {"filaro://inst", false, std::nullopt, "expected filaro://instance/space[/path]"},
        {"filaro://", true, std::nullopt, "missing instance"},
        {"filaro:///sp", true, std::nullopt, "missing instance"},
        {"filaro:/x", true, std::nullopt, "expected filaro://instance/space[/path]"},
        {"s3://b/k", true, std::nullopt, "expected filaro://instance/space[/path]"},
        // An empty space followed by more text is a typo, never the instance alone.
        {"filaro://I//S", true, std::nullopt, "expected filaro://instance/space[/path]"},
        {"filaro://I//S", false, std::nullopt, "expected filaro://instance/space[/path]"},
        // Dot segments would name another resource than the one typed.
        {"filaro://inst/sp/../other", false, std::nullopt, "'.' and '..' segments are not allowed"},
        {"filaro://inst/sp/a/./b", false, std::nullopt, "'.' and '..' segments are not allowed"},
        {"filaro://../sp", false, std::nullopt, "'.' and '..' segments are not allowed"},
        {"filaro://inst/..", false, std::nullopt, "'.' and '..' segments are not allowed"},
        {"filaro://inst/sp/a..b", false, FilaroTarget{"inst", "sp", "a..b"}},
        {"filaro://inst/sp/a\nb", false, std::nullopt, "control characters are not allowed"},
        {"filaro://in\x1bst/sp", false, std::nullopt, "control characters are not allowed"},
    };
    for (const auto& c : cases) {
        auto r = parse_filaro_uri(c.uri, c.instance_only);
        if (c.want) {
            ASSERT_TRUE(r) << c.uri << ": " << r.error().display();
            EXPECT_EQ(*r, *c.want) << c.uri;
        } else {
            ASSERT_FALSE(r) << c.uri;
            EXPECT_EQ(r.error().exit_code(), 6);
            EXPECT_NE(r.error().display().find(c.error), std::string::npos) << c.uri << ": " << r.error().display();
            // The row with an escape byte in the instance name is the one that could fail here, if
            // the message echoed the URI raw.
            EXPECT_EQ(r.error().display().find('\x1b'), std::string::npos) << "control characters are shown escaped";
        }
    }
}

// Covers both ways to name a target, a URI or separate options, first through the classifying call
// and then through the stricter single-target call.
TEST(FilaroTargets, OptionsAndClassification) {
    struct Case {
        // Empty braces mean the option was not given, while "" means it was given with no text.
        // The two lead to different results: no space selects the instance, an empty space is
        // refused.
        O uri, instance, space, folder, file;
        // Decides what happens when nothing names a target: true yields kind None, false makes it
        // an error.
        bool allow_empty;
        TargetKind kind;
        FilaroTarget target;
        std::string error = {};
    };
    // A URI wins over --instance, as the first row shows. Without a space the folder and file
    // options are not used, so "d" and "f" still give the instance. Folder "a/b//" with file "c"
    // joins to "a/b/c", and a folder alone gains a trailing slash, "a" becoming "a/".
    const Case cases[] = {
        {"filaro://inst/sp/a/", "other", {}, {}, {}, true, TargetKind::Path, {"inst", "sp", "a/"}},
        {"filaro://inst", {}, {}, {}, {}, true, TargetKind::Instance, {"inst", "", ""}},
        {"filaro://inst/sp/", {}, {}, {}, {}, true, TargetKind::Space, {"inst", "sp", ""}},
        {{}, "i", {}, "d", "f", true, TargetKind::Instance, {"i", "", ""}},
        {{}, "i", "s", "a/b//", "c", true, TargetKind::Path, {"i", "s", "a/b/c"}},
        {{}, "i", "s", "a", {}, true, TargetKind::Path, {"i", "s", "a/"}},
        {{}, "i", "s", {}, "c", true, TargetKind::Path, {"i", "s", "c"}},
        {{}, {}, {}, "d", {}, true, TargetKind::None, {}},
        {{}, {}, "s", {}, {}, true, TargetKind::None, {}, "missing --instance: required when --space is provided"},
        {{}, {}, {}, {}, {}, false, TargetKind::None, {}, "missing --instance: required when --space is provided"},
        {{}, "i", "s", "../x", {}, true, TargetKind::None, {}, "'.' and '..' segments are not allowed"},
        {{}, "i", "s\t", {}, {}, true, TargetKind::None, {}, "control characters are not allowed"},
        // An empty --space never widens a space (or its folder) to the instance.
        {{}, "i", "", {}, {}, true, TargetKind::None, {}, "--instance and --space cannot be empty"},
        {{}, "i", "", "d", {}, true, TargetKind::None, {}, "--instance and --space cannot be empty"},
        {{}, "", {}, {}, {}, true, TargetKind::None, {}, "--instance and --space cannot be empty"},
        {{}, "i/spaces/s", {}, {}, {}, true, TargetKind::None, {}, "an instance or space name cannot contain '/'"},
        {{}, "i", "s/..", {}, {}, true, TargetKind::None, {}, "an instance or space name cannot contain '/'"},
    };
    for (const auto& c : cases) {
        auto r = resolve_filaro_target(c.uri, c.instance, c.space, c.folder, c.file, c.allow_empty);
        // A non-empty error marks the row as refused; its kind and target are then not looked at.
        if (!c.error.empty()) {
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().display().find(c.error), std::string::npos) << r.error().display();
            continue;
        }
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->kind, c.kind);
        // With kind None there is no target to compare.
        if (c.kind != TargetKind::None) {
            EXPECT_EQ(r->target, c.target);
        }
    }
    // The single-target resolution of cat, put, du and find.
    EXPECT_EQ(*resolve_target_arguments({}, "i", "s", "docs//", "a.txt"), (FilaroTarget{"i", "s", "docs/a.txt"}));
    // A folder made of a lone slash stays "/" and is not reduced to the empty path of the space
    // root.
    EXPECT_EQ(*resolve_target_arguments({}, "i", "s", "/", {}), (FilaroTarget{"i", "s", "/"}));
    // An instance alone, which the classifying call accepts, is an error here because a space is
    // needed as well.
    EXPECT_EQ(resolve_target_arguments({}, "i", {}, {}, {}).error().display(),
              "Validation error: missing --space: required with --instance");
    EXPECT_EQ(resolve_target_arguments({}, {}, "s", {}, {}).error().display(),
              "Validation error: missing target: provide filaro://instance/space/path or --instance");
    EXPECT_EQ(resolve_target_arguments({}, "i", "", {}, "a.txt").error().display(),
              "Validation error: invalid Filaro target: --instance and --space cannot be empty");
    // The message shows the URI assembled from the options, so the slash inside the instance name
    // appears as one more segment.
    EXPECT_EQ(resolve_target_arguments({}, "a/b", "s", {}, "a.txt").error().display(),
              "Validation error: invalid Filaro target 'filaro://a/b/s/a.txt': an instance or space name cannot "
              "contain '/'");
    // The name is the text after the last slash. A path that ends in a slash, or is empty, has
    // none.
    EXPECT_EQ(target_file_name({"i", "s", "a/b.txt"}), "b.txt");
    EXPECT_EQ(target_file_name({"i", "s", "b.txt"}), "b.txt");
    EXPECT_EQ(target_file_name({"i", "s", "a/"}), std::nullopt);
    EXPECT_EQ(target_file_name({"i", "s", ""}), std::nullopt);
}

cli::FilaroCommand rm_of(O uri, bool force, O folder = {}) {
    cli::RmArgs a;
    a.path = std::move(uri);
    a.force = force;
    if (folder) {
        a.instance = "inst";
        a.space = "space";
        a.folder = folder;
    }
    return a;
}

// A pipe that holds `answer` for the prompt; the prompt goes to another pipe.
struct PromptPipes {
    int in[2] = {-1, -1};
    int err[2] = {-1, -1};
    // The answer is written before anyone reads it, and the write end is then closed, so the
    // reader meets end of file after the answer and does not wait for more. The read end of the
    // prompt pipe is non-blocking, since many cases never prompt.
    explicit PromptPipes(const std::string& answer) {
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(err), 0);
        ::fcntl(err[0], F_SETFL, O_NONBLOCK);
        // An empty answer expects a write of 0 bytes; the prompt then reads end of file at once,
        // as if the user had typed nothing.
        EXPECT_EQ(::write(in[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
        ::close(in[1]);
    }
    // in[1] is left out because the constructor has closed it, and its number may by now belong to
    // another descriptor.
    ~PromptPipes() {
        for (int fd : {in[0], err[0], err[1]}) ::close(fd);
    }
    // Reads once, up to 512 bytes. If nothing was prompted, the read fails at once with -1 and the
    // result is the empty string.
    std::string prompt() {
        char buf[512];
        auto n = ::read(err[0], buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
};

// Each row runs the first gate for the same rm target and checks both the outcome and whether a
// prompt was written.
TEST(FilaroGates, MatrixForRm) {
    const std::string target = "filaro://inst/sp/a.txt";
    struct Case {
        bool terminal, quiet, force, yes;
        O confirm;
        std::string answer;  // fed to a prompt
        // A piece of the expected error, so a row may give only the start of a long message.
        std::string want;    // empty: passes
        bool prompts = false;
    };
    const std::string missing_both =
        "critical delete command 'qo-filaro rm' for 'filaro://inst/sp/a.txt' requires --force and --confirm "
        "filaro://inst/sp/a.txt in non-interactive execution";
    const std::string missing_confirm =
        "critical delete command 'qo-filaro rm' requires --confirm filaro://inst/sp/a.txt in non-interactive execution";
    const std::string mismatch =
        "--confirm 'filaro://inst/sp/b.txt' does not match the critical resource 'filaro://inst/sp/a.txt' for qo-filaro rm";
    // On a terminal without --quiet, --force or --yes is enough, and otherwise the prompt decides:
    // its answer is trimmed, letter case is ignored and "y" counts as yes. In the remaining cases
    // --force and an exactly matching --confirm are both needed, and --yes replaces neither. A
    // missing --force is reported with the full text even when --confirm is right.
    const Case cases[] = {
        // terminal, quiet, force, yes, confirm
        {true, false, true, false, {}, "", ""},
        {true, false, false, true, {}, "", ""},
        {true, false, false, false, {}, "  YES \n", "", true},
        {true, false, false, false, {}, "y\n", "", true},
        {true, false, false, false, {}, "no\n", "operation cancelled by user (received 'no')", true},
        {true, false, false, false, {}, "", "operation cancelled by user (received '')", true},
        {true, true, false, true, {}, "", missing_both},
        {true, true, false, false, {}, "", missing_both},
        {true, true, true, false, {}, "", missing_confirm},
        {true, true, true, false, target, "", ""},
        {false, false, false, false, {}, "", missing_both},
        {false, false, false, true, target, "", missing_both},
        {false, false, true, false, {}, "", missing_confirm},
        {false, false, true, true, {}, "", missing_confirm},
        {false, false, true, false, "filaro://inst/sp/b.txt", "", mismatch},
        {false, false, true, false, "FILARO://inst/sp/a.txt", "",
         "--confirm 'FILARO://inst/sp/a.txt' does not match the critical resource"},
        {false, false, true, false, target, "", ""},
        {false, true, true, false, target, "", ""},
    };
    for (const auto& c : cases) {
        // Fresh pipes for each row keep an unread answer or prompt from reaching the next one.
        PromptPipes pipes(c.answer);
        // Both terminal flags take the same value; the gate reads its answer from the first pipe
        // and writes the prompt to the second.
        ConfirmIo io{c.terminal, c.terminal, pipes.in[0], pipes.err[1]};
        GlobalArgs g;
        g.quiet = c.quiet;
        g.yes = c.yes;
        g.confirm = c.confirm;
        auto r = check_high_level_gates(g, rm_of(target, c.force), io);
        const std::string where = fmt::format("terminal={} quiet={} force={} yes={} confirm={}", c.terminal, c.quiet,
                                              c.force, c.yes, c.confirm.value_or("-"));
        if (c.want.empty()) {
            EXPECT_TRUE(r) << where << ": " << r.error().display();
        } else {
            ASSERT_FALSE(r) << where;
            EXPECT_EQ(r.error().exit_code(), 6) << where;
            EXPECT_NE(r.error().display().find(c.want), std::string::npos) << where << ": " << r.error().display();
        }
        // Read for passing and refused rows alike, so a prompt that should not have been shown
        // fails the row too.
        const std::string prompt = pipes.prompt();
        if (c.prompts)
            EXPECT_EQ(prompt, "\u26a0 destructive command 'qo-filaro rm' targeting 'filaro://inst/sp/a.txt'\n  Type 'yes' "
                              "to proceed: ")
                << where;
        else
            EXPECT_EQ(prompt, "") << where;
    }
}

// Walks through mv, sync, del and rm to pin which text each one expects in --confirm: the source
// for mv, the destination for sync --delete, and the resolved target for del and rm.
TEST(FilaroGates, EachDestructiveCommandAndItsTarget) {
    GlobalArgs g;
    // With no terminal nothing can prompt, so consent has to come from --force and --confirm.
    ConfirmIo pipe_io{false, false, 0, 2};
    // Returns the error text, or an empty string when the gate passes. It refers to g, so each
    // change to g.confirm below applies to the next call.
    auto refused = [&](const cli::FilaroCommand& cmd) {
        auto r = check_high_level_gates(g, cmd, pipe_io);
        return r ? std::string() : r.error().display();
    };
    cli::MvArgs mv;
    mv.source = "./a.txt";
    mv.destination = "filaro://i/s/";
    mv.force = true;
    g.confirm = "a.txt";  // compared with the source as typed
    EXPECT_NE(refused(mv).find("--confirm 'a.txt' does not match the critical resource './a.txt' for qo-filaro mv"),
              std::string::npos);
    g.confirm = "./a.txt";
    EXPECT_EQ(refused(mv), "");

    cli::SyncArgs sync;
    sync.source = "./dir";
    sync.destination = "filaro://i/s/dir";
    // The mv confirmation is cleared so that it can't influence the sync checks.
    g.confirm.reset();
    EXPECT_EQ(refused(sync), "") << "sync without --delete is never gated";
    sync.delete_ = true;
    // Neither --force nor --confirm is set at this point, and the refusal names the command
    // together with --delete and its destination.
    EXPECT_NE(refused(sync).find("'qo-filaro sync --delete' for 'filaro://i/s/dir'"), std::string::npos);
    sync.force = true;
    g.confirm = "filaro://i/s/dir";
    EXPECT_EQ(refused(sync), "");

    cli::DeleteArgs del;
    del.instance = "inst-id";
    del.space = "space-id";
    del.force = true;
    g.confirm = "filaro://inst-id/space-id";
    EXPECT_EQ(refused(del), "");
    // Naming the instance does not confirm the deletion of one of its spaces: the whole target has
    // to be repeated.
    g.confirm = "filaro://inst-id";
    EXPECT_NE(refused(del).find("does not match the critical resource 'filaro://inst-id/space-id' for qo-filaro del"),
              std::string::npos);

    // The documented folder form: --folder docs is confirmed by filaro://inst/space/docs.
    g.confirm = "filaro://inst/space/docs";
    EXPECT_EQ(refused(rm_of({}, true, "docs")), "");

    // Target errors come before any gate or prompt.
    g.confirm.reset();
    EXPECT_EQ(refused(rm_of("filaro://inst", false)),
              "Validation error: qo-filaro rm requires a file or folder target; use qo-filaro del for instances");
    EXPECT_NE(refused(rm_of("filaro://inst/sp", true)).find("add --recursive to clear a space"), std::string::npos);
    // Direct mode is refused for a space root even with --recursive. Force is not set either, yet
    // the target error is the one reported.
    cli::RmArgs direct;
    direct.path = "filaro://inst/sp";
    direct.recursive = true;
    direct.recursive_delete_mode = cli::RecursiveDeleteMode::Direct;
    EXPECT_NE(refused(direct).find("cannot target a space root"), std::string::npos);
    // A del aimed at a file path is turned away with a pointer to rm, again with no --force given.
    cli::DeleteArgs del_path;
    del_path.path = "filaro://i/s/f.txt";
    EXPECT_NE(refused(del_path).find("use qo-filaro rm for files or folders"), std::string::npos);
}

// mv and sync --delete pass their gates on the text as typed before the
// targets are checked; rm and del check theirs first, since the gate shows
// the target the check makes.
TEST(FilaroGates, MvAndSyncDeleteAskBeforeTheTargetCheck) {
    // Both commands have two local ends, which the target check must refuse. Whether that refusal
    // or the gate's appears first shows the order of the two checks.
    cli::MvArgs mv;
    mv.source = "./a.txt";
    mv.destination = "./b.txt";  // no drive endpoint
    cli::SyncArgs sync;
    sync.source = "./dir";
    sync.destination = "./other";
    sync.delete_ = true;
    struct Case {
        cli::FilaroCommand cmd;
        std::string confirm;
        bool force;
        std::string want;
    };
    const std::string endpoint = "requires at least one endpoint to be filaro://instance/space[/path]";
    // Each command comes twice. Without consent the gate's message is seen; with --force and the
    // right --confirm the gate passes and the missing drive endpoint is reported.
    const Case cases[] = {
        {mv, "", false, "'qo-filaro mv' for './a.txt' requires --force"},
        {mv, "./a.txt", true, "qo-filaro mv " + endpoint},
        {sync, "", false, "'qo-filaro sync --delete' for './other'"},
        {sync, "./other", true, "qo-filaro sync " + endpoint},
    };
    const ConfirmIo pipe_io{false, false, 0, 2};
    // Each case is copied because the force flag is written into its command.
    for (auto c : cases) {
        GlobalArgs g;
        // An empty text in the table means that --confirm is not given at all, which differs from
        // giving it empty.
        if (!c.confirm.empty()) g.confirm = c.confirm;
        // The visitor is compiled for each command type in the variant, and the requires test
        // skips those without a force member.
        std::visit([&](auto& a) {
            if constexpr (requires { a.force; }) a.force = c.force;
        }, c.cmd);
        auto r = check_high_level_gates(g, c.cmd, pipe_io);
        ASSERT_FALSE(r) << c.want;
        EXPECT_NE(r.error().display().find(c.want), std::string::npos) << r.error().display();
    }
}

// A --confirm repeats its target byte for byte: one that differs only by a
// trailing slash or in letter case is another consent, and is refused.
TEST(FilaroGates, ConfirmMustRepeatTheTargetExactly) {
    // Every builder here sets force, so that --confirm is the only thing left to decide the
    // outcome.
    auto rm_positional = [](std::string uri) {
        cli::RmArgs a;
        a.path = std::move(uri);
        a.recursive = true;
        a.force = true;
        return cli::FilaroCommand{a};
    };
    auto rm_folder = [](std::string folder) {
        // The shared helper leaves recursive unset, so it is switched on afterwards through the
        // variant.
        auto cmd = rm_of({}, true, std::move(folder));
        std::get<cli::RmArgs>(cmd).recursive = true;
        return cmd;
    };
    auto sync_delete = [](std::string destination) {
        cli::SyncArgs a;
        a.source = "./site";
        a.destination = std::move(destination);
        a.delete_ = true;
        a.force = true;
        return cli::FilaroCommand{a};
    };
    auto mv_from = [](std::string source) {
        cli::MvArgs a;
        a.source = std::move(source);
        // The destination is local, but the text to confirm for mv is the drive source.
        a.destination = "./here";
        a.force = true;
        return cli::FilaroCommand{a};
    };
    struct Case {
        cli::FilaroCommand cmd;
        std::string confirm;
        bool passes;
    };
    // Each pair differs only in its slash or its letter case. For --folder the text as typed
    // counts: "docs" is confirmed without a slash and "docs/" with one, even though resolving a
    // folder target adds a slash to its path.
    const Case cases[] = {
        {rm_positional("filaro://i/s/site/"), "filaro://i/s/site/", true},
        {rm_positional("filaro://i/s/site/"), "filaro://i/s/site", false},
        {rm_positional("filaro://i/s/site"), "filaro://i/s/site/", false},
        {rm_positional("filaro://i/s/site/"), "filaro://i/s/SITE/", false},
        {rm_folder("docs"), "filaro://inst/space/docs", true},
        {rm_folder("docs"), "filaro://inst/space/docs/", false},
        {rm_folder("docs/"), "filaro://inst/space/docs/", true},
        {rm_folder("docs/"), "filaro://inst/space/docs", false},
        {sync_delete("filaro://i/s/site/"), "filaro://i/s/site/", true},
        {sync_delete("filaro://i/s/site/"), "filaro://i/s/site", false},
        {sync_delete("filaro://i/s/site"), "filaro://i/s/site/", false},
        {mv_from("filaro://i/s/a/"), "filaro://i/s/a/", true},
        {mv_from("filaro://i/s/a/"), "filaro://i/s/a", false},
    };
    const ConfirmIo pipe_io{false, false, 0, 2};
    for (const auto& c : cases) {
        GlobalArgs g;
        g.confirm = c.confirm;
        auto r = check_high_level_gates(g, c.cmd, pipe_io);
        if (c.passes) {
            EXPECT_TRUE(r) << c.confirm << ": " << r.error().display();
        } else {
            ASSERT_FALSE(r) << c.confirm;
            EXPECT_EQ(r.error().exit_code(), 6);
            // The wrong text must be quoted back as given, which shows that it was compared
            // without being normalized first.
            EXPECT_NE(r.error().display().find("--confirm '" + c.confirm + "' does not match the critical resource"),
                      std::string::npos)
                << r.error().display();
        }
    }
}

// This gate takes the command name and the resource as plain texts. Its messages say "targeting"
// where the first gate says "for", so the full strings are compared.
TEST(FilaroGates, SecondGateWording) {
    GlobalArgs g;
    ConfirmIo pipe_io{false, false, 0, 2};
    // An empty result means that the gate passed. The g used inside is the one changed further
    // down.
    auto msg = [&](bool force) {
        auto r = require_critical_confirmation(g, force, "qo-filaro del", "filaro://i", pipe_io);
        return r ? std::string() : r.error().display();
    };
    EXPECT_EQ(msg(false), "Validation error: critical delete command 'qo-filaro del' targeting 'filaro://i' requires "
                          "--force and --confirm filaro://i in non-interactive execution");
    EXPECT_EQ(msg(true), "Validation error: critical delete command 'qo-filaro del' targeting 'filaro://i' requires "
                         "--confirm filaro://i in non-interactive execution");
    g.confirm = "filaro://i";
    EXPECT_EQ(msg(true), "");
    // The extra slash alone is enough for a refusal, as in the first gate.
    g.confirm = "filaro://i/";
    EXPECT_EQ(msg(true), "Validation error: --confirm 'filaro://i/' does not match the critical resource 'filaro://i' "
                         "for qo-filaro del");
    ConfirmIo tty{true, true, 0, 2};
    // On a terminal the gate passes with neither force nor confirm. A fresh GlobalArgs is used
    // because g still holds the mismatched text.
    EXPECT_TRUE(require_critical_confirmation(GlobalArgs{}, false, "qo-filaro del", "filaro://i", tty));
    EXPECT_TRUE(is_destructive_command("qo-filaro sync --delete"));
    // Command names are compared without regard to letter case, unlike the text given to
    // --confirm.
    EXPECT_TRUE(is_destructive_command("QO-FILARO DEL"));
    EXPECT_FALSE(is_destructive_command("qo-filaro cp"));
}

// These checks need only the parsed arguments. One command value is prepared for each rule,
// followed by a table of the exact messages.
TEST(FilaroTargets, CommandChecksBeforeTheRouter) {
    struct Case {
        cli::FilaroCommand cmd;
        std::string want;  // empty: passes
    };
    cli::CpArgs local;
    local.source = "./a";
    local.destination = "./b";
    cli::CpArgs bad_remote;
    bad_remote.source = "./a";
    bad_remote.destination = "filaro://inst";
    cli::CpArgs good;
    good.source = "filaro://i/s/x";
    good.destination = "./b";
    // Left without any target, which stat refuses. The ls below is just as empty and passes.
    cli::StatArgs stat_none;
    cli::CatArgs cat_folder;
    // The trailing slash makes this a folder, and cat takes only files.
    cat_folder.path = "filaro://i/s/dir/";
    cli::PutArgs put_ok;
    put_ok.path = "filaro://i/s/a.gz";
    cli::MkdirArgs mkdir_missing;
    mkdir_missing.instance = "i";
    mkdir_missing.space = "s";
    cli::CreateArgs crt_folder;
    // The third part makes this a folder path, while crt creates only instances and spaces.
    crt_folder.path = "filaro://inst/sp/dir";
    cli::CreateArgs crt_index;
    // The URI names just an instance, so an index setting has nothing to apply to.
    crt_index.path = "filaro://inst";
    crt_index.index_enabled = true;
    cli::CreateArgs crt_blank;
    // A name made only of spaces counts as empty.
    crt_blank.instance = "  ";
    cli::LsArgs ls_any;
    const Case cases[] = {
        {local, "qo-filaro cp requires at least one endpoint to be filaro://instance/space[/path]"},
        {bad_remote, "invalid Filaro URI 'filaro://inst': expected filaro://instance/space[/path]"},
        {good, ""},
        {stat_none, "qo-filaro stat requires an instance, space, file, or folder target"},
        {cat_folder, "target must be an Filaro file path: filaro://i/s/dir/"},
        {put_ok, ""},
        {mkdir_missing, "qo-filaro mkdir requires filaro://instance/space/folder or --instance --space --folder"},
        {crt_folder, "qo-filaro crt only creates instances or spaces; use qo-filaro mkdir for folders"},
        {crt_index, "--index-enabled is only valid when creating a space"},
        {crt_blank, "qo-filaro crt requires a non-empty instance name"},
        {ls_any, ""},
    };
    for (const auto& c : cases) {
        auto r = validate_command_target(c.cmd);
        if (c.want.empty()) EXPECT_TRUE(r) << r.error().display();
        else {
            ASSERT_FALSE(r) << c.want;
            // The whole text is compared, prefix included, so any change in wording has to be made
            // here as well.
            EXPECT_EQ(r.error().display(), "Validation error: " + c.want);
        }
    }
}

TEST(FilaroTargets, TransferPreconditions) {
    // The destination comes first and the source second. An empty destination path, or one ending
    // in a slash, takes the source's file name, so copying "a.txt" to the root of its own space
    // resolves to the same file and is refused.
    EXPECT_EQ(check_copy_endpoints({"i", "s", ""}, {"i", "s", "a.txt"}).error().display(),
              "Validation error: source and destination resolve to the same Filaro file");
    EXPECT_EQ(*check_copy_endpoints({"i", "s2", ""}, {"i", "s", "a.txt"}), "a.txt");
    EXPECT_EQ(*check_copy_endpoints({"i", "s", "b/"}, {"i", "s", "a.txt"}), "b/a.txt");
    // Names that differ only in letter case are two files, so this copy is allowed.
    EXPECT_EQ(*check_copy_endpoints({"i", "s", "A.txt"}, {"i", "s", "a.txt"}), "A.txt");
    // The source ends in a slash and so has no file name to copy; the message quotes it.
    EXPECT_NE(check_copy_endpoints({"i", "s", ""}, {"i", "s", "dir/"}).error().display().find("'filaro://i/s/dir/'"),
              std::string::npos);
    // Joins two endpoints directly, which lets a pair with two local ends be tried as well.
    auto made = [](std::string_view source, std::string_view destination) {
        return TransferEnds{make_endpoint(source).value(), make_endpoint(destination).value()};
    };
    // With the flag off, a destination ending in a slash gets the source's file name: "in/" and
    // "./x.bin" give "in/x.bin". With it on, the destination is returned as given.
    EXPECT_EQ(*plan_endpoint_paths(made("./x.bin", "filaro://i/s/in/"), false), "filaro://i/s/in/x.bin");
    EXPECT_EQ(*plan_endpoint_paths(made("./x.bin", "./copy"), false), "./copy");
    EXPECT_EQ(*plan_endpoint_paths(made("./x", "filaro://i/s"), true), "filaro://i/s");
    // A source ending in ".." leaves no usable name, even though the destination spells one out.
    EXPECT_NE(plan_endpoint_paths(made("./dir/..", "filaro://i/s/f.txt"), false).error().display().find("valid file name"),
              std::string::npos);
    // A path of nothing but slashes counts as the space root. Otherwise trailing slashes are cut,
    // as "a/b//" becoming "a/b" shows.
    EXPECT_EQ(validate_mv_recursive_source({"i", "s", "///"}).error().display(),
              "Validation error: qo-filaro mv --recursive requires a source directory path, not a space root");
    EXPECT_EQ(*validate_mv_recursive_source({"i", "s", "a/b//"}), "a/b");
    const auto ends = make_transfer_ends("qo-filaro mv", "filaro://i/s/d/", "./d").value();
    // The source "d/" is a folder by its trailing slash and is accepted only when the last flag is
    // set.
    EXPECT_FALSE(require_recursive_for_directory(*ends.source.drive(), true, false));
    EXPECT_TRUE(require_recursive_for_directory(*ends.source.drive(), true, true));
    test::TempDir dir;
    // The trailing slash alone marks "out/" as a folder, so the remote file name is added to it.
    EXPECT_EQ(*local_download_destination(LocalPath{"out/"}, {"i", "s", "docs/r.pdf"}), "out/r.pdf");
    // This path has no trailing slash; it is treated as a folder because the directory exists on
    // disk.
    EXPECT_EQ(*local_download_destination(LocalPath{dir.path().string()}, {"i", "s", "docs/r.pdf"}),
              (dir.path() / "r.pdf").string());
    // A destination that names a file is used as it stands, so the source needs no file name. With
    // "out/" that name is required, and "docs/" has none to give.
    EXPECT_EQ(*local_download_destination(LocalPath{"out.pdf"}, {"i", "s", "docs/"}), "out.pdf");
    EXPECT_FALSE(local_download_destination(LocalPath{"out/"}, {"i", "s", "docs/"}));
    cli::RmArgs rm;
    // A plain rm passes, and a single filter is enough to have it refused.
    EXPECT_TRUE(reject_filters_for_direct_delete(rm));
    rm.exclude = "*.tmp";
    EXPECT_FALSE(reject_filters_for_direct_delete(rm));
}

// Nothing before the router touches the configuration: an unreadable
// config file changes no refusal, and a command without its handler says so.
TEST(FilaroDispatch, RefusalsNeverReadTheConfiguration) {
    // The config file holds text that is not valid TOML, so a run that parsed it would end in a
    // different error from the ones expected here.
    test::TempDir home;
    auto cfg = home.write("config.toml", "this is [not toml");
    GlobalArgs g;
    g.config_path = cfg;
    FilaroRuntime rt;
    rt.io = ConfirmIo{false, false, 0, 2};
    // Without --force the gate refuses the rm, the first of the two ways to stop before the
    // configuration is needed.
    auto r = dispatch_filaro(g, std::nullopt, rm_of("filaro://inst/sp/a.txt", false), rt);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().display().find("requires --force and --confirm"), std::string::npos);
    // An ls needs no consent and no target, so it gets past the earlier checks and stops at the
    // lookup of its handler. The expected text depends on no handler being registered for ls in
    // this test program.
    cli::LsArgs ls;
    auto l = dispatch_filaro(g, std::nullopt, ls, rt);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().display(), "Validation error: `qo-filaro ls` is not available in this build");
}

// --bandwidth-limit is read by the transfer that honours it, when that
// transfer starts: the dispatcher hands every text to the command's handler,
// one that is no size included, and the handler gets the text as typed.
TEST(FilaroDispatch, BandwidthLimitIsLeftToTheTransfers) {
    // Replaces the cp and sync handlers with a stub that records the limit, then runs each command
    // and compares what arrived with what was typed.
    test::TempDir home;
    GlobalArgs g;
    g.config_path = home.write("config.toml", "");
    // The home folder and the credentials come from this object, which is passed to the run
    // explicitly. The stub sends nothing, so the endpoint is never contacted.
    Environment env;
    env.set_home(home.path());
    env.set("FILARO_ACCESS_KEY", "ak");
    env.set("FILARO_SECRET_KEY", "sk");
    env.set("FILARO_ENDPOINT", "http://127.0.0.1:9");
    env.set("FILARO_REGION", "r1");
    // Only the limit varies, and leaving it out is one of the cases.
    auto cp_with = [](O limit) {
        cli::CpArgs a;
        a.source = "a.txt";
        a.destination = "filaro://inst/sp/a.txt";
        a.bandwidth_limit = std::move(limit);
        return cli::FilaroCommand{a};
    };
    cli::SyncArgs sync;
    sync.source = "dir";
    sync.destination = "filaro://inst/sp/";
    // Not a size, yet it must reach the handler unchanged.
    sync.bandwidth_limit = "fast";
    struct Case {
        cli::FilaroCommand cmd;
        O limit;
    };
    const Case cases[] = {{cp_with("1KB"), "1KB"},
                          {cp_with(std::nullopt), std::nullopt},
                          {cp_with("fast"), "fast"},
                          {cli::FilaroCommand{sync}, "fast"}};
    const std::string words[] = {"cp", "sync"};
    // Holds the earlier handlers in the same order as words, so that the last loop can pair them
    // up again by index.
    std::vector<FilaroHighLevelHandler> kept;
    int runs = 0;
    O seen;
    for (const auto& w : words) {
        // The current handler has to be fetched before the stub takes its place, or it would be
        // lost.
        kept.push_back(filaro_high_level_handler(w));
        register_filaro_high_level(w, [&](const GlobalArgs&, FilaroCommandContext&, const cli::FilaroCommand& cmd) {
            ++runs;
            std::visit(
                [&](const auto& a) {
                    // Commands without a bandwidth_limit member are skipped at compile time and
                    // leave seen as it was.
                    if constexpr (requires { a.bandwidth_limit; }) seen = a.bandwidth_limit;
                },
                cmd);
            return Result<int>(0);
        });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(cli::filaro_command_names(c.cmd));
        // Both are reset for each case. With no limit given, seen would be empty whether or not
        // the stub ran, so the run count is what proves that it did.
        runs = 0;
        seen.reset();
        auto r = run_filaro_high_level(g, FilaroAuthMode::Aksk, c.cmd, env);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(seen, c.limit);
    }
    // The registry outlives this test, so each word gets its earlier handler back for the tests
    // that follow.
    for (std::size_t i = 0; i < kept.size(); ++i) register_filaro_high_level(words[i], kept[i]);
}

}  // namespace
}  // namespace mirel::filaro
