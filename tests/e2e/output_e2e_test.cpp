// A failed write of the result is never a silent success or a death by
// SIGPIPE: a full device is an error with a non-zero exit status, a pipe
// whose reader went away ends the run quietly with 141. The
// result of a batch command, as a person sees it at a terminal (the default
// table) and in csv: the command's own fields, never the run's list of
// service request ids.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/filaro/filaro_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/pty_process.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::built_program;
using mirel::test::read_file;
using mirel::test::TempDir;

namespace {

// Checks the programs at their standard output, in two parts. The first forks the program with
// stdout on a pipe that has no reader or on /dev/full and reads back the exit status and stderr.
// The second runs sequences of transfer commands, either in a pseudo terminal or with csv output,
// turns the text into field and value pairs and compares one field per command. Those sequences
// run against the zub fake and the filaro fake and share one checker; their order matters, because
// later commands work on what earlier ones left behind.
enum class Sink { ClosedPipe, FullDevice };

// code is an exit status only when exited is true and stays -1 otherwise. If the pipe cannot be
// made, the untouched defaults come back, which the test reports like a death by signal.
struct Outcome {
    bool exited = false;  // false: killed by a signal
    int code = -1;
    std::string err;
};

// Runs the program with stdout on the sink and stderr in a file.
Outcome run_with_stdout(Sink sink, const std::vector<std::string>& args, const TempDir& home) {
    int out_fd = -1;
    if (sink == Sink::ClosedPipe) {
        int fds[2];
        if (pipe(fds) != 0) return {};
        close(fds[0]);  // no reader anywhere, before the child exists
        out_fd = fds[1];
    } else {
        // On Linux /dev/full opens normally and fails each write with "no space left". The
        // close-on-exec flag is not copied by dup2, so the child's stdout survives execv while
        // this extra descriptor goes away.
        out_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    const std::string err_path = (home.path() / "stderr.txt").string();
    std::vector<std::string> argv{built_program("qo-zub-cli").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // execv wants a null-terminated array of char pointers. They point into the strings of argv,
    // so argv must not change from here on.
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // Truncates the file, since the runs share one home directory and stderr from an earlier
        // run must not show up in this one.
        int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // Points the program at the test's own home; the three variables removed next could
        // otherwise bring in the settings of whoever runs the tests.
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("ZUB_CONFIG_PATH");
        unsetenv("ZUB_OUTPUT");
        unsetenv("ZUB_PROFILE");
        execv(cargv[0], cargv.data());
        // Reached only if execv fails. _exit leaves without running the exit handlers copied from
        // the test process, and 127 is neither 141 nor a success.
        _exit(127);
    }
    close(out_fd);
    int status = 0;
    // Waits for the child to end before stderr is read, so the file is complete by then.
    waitpid(pid, &status, 0);
    Outcome o;
    o.exited = WIFEXITED(status);
    o.code = o.exited ? WEXITSTATUS(status) : -1;
    o.err = read_file(err_path);
    return o;
}

TEST(OutputE2E, FailedResultWriteIsAnErrorExit) {
    TempDir home;
    // config show needs a configuration to show.
    home.write(".zub/config.toml", "[default]\nregion = \"cn-east\"\n");
    const std::vector<std::vector<std::string>> commands = {
        {"--describe"},
        {"config", "show"},
        {"config", "show", "-o", "yaml"},
        // Help and version texts take the same checked road.
        {"--version"},
        {"--help"},
        {"cp", "--help"},
        {"cp", "-h", "--language", "zh"},
    };
    for (Sink sink : {Sink::ClosedPipe, Sink::FullDevice}) {
        for (const auto& args : commands) {
            // Only the first and last words go into the trace, enough to tell the command lines in
            // the table apart.
            SCOPED_TRACE(args.front() + " " + args.back() + (sink == Sink::ClosedPipe ? " closed pipe" : " /dev/full"));
            auto o = run_with_stdout(sink, args, home);
            ASSERT_TRUE(o.exited) << "killed by a signal";
            if (sink == Sink::ClosedPipe) {
                // 141 is 128 plus 13, the number of SIGPIPE: the status a shell would show for
                // such a death, but here returned by a normal exit, as the assertion above
                // demands.
                EXPECT_EQ(o.code, 141);
                EXPECT_EQ(o.err, "");
                continue;
            }
            EXPECT_NE(o.code, 0);
            EXPECT_NE(o.err.find("failed to write output"), std::string::npos) << o.err;
        }
    }
}

// ---- batch results in table and csv ----

using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;

enum class Form { TerminalTable, Csv };

// One command of a sequence and a field of its result.
struct ResultRow {
    std::vector<std::string> args;
    // The name as displayed, with dots for nested members, such as summary.succeeded.
    std::string field;
    std::string value;
};

// The field/value pairs of a table as a person reads it, or of csv lines.
std::map<std::string, std::string> shown_fields(const std::string& text, Form form) {
    // If a name occurs twice, the later line wins. The heading row is kept like any other and
    // gives the pair field and value.
    std::map<std::string, std::string> out;
    for (const auto& line : mirel::test::terminal_lines(text)) {
        if (form == Form::Csv) {
            // Splits at the first comma only, so a value may contain more of them: "succeeded,3"
            // gives succeeded and 3. Lines without a comma are passed over.
            auto comma = line.find(',');
            if (comma != std::string::npos) out[line.substr(0, comma)] = line.substr(comma + 1);
            continue;
        }
        if (!line.starts_with("| ")) continue;
        std::vector<std::string> cells;
        std::size_t start = 1;
        // Each cell ends at the next bar. In "| succeeded | 3 |" the bars at 12 and 16 close the
        // cells " succeeded " and " 3 ", which are then trimmed; text after the last bar is
        // ignored.
        for (auto bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
            std::string cell = line.substr(start, bar - start);
            while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
            while (!cell.empty() && cell.back() == ' ') cell.pop_back();
            cells.push_back(cell);
            start = bar + 1;
        }
        // Rows with another number of cells are left out, so a table of a different shape yields
        // no fields and the lookups fail.
        if (cells.size() == 2) out[cells[0]] = cells[1];
    }
    return out;
}

// Runs the rows in order; each result shows its own fields and no request id.
void expect_results_shown(Form form, const std::vector<ResultRow>& rows, const ProcessOptions& base,
                          const std::string& program, std::string_view id_prefix) {
    for (const auto& row : rows) {
        std::vector<std::string> argv{mirel::test::built_program(program).string()};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        // A fresh copy for each row, so the added variables do not pile up in base.
        ProcessOptions opts = base;
        opts.env.emplace_back("ZUB_OUTPUT", std::nullopt);
        opts.env.emplace_back("NO_COLOR", std::nullopt);
        ProcessResult r;
        if (form == Form::Csv) {
            argv.insert(argv.end(), {"--output", "csv"});
            r = mirel::test::run_process(argv, opts);
        } else {
            // No output option is given here: the program has to choose the table itself because
            // it sees a terminal.
            r = mirel::test::run_in_pty(argv, opts);
        }
        SCOPED_TRACE(row.args.front() + " " + row.args[1] + "\n" + r.out + r.err);
        // Ends this helper at the first failed command, since the later rows depend on what it
        // should have left behind.
        ASSERT_EQ(r.exit_code, 0);
        const auto fields = shown_fields(r.out, form);
        // The heading must read field and value, which shows that the result came out in the
        // two-column form.
        EXPECT_EQ(fields.count("field") ? fields.at("field") : "", "value");
        EXPECT_EQ(fields.count(row.field) ? fields.at(row.field) : "<none>", row.value);
        EXPECT_EQ(fields.count("service_request_ids"), 0u);
        EXPECT_EQ(fields.count("service_request_ids_omitted"), 0u);
        EXPECT_EQ(r.out.find("index"), std::string::npos);
        // Searches the whole output for the prefix of the fake's ids, so an id under some other
        // field name is caught too.
        EXPECT_EQ(r.out.find(id_prefix), std::string::npos);
    }
}

// Three files at three depths; the counts of 3 in both tables come from here, and a copy that
// skipped subdirectories would report fewer.
void write_tree(const mirel::test::TempDir& dir) {
    dir.write("tree/a.txt", "alpha");
    dir.write("tree/sub/b.txt", "bravo");
    dir.write("tree/sub/deep/c.txt", "charlie");
}

// The base is already a fixture, so the parameter is added through WithParamInterface instead of
// TestWithParam.
class ZubResultFormsE2E : public mirel::test::ZubCliTest, public testing::WithParamInterface<Form> {};

TEST_P(ZubResultFormsE2E, BatchAndDuResultsShowTheirOwnFields) {
    fake.create_bucket("bkt");
    write_tree(work);
    // 3,000,000 bytes lie above the 1MB threshold given in the checkpoint row.
    fake.put_object("bkt", "big.bin", std::string(3'000'000, 'z'));
    // The order builds up the counts: du finds 7 objects, three under tree/, three under synced/
    // and big.bin. mv reports 6 for its three files, and rm then finds the same three under
    // moved/.
    const std::vector<ResultRow> rows = {
        {{"cp", "--recursive", "tree", "zub://bkt/tree/"}, "succeeded", "3"},
        {{"sync", "tree", "zub://bkt/synced/"}, "uploaded", "3"},
        {{"cp", "--recursive", "zub://bkt/tree/", "down/"}, "succeeded", "3"},
        {{"cp", "zub://bkt/big.bin", "big.bin", "--checkpoint", "--checkpoint-threshold", "1MB"},
         "response.bytes_written", "3000000"},
        {{"du", "zub://bkt/"}, "object_count", "7"},
        {{"mv", "--recursive", "zub://bkt/synced/", "zub://bkt/moved/", "--force", "--yes", "--confirm",
          "zub://bkt/synced/"},
         "succeeded", "6"},
        {{"rm", "--recursive", "zub://bkt/moved/", "--force", "--yes", "--confirm", "zub://bkt/moved/"},
         "summary.succeeded", "3"},
    };
    expect_results_shown(GetParam(), rows, cli_options(), "qo-zub-cli", "fake-");
}

INSTANTIATE_TEST_SUITE_P(Forms, ZubResultFormsE2E, testing::Values(Form::TerminalTable, Form::Csv));

// googletest builds a new fixture object for each test and each Form value, so the table run and
// the csv run start with an empty fake and directory of their own.
class FilaroResultFormsE2E : public testing::TestWithParam<Form> {
protected:
    mirel::test::FilaroFake fake;
    mirel::test::TempDir dir;
};

TEST_P(FilaroResultFormsE2E, BatchAndDuResultsShowTheirOwnFields) {
    fake.add_instance("i1");
    fake.add_space("i1", "s1");
    write_tree(dir);
    fake.put_file("i1", "s1", "big.bin", std::string(3'000'000, 'z'));
    ProcessOptions opts = mirel::test::filaro_cli_options(fake, dir / "home");
    // The rows use relative paths such as tree and down/, which resolve against this directory,
    // where write_tree put the files.
    opts.cwd = dir.path();
    // As in the zub table, du counts 3 + 3 + 1 = 7 files. The rm row checks a status word instead
    // of a number.
    const std::vector<ResultRow> rows = {
        {{"cp", "--recursive", "tree", "filaro://i1/s1/tree/"}, "summary.succeeded", "3"},
        {{"sync", "tree", "filaro://i1/s1/synced/"}, "summary.succeeded", "3"},
        {{"cp", "--recursive", "filaro://i1/s1/tree/", "down/"}, "summary.succeeded", "3"},
        {{"cp", "filaro://i1/s1/big.bin", "big.bin", "--checkpoint", "--checkpoint-threshold", "1MB"}, "bytes",
         "3000000"},
        {{"du", "filaro://i1/s1/"}, "files", "7"},
        {{"rm", "--recursive", "filaro://i1/s1/synced/", "--force", "--yes", "--confirm", "filaro://i1/s1/synced/"},
         "status", "succeeded"},
    };
    expect_results_shown(GetParam(), rows, opts, "qo-filaro-cli", "fz-");
}

INSTANTIATE_TEST_SUITE_P(Forms, FilaroResultFormsE2E, testing::Values(Form::TerminalTable, Form::Csv));

}  // namespace
