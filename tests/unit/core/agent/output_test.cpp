/*
 * Checks the way of a command's result from a JSON value to bytes on a descriptor. The fixture
 * tests call prepare_output_value, which yields the finished envelope, or output_text, which also
 * applies the query and returns the text. The remaining tests write to pipes, a full device and a
 * file to see how failures and large texts come back. Process arguments and output hooks are set
 * through global functions, so the fixture sets them afresh before each of its tests.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/request_tracker.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/ulid.hpp"
#include "support/test_support.hpp"

using namespace mirel;
using json = nlohmann::json;

namespace {

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        g.output = OutputFormat::Json;
        g.request_trace = RequestTracker::create();
        g.edition = EditionContext::public_edition();
        // A bare value takes its command label from these words. "extra" and the --bucket option
        // stand after the command proper and must not end up in the label.
        set_process_args({"/usr/bin/mirel-cli", "qo-zub", "object", "list", "extra", "--bucket", "b"});
        set_output_hooks({});
    }
    // The hooks would outlast the test, and some capture its local variables by reference, so they
    // are removed here.
    void TearDown() override { set_output_hooks({}); }
    // Returns the prepared value. On an error it records a failure and gives back a null value,
    // since the result holds nothing to read.
    json run(json v) {
        auto r = prepare_output_value(g, std::move(v));
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
        return r ? *r : json();
    }
    GlobalArgs g;
};

TEST_F(OutputTest, BareValueIsWrappedWithKnownLabel) {
    // The second hook says whether a candidate label is a known command. Accepting only the
    // three-word form makes the label stop before "extra".
    set_output_hooks({nullptr, [](std::string_view cand, std::string_view first) {
                          return cand == "qo-zub object list" && first == "object";
                      }, nullptr});
    const json v = run(json::array({1, 2}));
    EXPECT_EQ(v["command"], "qo-zub object list");
    EXPECT_EQ(v["data"], json::array({1, 2}));
    EXPECT_EQ(v["success"], true);
    EXPECT_TRUE(ulid::is_valid(v["request_id"].get<std::string>()));
}

TEST_F(OutputTest, CommandLabelFromArgs) {
    // With no known command to go by, the label comes from the words alone: the option -l is
    // dropped, a program named qo-zub-cli supplies the leading word itself, and arguments without
    // either give plain "qo-zub".
    auto none = [](std::string_view, std::string_view) { return false; };
    EXPECT_EQ(command_label_from_args({"x", "qo-zub", "ls", "-l"}, none), "qo-zub ls");
    EXPECT_EQ(command_label_from_args({"/bin/qo-zub-cli", "bucket", "list"}, none), "qo-zub bucket list");
    EXPECT_EQ(command_label_from_args({"mirel-cli", "zub", "ls"}, none), "qo-zub");
    EXPECT_EQ(command_label_from_args({}, none), "qo-zub");
}

TEST_F(OutputTest, ObjectWithNumericStatusIsWrapped) {
    // A number under "status" does not make an object an envelope. The whole object goes under
    // "data", its own "command" included.
    const json v = run(json{{"status", 1}, {"command", "c"}});
    EXPECT_EQ(v["data"], (json{{"status", 1}, {"command", "c"}}));
}

TEST_F(OutputTest, EmptyRequestIdGetsServiceIdOrUlid) {
    // The empty id has to be replaced. With nothing recorded it becomes a generated ULID; after
    // one service id it becomes that id.
    Envelope e = Envelope::make_success("qo-zub stat", json::object()).with_request_id("");
    json v = run(to_value(e));
    EXPECT_TRUE(ulid::is_valid(v["request_id"].get<std::string>()));

    g.request_trace->record("svc-1", true);
    v = run(to_value(e));
    EXPECT_EQ(v["request_id"], "svc-1");
    EXPECT_FALSE(v["data"].contains("service_request_ids"));

    // Only from the second recorded id on are they listed in the data, in the order they were
    // recorded. With one id the list would just repeat request_id.
    g.request_trace->record("svc-2", true);
    v = run(to_value(e));
    EXPECT_EQ(v["data"]["service_request_ids"], (json{"svc-1", "svc-2"}));
}

TEST_F(OutputTest, QuerySelectsAndCounts) {
    const json env = to_value(Envelope::make_success("qo-zub ls", json{{"name", "x"}, {"items", {1, 2, 3}}}));
    // Spaces around the query are ignored. The selected string is still printed as JSON, with its
    // quotes and a newline.
    g.query = "  data.name ";
    auto t = output_text(g, env);
    ASSERT_TRUE(t.has_value()) << t.error().display();
    EXPECT_EQ(*t, "\"x\"\n");
    g.query = "length(data.items)";
    EXPECT_EQ(*output_text(g, env), "3\n");
    // The query sees the finished envelope: "r1" comes from the tracker and is in place before
    // request_id is looked up.
    g.query = "request_id";
    g.request_trace->record("r1", true);
    EXPECT_EQ(*output_text(g, env), "\"r1\"\n");
    // A query of spaces only counts as no query, so the full envelope is kept.
    g.query = "   ";
    EXPECT_TRUE(run(env).contains("data"));
}

TEST_F(OutputTest, InvalidQueryIsValidationError) {
    // This expression cannot be parsed, and the message quotes it trimmed, as "[" without the
    // spaces.
    g.query = " [ ";
    auto r = output_text(g, json::object());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().exit_code(), 6);
    EXPECT_TRUE(r.error().message().starts_with("invalid --query expression '[': ")) << r.error().message();

    // This one parses, but abs needs a number and data is a string. It fails during evaluation and
    // gets the other message.
    g.query = "abs(data)";
    r = output_text(g, to_value(Envelope::make_success("c", "str")));
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message().starts_with("--query evaluation failed for 'abs(data)': ")) << r.error().message();
}

TEST_F(OutputTest, InternalEditionRewritesLabelAndSkipsLocalisation) {
    g.edition = EditionContext::internal_edition();
    int localized = 0;
    set_output_hooks({[&](json&) { ++localized; }, nullptr, nullptr});
    // With the same language the public edition does call the hook, as the next test shows, so the
    // count of zero below is down to the edition.
    g.documentation_language = "zh";
    // The label loses its "qo-" when a command word follows, while "qo-zub" alone stays as it is.
    EXPECT_EQ(run(to_value(Envelope::make_success("qo-zub ls", 1)))["command"], "zub ls");
    EXPECT_EQ(run(to_value(Envelope::make_success("qo-zub", 1)))["command"], "qo-zub");
    EXPECT_EQ(localized, 0);
}

TEST_F(OutputTest, PublicEditionLocalisesBeforeNormalising) {
    // The hook must see the value before service ids are added, and what it puts in "data" must
    // survive the later steps.
    set_output_hooks({[](json& v) {
                          if (v.is_object() && v.contains("data")) v["data"] = "translated";
                          EXPECT_FALSE(v.contains("service_request_ids"));
                      },
                      nullptr, nullptr});
    g.documentation_language = "zh";
    EXPECT_EQ(run(to_value(Envelope::make_success("qo-zub ls", "hello")))["data"], "translated");
    // The hook is still installed and would replace the data, so "hello" shows that it is not
    // applied for English.
    g.documentation_language = "en";
    EXPECT_EQ(run(to_value(Envelope::make_success("qo-zub ls", "hello")))["data"], "hello");
}

TEST(WriteOutputTest, ClosedPipeFailsWithIoError) {
    int fds[2];
    // With the read end closed, a write raises SIGPIPE, which by default ends the process. The
    // test reaches its checks only if that signal is ignored or blocked and the error is returned.
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    auto r = write_output(fds[1], "payload\n");
    ::close(fds[1]);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().variant(), CliError::Variant::Io);
    EXPECT_EQ(r.error().exit_code(), 8);  // broken pipe
}

// Standard output whose reader went away: not success either, but the run's
// stop (process-wide, hence in a child), with a cancellation nothing
// retries or reports.
TEST(WriteOutputDeathTest, OutputResultToClosedStdoutIsNotSuccess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if all four signs of a stop hold, with 1 if one is missing and
    // with 2 if no pipe could be made. Buffered output is flushed before descriptor 1 is
    // redirected, so it does not go into the broken pipe, and the descriptor is restored before
    // exit.
    EXPECT_EXIT(
        {
            GlobalArgs g;
            g.output = OutputFormat::Json;
            int fds[2];
            if (::pipe(fds) != 0) std::exit(2);
            ::close(fds[0]);
            std::fflush(stdout);
            const int saved = ::dup(1);
            ::dup2(fds[1], 1);
            auto r = output_result(g, Envelope::make_success("qo-zub ls", json::array()));
            ::dup2(saved, 1);
            const bool stopped =
                !r.has_value() && r.error().cancelled() && support::output_closed() && support::interrupted();
            std::exit(stopped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WriteOutputTest, FullDiskFails) {
    // On Linux this device opens normally and fails each write with "no space left", so the error
    // has to come from the write itself.
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "/dev/full not available";
    auto r = write_output(fd, "payload\n");
    ::close(fd);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().exit_code(), 0);
    EXPECT_EQ(r.error().message().find_first_of("[]"), std::string::npos);
}

TEST(WriteOutputTest, WritesEverything) {
    test::TempDir dir;
    const auto p = dir / "out.txt";
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // One mebibyte: a single write call may take less than it is given, so the file is compared in
    // full.
    const std::string big(1 << 20, 'x');
    ASSERT_TRUE(write_output(fd, big).has_value());
    ::close(fd);
    EXPECT_EQ(test::read_file(p), big);
}

}  // namespace
