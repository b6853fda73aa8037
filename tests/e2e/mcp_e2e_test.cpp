// `qo-zub serve` as an MCP client meets it: the built executable over stdio
// and over loopback SSE.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <regex>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fakes/consul/consul_fake.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/pty_process.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

using mirel::test::built_program;
using mirel::test::ProcessOptions;
using mirel::test::run_process;
using nlohmann::json;

namespace {

// Names each variable that could steer the program, so a developer's own shell settings cannot
// change what the tests see. A nullopt value asks for the variable to be unset rather than set to
// empty text, as spawn does with unsetenv. What is not named here is still inherited, and HOME
// points at the test's temporary folder, so no real configuration is picked up.
ProcessOptions clean_env(const std::string& home) {
    ProcessOptions o;
    for (auto n : {"ZUB_PROFILE", "ZUB_OUTPUT", "ZUB_CONFIG_PATH", "ZUB_CREDENTIALS_PATH", "NO_COLOR", "MIREL_LOG",
                   "MIREL_ZUB_CONFIG_BINARY", "ZUB_ENDPOINT", "ZUB_REGION"})
        o.env.emplace_back(n, std::nullopt);
    o.env.emplace_back("HOME", home);
    return o;
}

// One message per line is the framing that stdio serving reads. dump() without an indent writes no
// line breaks and escapes those inside strings, so a message cannot spill over onto a second line.
std::string lines(std::initializer_list<json> msgs) {
    std::string s;
    for (const auto& m : msgs) s += m.dump() + "\n";
    return s;
}

// The first message of every session here, answered before anything else is asked. The default id
// 1 is what by_id and the event stream test look for, so the later requests of a session use other
// ids.
json initialize(int id = 1) {
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", "initialize"},
            {"params", {{"protocolVersion", "2025-03-26"}, {"capabilities", json::object()},
                        {"clientInfo", {{"name", "e2e"}, {"version", "1"}}}}}};
}
// A notification: it has no id and gets no answer. Send it with StdioServer::post, not ask,
// because ask reads the id of its message to recognise the answer.
const json kInitialized = {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}};
// The arguments go through unchanged. Whether the tool runs is decided by them: with execute set
// to true the server starts the command, without it the answer only shows the plan with its argv.
json call(int id, const std::string& name, json args) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", args}}}};
}

// Files the replies under their ids, so the assertions don't depend on the order in which the
// server answers. Every line has to be a reply with an integer id: a notification would make
// get<int> throw. A repeated id keeps the last reply.
std::map<int, json> by_id(const std::string& out) {
    std::map<int, json> m;
    std::size_t start = 0;
    while (start < out.size()) {
        auto nl = out.find('\n', start);
        // For a last line without a line end, find gives npos and npos - start is far beyond the
        // text, so substr stops at the end of the output. The update of start below handles the
        // same case by jumping to out.size(), which ends the loop.
        auto j = json::parse(out.substr(start, nl - start));
        m[j["id"].get<int>()] = j;
        start = nl == std::string::npos ? out.size() : nl + 1;
    }
    return m;
}

TEST(McpE2E, StdioSession) {
    mirel::test::TempDir home;
    auto o = clean_env(home.path().string());
    // The whole session is written up front and standard input then ends, which is what lets the
    // server finish with exit 0. Ids 3 to 7 each take a different road: a plan, a run, an unknown
    // tool, a refused argument and an unsupported method.
    o.stdin_data = lines({initialize(), kInitialized,
                          {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}},
                          call(3, "qo_zub_ls", {{"path", "zub://b/x; rm -rf ~"}}),
                          call(4, "qo_zub_config_show", {{"execute", true}}),
                          call(5, "qo_zub_nope", json::object()),
                          call(6, "qo_zub_ls", {{"endpoint", "http://evil.example"}}),
                          {{"jsonrpc", "2.0"}, {"id", 7}, {"method", "logging/setLevel"}, {"params", {{"level", "info"}}}}});
    auto r = run_process({built_program("qo-zub-cli").string(), "serve", "--mcp"}, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The map is not const, so asking for an id that got no reply adds a null value. The
    // comparisons below then fail with a readable message instead of ending the test program.
    auto m = by_id(r.out);
    EXPECT_EQ(m[1]["result"]["serverInfo"]["name"], "mirel-cli");

    const json& tools = m[2]["result"]["tools"];
    ASSERT_GT(tools.size(), 50u);
    bool has_ls = false;
    for (const auto& t : tools)
        if (t["name"] == "qo_zub_ls") has_ls = t["annotations"]["readOnlyHint"] == true;
    EXPECT_TRUE(has_ls);

    // This call carries no execute, so the answer holds only the plan. The path with its semicolon
    // and spaces stays one element of argv, after "--", which shows that it is neither split as a
    // shell would do nor read as an option.
    EXPECT_EQ(m[3]["result"]["isError"], false);
    EXPECT_EQ(m[3]["result"]["structuredContent"]["argv"],
              json({"--output=json", "--profile=default", "ls", "--", "zub://b/x; rm -rf ~"}));

    // Executed as a child of the same program: it ran and failed for lack of
    // a configuration (exit 3), with its own error envelope captured.
    const json& ran = m[4]["result"]["structuredContent"];
    EXPECT_EQ(m[4]["result"]["isError"], true);
    EXPECT_EQ(ran["exit_code"], 3);
    EXPECT_EQ(json::parse(ran["stderr"].get<std::string>())["command"], "qo-zub config show");

    // Two kinds of failure are kept apart. An unknown tool is a JSON-RPC error (-32602, invalid
    // params) and an unknown method is -32601, while a known tool with an argument it refuses
    // gives an ordinary result marked isError, as for id 6.
    EXPECT_EQ(m[5]["error"]["code"], -32602);
    EXPECT_EQ(m[5]["error"]["message"], "unknown tool 'qo_zub_nope'");
    EXPECT_EQ(m[6]["result"]["isError"], true);
    EXPECT_NE(m[6]["result"]["content"][0]["text"].get<std::string>().find("cannot change the value serve was started"),
              std::string::npos);
    EXPECT_EQ(m[7]["error"]["code"], -32601);
}

TEST(McpE2E, StdioClosedBeforeHandshakeIsAnIoError) {
    mirel::test::TempDir home;
    // No stdin_data is set, so no initialize message is ever sent. The program is started as
    // mirel-cli with qo-zub as its first argument, yet its error envelope must name the command
    // "qo-zub serve", as it does when started by the other name.
    auto r = run_process({built_program("mirel-cli").string(), "qo-zub", "serve", "--mcp"}, clean_env(home.path().string()));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    auto e = json::parse(r.err);
    EXPECT_EQ(e["command"], "qo-zub serve");
    EXPECT_EQ(e["error"]["kind"], "unknown");
}

// Typed at a terminal, stdio serving says on standard error that it waits for
// a client, and Ctrl-D ends it as the line says: quietly, with exit 0. A
// client on a pipe gets no such line, and closing the pipe before initialize
// is still a failed handshake.
TEST(McpE2E, StdioAtATerminalSaysItWaitsForAClient) {
    // The full line is compared with all that the terminal showed, while kWaiting is only its
    // beginning and serves the negative check on the piped run, so that a line with another ending
    // would be caught there too.
    constexpr std::string_view kBanner =
        "waiting for an MCP client on standard input (JSON-RPC, one message per line); press Ctrl-D to end";
    constexpr std::string_view kWaiting = "waiting for an MCP client on standard input";
    for (const char* program : {"qo-zub-cli", "zub-cli", "qo-filaro-cli"}) {
        SCOPED_TRACE(program);
        mirel::test::TempDir home;
        const std::vector<std::string> argv{built_program(program).string(), "serve", "--mcp"};
        mirel::test::PtyProcess p(argv, clean_env(home.path().string()));
        // Waits for the last words of the line, so the line is complete before Ctrl-D is typed.
        // Typing earlier could end the program before the text to be compared has appeared.
        ASSERT_TRUE(p.wait_for("press Ctrl-D to end")) << p.screen();
        // Byte 4 is what Ctrl-D sends. The terminal itself turns it into an end of input for the
        // reading program, so no character reaches the server as part of a message.
        p.type("\x04");
        auto r = p.wait();
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(mirel::test::terminal_lines(r.out), std::vector<std::string>{std::string(kBanner)}) << r.out;

        // The same argv on a pipe, to show that the terminal makes the difference: exit 1 instead
        // of 0, and standard error holds nothing but one JSON document, which a stray waiting line
        // would spoil for a client that parses it.
        auto piped = run_process(argv, clean_env(home.path().string()));
        EXPECT_EQ(piped.exit_code, 1) << piped.err;
        EXPECT_EQ(piped.err.find(kWaiting), std::string::npos) << piped.err;
        EXPECT_TRUE(json::accept(piped.err)) << piped.err;
    }
}

TEST(McpE2E, PlanWithoutServing) {
    mirel::test::TempDir home;
    auto env = clean_env(home.path().string());
    // Without --mcp the command only reports: the run ends by itself with exit 0, the mode is
    // "registry", and there is neither a port nor a listener.
    auto bare = run_process({built_program("qo-zub-cli").string(), "serve"}, env);
    ASSERT_EQ(bare.exit_code, 0) << bare.err;
    auto b = json::parse(bare.out)["data"];
    EXPECT_EQ(b["mode"], "registry");
    EXPECT_EQ(b["port"], nullptr);
    EXPECT_EQ(b["tcp_listener"], false);

    for (auto flag : {"--dry-run", "--describe"}) {
        auto r = run_process({built_program("qo-zub-cli").string(), "serve", "--mcp", "--transport", "sse", "--port",
                              "9090", flag, "--output", "json"},
                             env);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");  // no banner, no token
        auto d = json::parse(r.out)["data"];
        EXPECT_EQ(d["mode"], "mcp");
        EXPECT_EQ(d["bind"], "127.0.0.1:9090");
        EXPECT_EQ(d["allowed_hosts"], json({"127.0.0.1:9090", "localhost:9090"}));
        EXPECT_EQ(d["authentication"], "ephemeral_bearer");
    }
    // The transport name is matched with its case: "sse" is accepted above, "SSE" ends the run
    // with exit 6.
    auto upper = run_process({built_program("qo-zub-cli").string(), "serve", "--mcp", "--transport", "SSE"}, env);
    EXPECT_EQ(upper.exit_code, 6);
}

// Starts `argv` with `in` (-1: /dev/null), `out` and `err` (-1: inherited) as
// its standard streams, under the environment changes and directory of `o`.
// Pipes are made close-on-exec, so the child keeps only these three.
pid_t spawn(const std::vector<std::string>& argv, int in, int out, int err, const ProcessOptions& o) {
    // The parent returns at once with the child's pid, or with -1 when fork fails; everything
    // below runs in the child alone. The caller must reap the child, which the two server classes
    // do.
    pid_t pid = fork();
    if (pid != 0) return pid;
    // The copy dup2 makes does not inherit close-on-exec, so descriptors 0, 1 and 2 survive execv
    // while the pipe ends they were copied from are closed by it.
    dup2(in >= 0 ? in : open("/dev/null", O_RDONLY), 0);
    dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    // Done after the fork, so the test process keeps its own environment. The entries are applied
    // in order, so for a name listed twice the later entry wins, including a later nullopt that
    // unsets what an earlier one set.
    for (const auto& [name, value] : o.env)
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    // _exit rather than exit: the child is a copy of the test program and must not run its exit
    // handlers or write out its buffered output a second time. Status 127 is what shells use for a
    // command that could not be run.
    if (o.cwd && chdir(o.cwd->c_str()) != 0) _exit(127);
    // execv wants a null-terminated array of non-const pointers but does not write through them,
    // hence the cast. The pointers lead into argv, which lives until the call. execv returns only
    // when it fails, so reaching the last line means that the program did not start.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// A running `serve --transport sse` with its standard error read live.
class SseServer {
public:
    // With port 0 the system picks a free port, so tests running side by side don't collide. The
    // number picked is then known only from the banner on standard error, which has to be read
    // first.
    explicit SseServer(const std::string& home, std::uint16_t port = 0) {
        int err[2], out[2];
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        ProcessOptions o;
        o.env.emplace_back("HOME", home);
        pid_ = spawn({built_program("qo-zub-cli").string(), "serve", "--mcp", "--transport", "sse", "--port",
                      std::to_string(port)},
                     -1, out[1], err[1], o);
        // The parent gives up its copies of the write ends. While it held them, the pipes would
        // stay open after the server had ended, and the readers below would wait instead of seeing
        // the end.
        close(err[1]);
        close(out[1]);
        err_ = err[0];
        out_ = out[0];
    }
    ~SseServer() {
        // The check matters beyond tidiness: kill with pid -1 signals every process the user may
        // signal, and -1 is what pid_ holds after a failed fork and once the server has been
        // waited for. SIGKILL is for tests that leave early through an ASSERT.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(err_);
        close(out_);
    }
    // Standard error up to `lines` line ends, or what came before it closed.
    std::string read_err_lines(int lines) {
        // Reads one byte at a time so that nothing after the last wanted line end is taken: a
        // later call continues exactly there. Asking for more lines than there will be is fine
        // once the server has ended, since the end of the pipe stops the loop.
        std::string s;
        char c;
        while (lines > 0) {
            pollfd p{err_, POLLIN, 0};
            // The 20 seconds count for each byte, not for the whole text. A closed pipe also wakes
            // poll, and the read then returns 0, so a server that dies ends the loop at once with
            // what it had written.
            if (poll(&p, 1, 20000) <= 0 || read(err_, &c, 1) != 1) break;
            s.push_back(c);
            if (c == '\n') --lines;
        }
        return s;
    }
    // Gives the exit code, or -1 when a signal ended the process. A result of 0 therefore shows
    // that the server handled SIGINT itself and finished in order, not that the signal killed it.
    int interrupt_and_wait() {
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        // The pid has been reaped and may be given to another process, so the destructor must not
        // signal it any more.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reads until the pipe closes and has no time limit, so call it after interrupt_and_wait:
    // while the server runs and holds its standard output, this would block.
    std::string stdout_text() {
        std::string s;
        char buf[4096];
        for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
        return s;
    }
    pid_t pid_ = -1;
    int err_ = -1, out_ = -1;
};

// A connection to 127.0.0.1:port whose reads give up after `timeout_s`;
// -1 when none is made. A receive buffer, when given, is set before connecting.
int connect_loopback(std::uint16_t port, int timeout_s, int rcvbuf = 0) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // When the time is up, read returns -1, while a connection closed by the peer gives 0. The
    // callers that check for an orderly end rely on that difference.
    timeval tv{timeout_s, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // TCP settles its window scale during the handshake, so the size has to be known before
    // connect to take full effect.
    if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends one raw request and collects the answer until the server closes the connection. Requests
// therefore carry "Connection: close"; on a connection kept open, the last read would wait out the
// 10 seconds. Without a connection the result is empty, which no status comparison accepts.
std::string http(std::uint16_t port, const std::string& text) {
    int fd = connect_loopback(port, 10);
    if (fd < 0) return {};
    [[maybe_unused]] auto w = write(fd, text.data(), text.size());
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return out;
}

TEST(McpE2E, SseBannerGuardAndInterrupt) {
    mirel::test::TempDir home;
    SseServer s(home.path().string());
    std::string banner = s.read_err_lines(2);
    std::smatch m;
    // regex_match takes the whole text, so the banner is these two lines and nothing else. It is
    // an ASSERT because everything after it needs the port and the token. The match refers into
    // `banner`, which must stay alive and unchanged while m is read.
    ASSERT_TRUE(std::regex_match(banner, m,
                                 std::regex("MCP SSE listening on http://127\\.0\\.0\\.1:([0-9]+)/sse\n"
                                            "Authorization: Bearer ([A-Za-z0-9_-]{43})\n")))
        << banner;
    auto port = static_cast<std::uint16_t>(std::stoi(m[1]));
    std::string token = m[2];
    std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

    // The three requests separate the checks: the right Host without a token gives 401, the right
    // token with a foreign Host gives 403, and both right with an unknown path gives 404. The last
    // one shows that the first two were not turned away for their path.
    EXPECT_TRUE(http(port, "GET /sse HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n").starts_with("HTTP/1.1 401"));
    EXPECT_TRUE(http(port, "GET /sse HTTP/1.1\r\nHost: example.com:" + std::to_string(port) +
                               "\r\nAuthorization: Bearer " + token + "\r\nConnection: close\r\n\r\n")
                    .starts_with("HTTP/1.1 403"));
    EXPECT_TRUE(http(port, "GET / HTTP/1.1\r\n" + host + "Authorization: Bearer " + token +
                               "\r\nConnection: close\r\n\r\n")
                    .starts_with("HTTP/1.1 404"));

    // A second server on the same port fails to bind and prints no banner.
    mirel::test::TempDir home2;
    // The port was picked by the first server and is still held by it, so the clash is certain.
    // The error envelope must parse as the only text on standard error.
    auto busy = run_process({built_program("qo-zub-cli").string(), "serve", "--mcp", "--transport", "sse", "--port",
                             std::to_string(port)},
                            clean_env(home2.path().string()));
    EXPECT_EQ(busy.exit_code, 1);
    EXPECT_EQ(busy.err.find("Bearer"), std::string::npos);
    EXPECT_EQ(json::parse(busy.err)["command"], "qo-zub serve");

    // An event stream still open at Ctrl-C is ended, and so is the run.
    int stream = connect_loopback(port, 20);
    ASSERT_GE(stream, 0);
    std::string get = "GET /sse HTTP/1.1\r\n" + host + "Authorization: Bearer " + token + "\r\n\r\n";
    ASSERT_EQ(write(stream, get.data(), get.size()), static_cast<ssize_t>(get.size()));
    std::string got;
    char buf[4096];
    // Waits until the session id has arrived, so that a session certainly exists when the
    // interrupt is sent. This request has no "Connection: close", and the stream stays open until
    // the server ends it.
    while (got.find("sessionId=") == std::string::npos) {
        ssize_t n = read(stream, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ASSERT_NE(got.find("event: endpoint"), std::string::npos) << got;

    EXPECT_EQ(s.interrupt_and_wait(), 0);
    ssize_t n;
    // Skips whatever the server still sends while it shuts down. The loop leaves with 0 when the
    // connection was closed and with -1 when the 20 seconds ran out or the connection failed.
    while ((n = read(stream, buf, sizeof buf)) > 0) {
    }
    EXPECT_EQ(n, 0);  // closed by the server, not timed out
    close(stream);
    EXPECT_EQ(s.stdout_text(), "");
    EXPECT_EQ(s.read_err_lines(1), "");  // the token never shows again
}

// An event stream opened on a running server: the socket and its message path.
std::pair<int, std::string> open_event_stream(std::uint16_t port, const std::string& head, int rcvbuf = 0) {
    // The caller owns the returned descriptor, even when the path is empty. An empty path means
    // failure: no connection, the request not fully written, or a stream that ended before its
    // endpoint event.
    int fd = connect_loopback(port, 60, rcvbuf);
    if (fd < 0) return {fd, {}};
    std::string get = "GET /sse HTTP/1.1\r\n" + head + "\r\n";
    if (write(fd, get.data(), get.size()) != static_cast<ssize_t>(get.size())) return {fd, {}};
    // Byte by byte, so that nothing after the endpoint event is taken.
    std::string got;
    char c;
    // The event is complete only at its blank line, so both conditions are needed: the HTTP header
    // ends with a different sequence, and the event's name arrives before its data. Bytes after
    // the blank line stay in the socket for read_through.
    while (!(got.find("event: endpoint") != std::string::npos && got.ends_with("\n\n")) && read(fd, &c, 1) == 1)
        got.push_back(c);
    auto at = got.find("data: /message?sessionId=");
    if (at == std::string::npos) return {fd, {}};
    // Cuts out what follows "data: ", which is 6 characters, up to the line end. For "data:
    // /message?sessionId=abc" with at = 0 the line end is at 28, so 28 - 0 - 6 = 22 characters are
    // taken: the path with its query.
    return {fd, got.substr(at + 6, got.find('\n', at) - at - 6)};
}

// Reads `fd` until `until` has arrived; false when the stream ends first.
bool read_through(int fd, std::string& buf, const std::string& until) {
    // `buf` belongs to the stream and is handed in again for each wait. The search covers all of
    // it, so a text split over two reads is still found, and bytes that came after `until` are
    // kept for the next call.
    char tmp[65536];
    while (buf.find(until) == std::string::npos) {
        ssize_t n = read(fd, tmp, sizeof tmp);
        if (n <= 0) return false;
        buf.append(tmp, static_cast<std::size_t>(n));
    }
    // Drops everything up to and including the match, so a later wait cannot be satisfied by a
    // reply that has already been seen.
    buf.erase(0, buf.find(until) + until.size());
    return true;
}

// The served program's unread replies are bounded across its sessions: with
// every slot taken by clients that never read their event streams, and each
// of those sent fewer replies than one session may hold alone, the sessions
// holding more than their share are closed and logged, and a client that
// reads is served throughout.
TEST(McpE2E, SseSessionsThatNeverReadShareOneBound) {
    mirel::test::TempDir home;
    SseServer s(home.path().string());
    std::smatch m;
    std::string banner = s.read_err_lines(2);
    ASSERT_TRUE(std::regex_search(banner, m, std::regex(":([0-9]+)/sse\nAuthorization: Bearer ([A-Za-z0-9_-]{43})\n")))
        << banner;
    auto port = static_cast<std::uint16_t>(std::stoi(m[1]));
    const std::string head = "Host: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer " + m[2].str() + "\r\n";
    // Sends one message to a session and returns only "HTTP/1.1 " and the three digits, 12
    // characters in all. The reply to the message itself comes over the session's event stream, so
    // 202 says no more than that it was accepted. A failed connection gives an empty text, which
    // fails the assertions.
    auto post = [&](const std::string& path, const json& msg) {
        std::string body = msg.dump();
        std::string resp = http(port, "POST " + path + " HTTP/1.1\r\n" + head +
                                          "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                          std::to_string(body.size()) + "\r\n\r\n" + body);
        return resp.substr(0, 12);
    };
    // All the clients that don't read send this same message. Its id may repeat because their
    // replies are not looked at.
    const json list = {{"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/list"}};

    auto [reader, reader_path] = open_event_stream(port, head);
    ASSERT_FALSE(reader_path.empty());
    std::string rbuf;
    ASSERT_EQ(post(reader_path, initialize()), "HTTP/1.1 202");
    // The comma after the number keeps id 1 from matching 10 or 1000. The answer has to be in
    // before the initialized notification is sent, as the handshake asks for that order.
    ASSERT_TRUE(read_through(reader, rbuf, "\"id\":1,"));
    ASSERT_EQ(post(reader_path, kInitialized), "HTTP/1.1 202");

    // The tool list is about half a megabyte: thirty of them stay below what
    // one session may hold, all of them together far above the shared bound.
    constexpr int kPerHog = 30;
    // A client that keeps its stream open and doesn't read it. `sent` counts the requests the
    // server accepted, and `gone` is set once its session is answered with 404, after which
    // nothing more is posted to it.
    struct Hog {
        int fd;
        std::string path;
        int sent = 0;
        bool gone = false;
    };
    std::vector<Hog> hogs;
    // These 31 and the reader make 32 open sessions. The receive buffer of 4096 leaves little room
    // in the client's socket, so the unread replies pile up in the server, where the bound
    // applies.
    for (int i = 0; i < 31; ++i) {
        auto [fd, path] = open_event_stream(port, head, 4096);
        ASSERT_FALSE(path.empty()) << i;
        ASSERT_EQ(post(path, initialize()), "HTTP/1.1 202");
        ASSERT_EQ(post(path, kInitialized), "HTTP/1.1 202");
        hogs.push_back({fd, path});
    }
    // Each round gives every remaining client one more request and then lets the reader do a full
    // exchange, so the reader is tested while the pressure grows. Left alone, 31 clients with 30
    // replies of about half a megabyte would hold some 465 MB, against a bound of 64 MiB. The loop
    // ends when each client is gone or has had its 30.
    for (int round = 0;; ++round) {
        bool any = false;
        for (auto& h : hogs) {
            if (h.gone || h.sent >= kPerHog) continue;
            any = true;
            std::string status = post(h.path, list);
            // 404 means the session was closed, 202 that the request was taken. On 503 nothing is
            // counted, so the same client tries again in the next round.
            if (status == "HTTP/1.1 404") h.gone = true;
            else if (status == "HTTP/1.1 202") ++h.sent;
            else ASSERT_EQ(status, "HTTP/1.1 503");
        }
        if (!any) break;
        // A fresh id for each round, clear of 1 and 7, so the wait below cannot be met by the
        // reply of an earlier round.
        const int id = 1000 + round;
        ASSERT_EQ(post(reader_path, {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/list"}}), "HTTP/1.1 202");
        ASSERT_TRUE(read_through(reader, rbuf, "\"id\":" + std::to_string(id) + ",")) << "reader cut at " << round;
    }
    for (auto& h : hogs) close(h.fd);
    close(reader);
    EXPECT_EQ(s.interrupt_and_wait(), 0);

    // The server has ended, so this reads to the end of the pipe. 1000 is only a limit well above
    // the lines expected, as there are 32 sessions.
    std::string log = s.read_err_lines(1000);
    const std::regex line("MCP SSE session closed: its client left [0-9]+ replies \\(([0-9]+) bytes\\) unread, more "
                          "than its share of what all sessions may hold \\(67108864 bytes among [0-9]+ sessions\\)");
    int closed = 0;
    std::istringstream in(log);
    // Each line of the log has to match, so the loop also shows that nothing else was written
    // after the banner. The counter goes up once per line; m refers into l and is used only within
    // the same pass.
    for (std::string l; std::getline(in, l); ++closed) {
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        // 64 << 20 is 67108864, the same bound the log line names: no single session may have held
        // more than all of them together are allowed.
        EXPECT_LE(std::stoull(m[1]), 64ull << 20) << l;
    }
    EXPECT_GE(closed, 1) << log;
}

// `serve --mcp` on stdio, driven one message at a time.
class StdioServer {
public:
    // Standard error is passed as -1 and so stays that of the test program, where a server's
    // complaint shows up in the test's output. The parent keeps the write end of `in` and the read
    // end of `out`.
    StdioServer(const std::vector<std::string>& argv, const ProcessOptions& o) {
        int in[2], out[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        pid_ = spawn(argv, in[0], out[1], -1, o);
        // Each side must hold only its own ends. The child loses its copy of in[1] through
        // close-on-exec; if it kept it, closing in_ would not end its standard input and
        // close_and_wait would hang.
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~StdioServer() {
        // Covers tests that leave through an ASSERT with the server still running. After
        // close_and_wait both members are -1, and only the output pipe remains to be closed.
        if (in_ >= 0) close(in_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }
    // A failed ASSERT returns from this method only, not from the test that called it; the test
    // then notices through the answer that does not come.
    void post(const json& msg) {
        std::string line = msg.dump() + "\n";
        ASSERT_EQ(write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    // Sends a request and waits for the answer with its id.
    json ask(const json& msg) {
        post(msg);
        for (;;) {
            // Lines already in the buffer are used up before more is read. Lines without an id or
            // with another one are dropped, so requests have to be asked one after the other: the
            // answer to an earlier, still open request would be lost here.
            auto nl = buf_.find('\n');
            if (nl != std::string::npos) {
                json m = json::parse(buf_.substr(0, nl));
                buf_.erase(0, nl + 1);
                if (m.contains("id") && m["id"] == msg["id"]) return m;
                continue;
            }
            pollfd p{out_, POLLIN, 0};
            char b[4096];
            // Waits up to two minutes for each piece, since a tool call may start a whole child
            // process. On a timeout, an error or the end of the output the result is a null value,
            // which fails the callers' comparisons.
            ssize_t n = poll(&p, 1, 120000) > 0 ? read(out_, b, sizeof b) : -1;
            if (n <= 0) return json();
            buf_.append(b, static_cast<std::size_t>(n));
        }
    }
    // The end of standard input is the normal way to finish a session, so the tests expect 0 from
    // here. A server ended by a signal gives -1. The wait itself has no time limit.
    int close_and_wait() {
        close(in_);
        in_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    // Bytes read past the last line used, kept between calls of ask.
    std::string buf_;
};

// A snapshot of path and content. Comparing two of them shows a file that was added, removed or
// rewritten; folders themselves are not recorded.
std::map<std::string, std::string> files_under(const std::filesystem::path& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) m[e.path().string()] = mirel::test::read_file(e.path());
    return m;
}

// A served tool can neither change the configuration files nor be moved by a
// later change of them: `config set` is refused and changes nothing, and after
// the files are changed at a terminal, calls still go where serve started.
TEST(McpE2E, ServedCallsKeepTheSettingsServeStartedWith) {
    mirel::test::ZubFake fake;
    mirel::test::TempDir home;
    // No endpoint is given here: it comes from the configuration file that the calls of `set`
    // below write, and the test is about how long that value holds.
    auto opts = mirel::test::zub_cli_options({.home = home.path(), .cwd = home.path()});
    auto set = [&](const std::string& key, const std::string& value) {
        auto r = run_process(mirel::test::zub_cli_argv({"config", "set", key, value}), opts);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    };
    set("region", "cn-north");
    set("endpoint", fake.endpoint());
    set("access_key_id", "AKFAKE");
    set("secret_access_key", "fake-secret");
    const auto before = files_under(home.path());

    StdioServer srv(mirel::test::zub_cli_argv({"serve", "--mcp"}, {}), opts);
    ASSERT_EQ(srv.ask(initialize())["result"]["serverInfo"]["name"], "mirel-cli");
    srv.post(kInitialized);

    // All three calls carry execute, so they ask for a real change, and the refusal cannot be
    // taken for the harmless answer of a plan. The first would also move the endpoint to a port
    // where the fake does not listen.
    for (const auto& [id, tool, args] : std::vector<std::tuple<int, std::string, json>>{
             {2, "qo_zub_config_set", {{"key", "endpoint"}, {"value", "http://127.0.0.1:9"}, {"execute", true}}},
             {3, "qo_zub_config_set", {{"key", "access_key_id"}, {"value", "AKOTHER"}, {"execute", true}}},
             {4, "qo_zub_config_init", {{"execute", true}}}}) {
        json r = srv.ask(call(id, tool, args));
        EXPECT_EQ(r["result"]["isError"], true) << tool;
        EXPECT_NE(r["result"]["content"][0]["text"].get<std::string>().find("in a terminal instead"), std::string::npos)
            << r.dump();
    }
    EXPECT_EQ(files_under(home.path()), before);

    // The files change after serve started; the calls do not follow them.
    set("endpoint", "http://127.0.0.1:9");
    // Counted right before the call, so that a higher number afterwards proves that this call
    // reached the fake, although the file now names another endpoint.
    const auto seen = fake.request_count();
    json ls = srv.ask(call(5, "qo_zub_ls", {{"execute", true}}));
    ASSERT_EQ(ls["result"]["isError"], false) << ls.dump();
    const json argv = ls["result"]["structuredContent"]["argv"];
    // Shows how the settings are held: the child gets the endpoint and the region that were in
    // force at the start as explicit flags, which outweigh what it would read from the changed
    // file.
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--endpoint=" + fake.endpoint()), argv.end()) << argv.dump();
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--region=cn-north"), argv.end()) << argv.dump();
    EXPECT_GT(fake.request_count(), seen);
    EXPECT_EQ(srv.close_and_wait(), 0);
}

// Asks for the whole list each time and picks one entry; a tool that is not offered gives a null
// value. The id may be one used before, as ask has already taken the earlier answer.
json tool_of(StdioServer& srv, int id, const std::string& name) {
    json list = srv.ask({{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/list"}});
    for (const auto& t : list["result"]["tools"])
        if (t["name"] == name) return t;
    return json();
}

// What an executed call's child printed on standard error.
std::string child_err(const json& answer) {
    // Without a text under stderr the whole answer is returned, so that searches and failure
    // messages have something to work on when no child was run.
    const json& sc = answer["result"]["structuredContent"];
    return sc.is_object() && sc["stderr"].is_string() ? sc["stderr"].get<std::string>() : answer.dump();
}

// A critical tool runs when the call carries force and a confirm naming the
// exact target, as the server's instructions say; a confirm naming anything
// else is refused by the command's own check and nothing is removed.
TEST(McpE2E, CriticalToolsRunWithTheirExactTargetAsConfirm) {
    mirel::test::ZubFake fake{mirel::test::ZubFakeOptions{.access_key_id = mirel::test::kE2EAccessKey,
                                                          .secret_access_key = mirel::test::kE2ESecretKey}};
    mirel::test::TempDir home;
    // Four objects with separate roles: two below p/ to be removed, "d/extra" as the surplus that
    // sync deletes, and "keep" outside both targets, which has to survive everything.
    fake.create_bucket("mcp-bucket");
    for (auto key : {"p/a", "p/b", "keep", "d/extra"}) fake.put_object("mcp-bucket", key, "x");
    home.write("up/f.txt", "f");
    auto opts = mirel::test::zub_cli_options({.endpoint = fake.endpoint(), .home = home.path(), .cwd = home.path()});
    StdioServer srv(mirel::test::zub_cli_argv({"serve", "--mcp"}, {}), opts);
    ASSERT_EQ(srv.ask(initialize())["result"]["serverInfo"]["name"], "mirel-cli");
    srv.post(kInitialized);
    // The critical tools offer confirm as text, while cp, which overwrites but is not in that
    // class, does not offer it at all.
    for (const char* name : {"qo_zub_rm", "qo_zub_mv", "qo_zub_sync", "qo_zub_object_delete"})
        EXPECT_EQ(tool_of(srv, 2, name)["inputSchema"]["properties"]["confirm"]["type"], "string") << name;
    EXPECT_FALSE(tool_of(srv, 3, "qo_zub_cp")["inputSchema"]["properties"].contains("confirm"));

    // The common part of two calls that differ only in confirm, so that the outcome can come from
    // nothing else. The wrong one names the bucket that holds the target: a parent is not
    // accepted, the text has to be the target itself.
    const json rm = {{"path", "zub://mcp-bucket/p/"}, {"recursive", true}, {"force", true}, {"execute", true}};
    json wrong = rm;
    wrong["confirm"] = "zub://mcp-bucket/";
    json refused = srv.ask(call(4, "qo_zub_rm", wrong));
    EXPECT_EQ(refused["result"]["isError"], true);
    EXPECT_NE(child_err(refused).find("--confirm 'zub://mcp-bucket/' does not match the critical resource 'zub://mcp-bucket/p/'"),
              std::string::npos)
        << child_err(refused);
    EXPECT_EQ(fake.keys("mcp-bucket").size(), 4u);
    json right = rm;
    right["confirm"] = "zub://mcp-bucket/p/";
    json removed = srv.ask(call(5, "qo_zub_rm", right));
    EXPECT_EQ(removed["result"]["isError"], false) << child_err(removed);
    EXPECT_EQ(fake.keys("mcp-bucket"), (std::vector<std::string>{"d/extra", "keep"}));

    // sync with delete: the destination is the target.
    json sync = {{"source", (home.path() / "up").string() + "/"}, {"destination", "zub://mcp-bucket/d/"}, {"delete", true},
                 {"force", true}, {"confirm", "zub://mcp-bucket/d/"}, {"execute", true}};
    // The only local file is f.txt, so it is uploaded and d/extra, which has no counterpart, is
    // deleted: d/ ends up with f.txt alone. The count of keys stays at two, which is why the names
    // are compared.
    json synced = srv.ask(call(6, "qo_zub_sync", sync));
    EXPECT_EQ(synced["result"]["isError"], false) << child_err(synced);
    EXPECT_EQ(fake.keys("mcp-bucket"), (std::vector<std::string>{"d/f.txt", "keep"}));
    // A confirm that is not text is refused before anything runs.
    json odd = srv.ask(call(7, "qo_zub_rm", {{"path", "zub://mcp-bucket/keep"}, {"force", true}, {"confirm", true}}));
    // The call has no execute, so the type of confirm is checked already while planning. The
    // message names the command as it is typed, "qo-zub rm", not the tool's name with underscores.
    EXPECT_EQ(odd["result"]["content"][0]["text"],
              "Validation error: argument 'confirm' for MCP tool 'qo-zub rm' must be the exact target as text");
    EXPECT_EQ(srv.close_and_wait(), 0);
}

TEST(McpE2E, DriveCriticalToolsRunWithTheirExactTargetAsConfirm) {
    mirel::test::FilaroFake fake;
    mirel::test::TempDir home;
    fake.add_instance("i1");
    fake.add_space("i1", "s1");
    fake.put_file("i1", "s1", "r/a.txt", "v");
    fake.put_file("i1", "s1", "m/x.txt", "w");
    auto opts = mirel::test::filaro_cli_options(fake, home.path());
    StdioServer srv({built_program("qo-filaro-cli").string(), "serve", "--mcp"}, opts);
    ASSERT_EQ(srv.ask(initialize())["result"]["serverInfo"]["name"], "filaro-mirel-cli");
    srv.post(kInitialized);
    for (const char* name : {"qo_filaro_rm", "qo_filaro_mv", "qo_filaro_sync", "qo_filaro_del"})
        EXPECT_EQ(tool_of(srv, 2, name)["inputSchema"]["properties"]["confirm"]["type"], "string") << name;

    json wrong = srv.ask(call(3, "qo_filaro_rm", {{"path", "filaro://i1/s1/r/a.txt"}, {"force", true},
                                                  {"confirm", "filaro://i1/s1/r/"}, {"execute", true}}));
    // The confirm names the folder that holds the file, a near match that still has to be refused.
    // The file is looked up afterwards because an error alone would not show that it was left in
    // place.
    EXPECT_EQ(wrong["result"]["isError"], true);
    EXPECT_NE(child_err(wrong).find(
                  "--confirm 'filaro://i1/s1/r/' does not match the critical resource 'filaro://i1/s1/r/a.txt'"),
              std::string::npos)
        << child_err(wrong);
    EXPECT_TRUE(fake.file("i1", "s1", "r/a.txt"));
    // The folder typed with its slash is confirmed with its slash.
    json slash = srv.ask(call(3, "qo_filaro_rm", {{"path", "filaro://i1/s1/r/"}, {"recursive", true}, {"force", true},
                                                  {"confirm", "filaro://i1/s1/r"}, {"execute", true}}));
    EXPECT_EQ(slash["result"]["isError"], true);
    EXPECT_NE(child_err(slash).find("--confirm 'filaro://i1/s1/r' does not match the critical resource 'filaro://i1/s1/r/'"),
              std::string::npos)
        << child_err(slash);
    EXPECT_TRUE(fake.file("i1", "s1", "r/a.txt"));
    json rm = srv.ask(call(4, "qo_filaro_rm", {{"path", "filaro://i1/s1/r/a.txt"}, {"force", true},
                                               {"confirm", "filaro://i1/s1/r/a.txt"}, {"execute", true}}));
    EXPECT_EQ(rm["result"]["isError"], false) << child_err(rm);
    EXPECT_FALSE(fake.file("i1", "s1", "r/a.txt"));
    // For a move the source is the target to confirm, since that is where something disappears;
    // for the sync with delete in the test above it is the destination.
    json mv = srv.ask(call(5, "qo_filaro_mv", {{"source", "filaro://i1/s1/m/x.txt"},
                                               {"destination", "filaro://i1/s1/n/x.txt"},
                                               {"force", true},
                                               {"confirm", "filaro://i1/s1/m/x.txt"},
                                               {"execute", true}}));
    EXPECT_EQ(mv["result"]["isError"], false) << child_err(mv);
    EXPECT_EQ(fake.file("i1", "s1", "n/x.txt"), "w");
    EXPECT_FALSE(fake.file("i1", "s1", "m/x.txt"));
    EXPECT_EQ(srv.close_and_wait(), 0);
}

// A switch has one type wherever an agent reads it, and a call that gives it
// as the text "true" gets the switch; any other text is refused by name.
TEST(McpE2E, SwitchArgumentsAreBooleansEverywhere) {
    mirel::test::TempDir home;
    auto opts = clean_env(home.path().string());
    StdioServer srv({built_program("qo-filaro-cli").string(), "serve", "--mcp"}, opts);
    ASSERT_EQ(srv.ask(initialize())["result"]["serverInfo"]["name"], "filaro-mirel-cli");
    srv.post(kInitialized);
    EXPECT_EQ(tool_of(srv, 2, "qo_filaro_cp")["inputSchema"]["properties"]["checkpoint"]["type"], "boolean");
    // Neither the local file nor the drive has to exist: the calls have no execute and stop at the
    // plan, so only the handling of the arguments is tested.
    const json cp = {{"source", "./a"}, {"destination", "filaro://i/s/a"}};
    json as_text = cp;
    as_text["checkpoint"] = "true";
    json planned = srv.ask(call(3, "qo_filaro_cp", as_text));
    ASSERT_EQ(planned["result"]["isError"], false) << planned.dump();
    const json argv = planned["result"]["structuredContent"]["argv"];
    // The text "true" turns into the bare flag, without a value, just as the boolean would.
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--checkpoint"), argv.end()) << argv.dump();
    json yes = cp;
    yes["checkpoint"] = "yes";
    json refused = srv.ask(call(4, "qo_filaro_cp", yes));
    EXPECT_EQ(refused["result"]["isError"], true);
    EXPECT_EQ(refused["result"]["content"][0]["text"],
              "Validation error: argument 'checkpoint' for MCP tool 'qo-filaro cp' is a switch: give true or false, "
              "not \"yes\"");
    EXPECT_EQ(srv.close_and_wait(), 0);

    // The same parameter as the command line describes it. An agent may read either description,
    // so both have to say boolean.
    auto described = run_process({built_program("qo-filaro-cli").string(), "cp", "--describe", "-o", "json"}, opts);
    ASSERT_EQ(described.exit_code, 0) << described.err;
    const json drive_cp = json::parse(described.out);
    // Without this, a list that no longer has the parameter would pass, because the check in the
    // loop would simply not be reached.
    bool seen = false;
    for (const auto& p : drive_cp["data"]["parameters"]) {
        if (p["name"] != "checkpoint") continue;
        seen = true;
        EXPECT_EQ(p["schema"]["type"], "boolean");
    }
    EXPECT_TRUE(seen) << described.out;
}

// The public sync tool offers exactly its capability row, in the row's order,
// typed as describe types it, with confirm and execute: one property per
// option the row shows and no other, so the three outputs are compared with
// one another rather than counted.
TEST(McpE2E, PublicSyncSchemaIsItsCapabilityRow) {
    mirel::test::TempDir home;
    auto opts = clean_env(home.path().string());
    // The query picks the one row of the sync command, so standard output is that row alone and
    // not the whole capability table.
    auto caps = run_process({built_program("qo-zub-cli").string(), "capabilities", "--view", "full", "-o", "json",
                             "--query", "data.capabilities[?command=='qo-zub sync'] | [0]"},
                            opts);
    ASSERT_EQ(caps.exit_code, 0) << caps.err;
    const json row = json::parse(caps.out);
    // An empty list would make the loops below agree on nothing, so it ends the test here.
    ASSERT_FALSE(row["parameters"].empty()) << caps.out;
    auto described = run_process({built_program("qo-zub-cli").string(), "sync", "--describe", "-o", "json"}, opts);
    ASSERT_EQ(described.exit_code, 0) << described.err;
    std::map<std::string, json> types;
    std::vector<std::string> described_names, row_names;
    // Kept in a variable because the loop refers into it: iterating directly over a part of the
    // parsed temporary would leave the loop with a value already destroyed.
    const json sync_described = json::parse(described.out);
    for (const auto& p : sync_described["data"]["parameters"]) {
        described_names.push_back(p["name"]);
        types[p["name"].get<std::string>()] = p["schema"]["type"];
    }
    for (const auto& p : row["parameters"]) row_names.push_back(p["name"]);
    // Compared as vectors, so the order counts as well as the names. The schema's own properties
    // are compared as sets further down.
    EXPECT_EQ(described_names, row_names) << described.out;

    StdioServer srv({built_program("qo-zub-cli").string(), "serve", "--mcp"}, opts);
    ASSERT_EQ(srv.ask(initialize())["result"]["serverInfo"]["name"], "mirel-cli");
    srv.post(kInitialized);
    const json schema = tool_of(srv, 2, "qo_zub_sync")["inputSchema"];
    std::set<std::string> offered, expected(row_names.begin(), row_names.end());
    for (const auto& [name, _] : schema["properties"].items()) offered.insert(name);
    // A critical command takes its --confirm, and every tool `execute`.
    expected.insert({"confirm", "execute"});
    EXPECT_EQ(offered, expected);
    // Collects the required names in the order of the row, and the schema has to list them in that
    // same order. confirm and execute are not in the row, so they may not appear as required.
    json required = json::array();
    for (const auto& p : row["parameters"]) {
        const std::string name = p["name"];
        ASSERT_TRUE(schema["properties"].contains(name)) << name;
        EXPECT_EQ(schema["properties"][name]["type"], types[name]) << name;
        EXPECT_EQ(schema["properties"][name]["location"], p["location"]) << name;
        if (p["required"] == true) required.push_back(name);
    }
    EXPECT_EQ(schema["required"], required);
    // Two fixed points. The outputs are otherwise compared only with one another and would still
    // agree if all three gave a switch or a number the wrong type.
    EXPECT_EQ(schema["properties"]["delete"]["type"], "boolean");
    EXPECT_EQ(schema["properties"]["batch-concurrency"]["type"], "integer");
    EXPECT_EQ(srv.close_and_wait(), 0);
}

// ---- the program's own files, kept from served calls ----

// The bytes and permission bits of every regular file under `dir`, but for
// the working folders the transfers keep there (their default manifests).
std::map<std::string, std::pair<std::string, unsigned>> files_and_modes(const std::filesystem::path& dir) {
    std::map<std::string, std::pair<std::string, unsigned>> m;
    // The iterator is written out because the loop has to speak to it: disable_recursion_pending
    // keeps the next step from entering the current folder. Pipes are not regular files and so are
    // not opened, which would block.
    for (auto it = std::filesystem::recursive_directory_iterator(dir); it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && (it->path().filename() == "reports" || it->path().filename() == "checkpoints")) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            m[it->path().string()] = {mirel::test::read_file(it->path()),
                                      static_cast<unsigned>(std::filesystem::status(it->path()).permissions() &
                                                            std::filesystem::perms::mask)};
    }
    return m;
}

// These texts are searched for inside the answers. Each group of calls names the one it expects,
// so a call refused for some other reason, such as a wrong argument, does not count as a pass.
constexpr std::string_view kKeptFiles = "configuration, credentials or key files, which a served tool never reads";
constexpr std::string_view kNoStdin = "reads standard input, which a served tool does not have";
constexpr std::string_view kNotRegular =
    "is not a regular file: a served tool reads regular files only, never standard input, a pipe, a device or a "
    "file of /proc";

// The maker CLI's files the credential package reads: its configuration (a
// profile of static keys and one whose OIDC token file lies elsewhere), an
// SSO and a console-login token cache.
void make_maker_files(const mirel::test::TempDir& home) {
    // The token file lies outside .norrix and is known only through the path written into the "wl"
    // profile. It is there to show that the protection follows the configuration and does not stop
    // at one folder.
    const std::string token = (home / "tokens/oidc.jwt").string();
    home.write(".norrix/config.json",
               std::string(R"({"current":"default","profiles":{"default":{"mode":"ak","access-key":")") +
                   mirel::test::kE2EAccessKey + R"(","secret-key":")" + mirel::test::kE2ESecretKey +
                   R"("},"wl":{"mode":"oidc","oidc-token-file":")" + token + R"(","role-krn":"krn:role"}}})");
    home.write(".norrix/sso/cache/s.json", R"({"accessToken":"sso-secret"})");
    home.write(".norrix/login/cache/l.json", R"({"refresh_token":"login-secret"})");
    home.write("tokens/oidc.jwt", "oidc-secret");
}

// The bytes of every credential file of the program's and the maker CLI's.
std::map<std::string, std::pair<std::string, unsigned>> credential_files(const std::filesystem::path& home);

// Names of standard input and of other files that are no regular file, and
// links to them, all made by make_own_files.
std::vector<std::string> not_regular_sources(const std::filesystem::path& home) {
    // The first five are names and links for standard input; then come a pipe, a device and a file
    // of /proc. The last one is reported as a regular file by the system, so a check of the file
    // type alone would let it through.
    const std::string h = home.string();
    return {"/proc/self/fd/0", "/dev/stdin", "/dev/fd/0", h + "/to-stdin", h + "/to-fd0",
            h + "/fifo",       "/dev/null",  "/proc/self/environ"};
}

// The configuration, the sealed credentials and the master key, as `config
// set` writes them, and the links and folders the calls go through: `link`
// leads to the folder, `keylink` to the key, `dangling` to a file not made
// yet in the folder, `sub` is a plain folder.
void make_own_files(const mirel::test::TempDir& home, const std::vector<std::string>& prefix,
                    const ProcessOptions& opts) {
    // The program itself writes these files, so their format and permission bits are the real ones
    // that the later comparisons are made against.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"region", "cn-north"},
             {"access_key_id", mirel::test::kE2EAccessKey},
             {"secret_access_key", mirel::test::kE2ESecretKey}}) {
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {"config", "set", key, value});
        auto r = run_process(argv, opts);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    // Confirms the starting point: if one of the three were absent, the comparison of before and
    // after would say nothing about it.
    for (auto name : {"config.toml", "credentials.toml", ".key"})
        ASSERT_TRUE(std::filesystem::exists(home / ".zub" / name)) << name;
    std::filesystem::create_symlink(home / ".zub", home / "link");
    std::filesystem::create_symlink(home / ".zub" / ".key", home / "keylink");
    std::filesystem::create_symlink(home / ".zub" / "fresh.toml", home / "dangling");
    std::filesystem::create_directories(home / "sub");
    make_maker_files(home);
    std::filesystem::create_symlink("/dev/stdin", home / "to-stdin");
    std::filesystem::create_symlink("/proc/self/fd/0", home / "to-fd0");
    // Nobody has the other end open, so a program that opened this pipe would hang. That makes it
    // a test of being refused before the open.
    ASSERT_EQ(::mkfifo((home / "fifo").c_str(), 0600), 0);
}

// The keys are full paths from three different folders, so merge finds no duplicates to leave
// behind. All three folders have to exist, or the iteration throws.
std::map<std::string, std::pair<std::string, unsigned>> credential_files(const std::filesystem::path& home) {
    auto m = files_and_modes(home / ".zub");
    m.merge(files_and_modes(home / ".norrix"));
    m.merge(files_and_modes(home / "tokens"));
    return m;
}

// Local names that lead into the folder of the program's own files, as a
// destination a call writes.
std::vector<std::string> kept_destinations(const std::filesystem::path& home) {
    // Different spellings of the same few places: direct, with "..", through the folder link,
    // through file links, and relative, which works because the tests run in the home folder. The
    // "fresh" names and `dangling` lead to files that don't exist yet, so creating a new file
    // there is covered as well as overwriting one.
    const std::string h = home.string();
    return {h + "/.zub/config.toml",   h + "/.zub/credentials.toml", h + "/sub/../.zub/.key",
            h + "/link/credentials.toml", h + "/link/fresh.toml",      h + "/dangling",
            h + "/keylink",            ".zub/config.toml",          h + "/.norrix/config.json",
            h + "/.norrix/sso/cache/s.json", h + "/.norrix/fresh.json", h + "/tokens/oidc.jwt"};
}

// The maker CLI's files as sources a call would read.
std::vector<std::string> maker_sources(const std::filesystem::path& home) {
    const std::string h = home.string();
    return {h + "/.norrix/config.json", h + "/.norrix/login/cache/l.json", h + "/tokens/oidc.jwt"};
}

// A copy and a move of each name that is no regular file onto `remote_file`.
void add_not_regular_cases(std::vector<std::pair<std::string, json>>& cases, const std::string& tool,
                           const std::string& remote_file, const std::filesystem::path& home) {
    // Eight sources give 16 cases. The move carries force and the exact confirm so that it gets
    // past that check, and the refusal can only come from what the source is.
    for (const auto& source : not_regular_sources(home)) {
        cases.push_back({tool + "_cp", {{"source", source}, {"destination", remote_file}, {"execute", true}}});
        cases.push_back({tool + "_mv", {{"source", source}, {"destination", remote_file}, {"force", true},
                                        {"confirm", source}, {"execute", true}}});
    }
}

using Cases = std::vector<std::pair<std::string, json>>;

constexpr std::string_view kNotRegularWrite =
    "is not a regular file: a served tool writes regular files only, never standard output, a pipe, a device or a "
    "file of /proc";

// A listing manifest, and the report or manifest of a recursive upload,
// written to each name that is no regular file: a pipe nobody reads would
// hold the call for ever, standard output would mix the rows into the reply.
Cases not_regular_written(const std::string& tool, const std::string& remote_root, const std::string& upload_to,
                          const std::filesystem::path& home) {
    // Five destinations with three calls each, a listing and two uploads, make 15 cases. The
    // uploads need the files under `plain`, which the tests create beforehand.
    const std::string h = home.string();
    Cases cases;
    for (const std::string& dest : {h + "/fifo", std::string("/dev/stdout"), std::string("/proc/self/fd/1"),
                                    h + "/to-fd0", std::string("/dev/null")}) {
        cases.push_back({tool + "_ls", {{"path", remote_root}, {"manifest-path", dest}, {"execute", true}}});
        for (auto option : {"report-path", "manifest-path"})
            cases.push_back({tool + "_cp", {{"source", h + "/plain/"}, {"destination", upload_to}, {"recursive", true},
                                            {option, dest}, {"execute", true}}});
    }
    return cases;
}

// A target of cp or mv spelled with ".." is refused without --confirm
// anyway; the options and the low-level commands take it as it is.
bool dotted(const std::string& p) { return p.find("/../") != std::string::npos; }

// What every family's served calls are refused alike, for each kept
// destination: a download onto it, a listing manifest, and the report or
// manifest of a recursive upload of `plain`.
void add_destination_cases(Cases& cases, const std::string& tool, const std::string& remote_file,
                           const std::string& remote_root, const std::string& upload_to,
                           const std::filesystem::path& home) {
    const std::string plain = home.string() + "/plain/";
    for (const auto& dest : kept_destinations(home)) {
        // Twelve destinations with four calls each, less the copy onto the one spelled with "..",
        // make 47 cases for every family.
        if (!dotted(dest))
            cases.push_back({tool + "_cp", {{"source", remote_file}, {"destination", dest}, {"execute", true}}});
        cases.push_back({tool + "_ls", {{"path", remote_root}, {"manifest-path", dest}, {"execute", true}}});
        for (auto option : {"report-path", "manifest-path"})
            cases.push_back({tool + "_cp", {{"source", plain}, {"destination", upload_to}, {"recursive", true},
                                            {option, dest}, {"execute", true}}});
    }
}

// Drives one served session through `cases`: every call is refused with
// `want` in what it says, and the program's own files stay as they were.
void expect_refused(StdioServer& srv, const std::vector<std::pair<std::string, json>>& cases,
                    const std::filesystem::path& home, std::string_view want = kKeptFiles) {
    // Taken once before all the calls, and compared after each of them, so that the trace names
    // the very call that changed something.
    const auto before = credential_files(home);
    // The ids start again with every use of this function. That does no harm, as each answer is
    // taken before the next call goes out.
    int id = 10;
    for (const auto& [tool, args] : cases) {
        SCOPED_TRACE(tool + " " + args.dump());
        json r = srv.ask(call(++id, tool, args));
        EXPECT_EQ(r["result"]["isError"], true) << child_err(r).substr(0, 600);
        // Refused as a whole, or, below a folder, as the failed row of its report.
        std::string said = child_err(r);
        // A recursive transfer can fail for one file and still print a normal summary, with the
        // reason only in its report file. That file's text is added to what is searched. accept is
        // asked first, because parse throws on output that is not JSON.
        const json& sc = r["result"]["structuredContent"];
        if (sc.is_object() && sc["stdout"].is_string() && json::accept(sc["stdout"].get<std::string>())) {
            const json out = json::parse(sc["stdout"].get<std::string>());
            if (out["data"].is_object() && out["data"]["report_path"].is_string())
                said += mirel::test::read_file(out["data"]["report_path"].get<std::string>());
        }
        EXPECT_NE(said.find(want), std::string::npos) << r.dump().substr(0, 1500);
        EXPECT_EQ(credential_files(home), before);
    }
    // The exact mode is required, reading and writing for the owner alone. The comparison above
    // only shows that nothing changed, while this shows that the starting mode was already that
    // narrow.
    for (auto name : {"config.toml", "credentials.toml", ".key"})
        EXPECT_EQ(std::filesystem::status(home / ".zub" / name).permissions() & std::filesystem::perms::mask,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;
    // The dangling link and the "fresh" names lead here, so these files would exist if a call had
    // created one. The pipe has to be a pipe still: a write that puts a finished file in its place
    // would have replaced it.
    EXPECT_FALSE(std::filesystem::exists(home / ".zub" / "fresh.toml"));
    EXPECT_FALSE(std::filesystem::exists(home / ".norrix" / "fresh.json"));
    EXPECT_TRUE(std::filesystem::is_fifo(home / "fifo"));
}

TEST(McpE2E, PublicServedCallsNeverReadOrWriteTheProgramsOwnFiles) {
    mirel::test::ZubFake fake{mirel::test::ZubFakeOptions{.access_key_id = mirel::test::kE2EAccessKey,
                                                          .secret_access_key = mirel::test::kE2ESecretKey}};
    mirel::test::TempDir home;
    fake.create_bucket("own-bkt");
    fake.put_object("own-bkt", "obj", "remote bytes");
    // A listing whose names lead into the folder below a plain destination.
    fake.put_object("own-bkt", "evil/.zub/config.toml", "planted");
    // Below the destination h + "/" these keys turn into .zub/config.toml and .zub/.key, although
    // neither the source nor the destination of the call names the folder.
    fake.put_object("own-bkt", "evil/.zub/.key", "planted-key-planted-key-planted!");
    auto opts = mirel::test::zub_cli_options({.endpoint = fake.endpoint(), .home = home.path(), .cwd = home.path()});
    make_own_files(home, {built_program("qo-zub-cli").string()}, opts);
    const std::string h = home.path().string();
    home.write("plain/a.txt", "plain");

    Cases cases;
    add_destination_cases(cases, "qo_zub", "zub://own-bkt/obj", "zub://own-bkt/", "zub://own-bkt/up/", home.path());
    for (const auto& dest : kept_destinations(home.path()))
        cases.push_back({"qo_zub_object_download", {{"bucket", "own-bkt"}, {"key", "obj"}, {"body", dest}, {"execute", true}}});
    // Four ways to reach the program's own files, one of them spelled with "..". With the three
    // files of the other tool that makes seven sources: cp and mv get six of them, the low-level
    // upload all seven.
    std::vector<std::string> sources{h + "/.zub/.key", h + "/keylink", h + "/sub/../.zub/credentials.toml",
                                     h + "/link/config.toml"};
    for (const auto& source : maker_sources(home.path())) sources.push_back(source);
    for (const auto& source : sources) {
        if (!dotted(source)) {
            cases.push_back({"qo_zub_cp", {{"source", source}, {"destination", "zub://own-bkt/leak"}, {"execute", true}}});
            cases.push_back({"qo_zub_mv", {{"source", source}, {"destination", "zub://own-bkt/leak"}, {"force", true},
                                           {"confirm", source}, {"execute", true}}});
        }
        cases.push_back({"qo_zub_object_upload", {{"bucket", "own-bkt"}, {"key", "leak"}, {"body", source}, {"execute", true}}});
    }
    // Whole folders, and names the command derives below a destination.
    cases.push_back({"qo_zub_cp", {{"source", h + "/plain/"}, {"destination", "zub://own-bkt/up/"}, {"recursive", true},
                                   {"checkpoint", true}, {"checkpoint-dir", h + "/link"}, {"execute", true}}});
    // Here the folder itself is the source, and right below it is reached by sync through the
    // link. Each file inside has to be refused, whether it was named or found by walking the
    // folder.
    cases.push_back({"qo_zub_cp", {{"source", h + "/.zub/"}, {"destination", "zub://own-bkt/leak/"}, {"recursive", true},
                                   {"execute", true}}});
    cases.push_back({"qo_zub_sync", {{"source", h + "/link/"}, {"destination", "zub://own-bkt/leak/"}, {"execute", true}}});
    cases.push_back({"qo_zub_cp", {{"source", "zub://own-bkt/evil/"}, {"destination", h + "/"}, {"recursive", true},
                                   {"execute", true}}});
    // The name is derived: the object lands as "obj" inside the linked folder. No such file exists
    // there, so this is refused for the folder and not for a known file name.
    cases.push_back({"qo_zub_cp", {{"source", "zub://own-bkt/obj"}, {"destination", h + "/link/"}, {"execute", true}}});

    StdioServer srv(mirel::test::zub_cli_argv({"serve", "--mcp"}, {}), opts);
    ASSERT_EQ(srv.ask(initialize())["result"]["serverInfo"]["name"], "mirel-cli");
    srv.post(kInitialized);
    expect_refused(srv, cases, home.path());
    // Nothing of the folder reached the store.
    EXPECT_EQ(fake.keys("own-bkt"), (std::vector<std::string>{"evil/.zub/.key", "evil/.zub/config.toml", "obj"}));

    // Standard input: only planned, never run.
    const std::vector<std::pair<std::string, json>> stdin_cases = {
        {"qo_zub_put", {{"path", "zub://own-bkt/put-me"}, {"execute", true}}},
        {"qo_zub_object_upload", {{"bucket", "own-bkt"}, {"key", "put-me"}, {"body", "-"}, {"execute", true}}}};
    // Both calls carry execute and would take their content from standard input, once by the
    // nature of `put` and once through "-". In a served call that input is the client's message
    // stream.
    expect_refused(srv, stdin_cases, home.path(), kNoStdin);
    // Nor by any other name, nor anything else that is no regular file.
    Cases not_regular;
    add_not_regular_cases(not_regular, "qo_zub", "zub://own-bkt/obj", home.path());
    expect_refused(srv, not_regular_written("qo_zub", "zub://own-bkt/", "zub://own-bkt/up/", home.path()), home.path(),
                   kNotRegularWrite);
    for (const auto& source : not_regular_sources(home.path())) {
        for (const auto& body : {"@" + source, "file://" + source})
            not_regular.push_back({"qo_zub_object_upload", {{"bucket", "own-bkt"}, {"key", "obj"}, {"body", body},
                                                            {"execute", true}}});
        not_regular.push_back({"qo_zub_restore", {{"path", "zub://own-bkt"}, {"manifest", source}, {"force", true},
                                                  {"execute", true}}});
    }
    expect_refused(srv, not_regular, home.path(), kNotRegular);
    // The calls aimed at an object that exists, so an upload that went through, even an empty one,
    // would have replaced these bytes.
    EXPECT_EQ(fake.object("own-bkt", "obj"), "remote bytes");
    json planned = srv.ask(call(90, "qo_zub_put", {{"path", "zub://own-bkt/put-me"}}));
    EXPECT_EQ(planned["result"]["structuredContent"]["execution_status"], "planned_not_executed") << planned.dump();
    // A plain call still runs.
    json fine = srv.ask(call(91, "qo_zub_cp", {{"source", "zub://own-bkt/obj"}, {"destination", h + "/sub/got.txt"},
                                               {"execute", true}}));
    // The counterpart to all the refusals: an ordinary folder in the same home stays usable, so
    // the checks don't simply refuse everything.
    EXPECT_EQ(fine["result"]["isError"], false) << child_err(fine);
    EXPECT_EQ(mirel::test::read_file(home / "sub/got.txt"), "remote bytes");
    EXPECT_EQ(srv.close_and_wait(), 0);
    EXPECT_FALSE(fake.object("own-bkt", "put-me"));

    // At a terminal the user keeps full control of the same files.
    auto up = run_process(mirel::test::zub_cli_argv({"cp", h + "/keylink", "zub://own-bkt/mine"}), opts);
    // The link is followed and the key's own bytes are uploaded. Only served calls are restricted;
    // the same command typed by the user goes through.
    EXPECT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(fake.object("own-bkt", "mine"), mirel::test::read_file(home / ".zub/.key"));
    auto down = run_process(mirel::test::zub_cli_argv({"cp", "zub://own-bkt/obj", h + "/link/fresh.toml"}), opts);
    EXPECT_EQ(down.exit_code, 0) << down.err;
    EXPECT_EQ(mirel::test::read_file(home / ".zub/fresh.toml"), "remote bytes");
    // A copy, so the text for standard input applies to this one run.
    auto piped = opts;
    piped.stdin_data = "from a pipe";
    auto put = run_process(mirel::test::zub_cli_argv({"put", "zub://own-bkt/put-me"}), piped);
    EXPECT_EQ(put.exit_code, 0) << put.err;
    EXPECT_EQ(fake.object("own-bkt", "put-me"), "from a pipe");
}

TEST(McpE2E, DriveServedCallsNeverReadOrWriteTheProgramsOwnFiles) {
    mirel::test::FilaroFake fake;
    mirel::test::TempDir home;
    fake.add_instance("i1");
    fake.add_space("i1", "s1");
    fake.put_file("i1", "s1", "r/a.txt", "remote bytes");
    fake.put_file("i1", "s1", "evil/.zub/config.toml", "planted");
    auto opts = mirel::test::filaro_cli_options(fake, home.path());
    // The relative name among the kept destinations leads to the program's folder only from here.
    opts.cwd = home.path();
    // The drive keeps its settings in the same files as the object family.
    make_own_files(home, {built_program("qo-zub-cli").string()}, opts);
    const std::string h = home.path().string();
    home.write("plain/a.txt", "plain");
    // The list of stored files before anything runs. It is compared after the first group of calls
    // and again at the end, so an upload that slipped through under any name would show.
    const auto stored = fake.file_paths("i1", "s1");

    Cases cases;
    add_destination_cases(cases, "qo_filaro", "filaro://i1/s1/r/a.txt", "filaro://i1/s1/", "filaro://i1/s1/up/",
                          home.path());
    std::vector<std::string> sources{h + "/.zub/.key", h + "/keylink", h + "/link/credentials.toml"};
    for (const auto& source : maker_sources(home.path())) sources.push_back(source);
    for (const auto& source : sources) {
        // None of these sources is spelled with "..", so every one can go to both cp and mv
        // without being refused for its spelling.
        cases.push_back({"qo_filaro_cp", {{"source", source}, {"destination", "filaro://i1/s1/leak"}, {"execute", true}}});
        cases.push_back({"qo_filaro_mv", {{"source", source}, {"destination", "filaro://i1/s1/leak"}, {"force", true},
                                          {"confirm", source}, {"execute", true}}});
    }
    cases.push_back({"qo_filaro_cp", {{"source", h + "/plain/"}, {"destination", "filaro://i1/s1/up/"}, {"recursive", true},
                                      {"checkpoint", true}, {"checkpoint-dir", h + "/link"}, {"execute", true}}});
    cases.push_back({"qo_filaro_cp", {{"source", h + "/.zub/"}, {"destination", "filaro://i1/s1/leak/"},
                                      {"recursive", true}, {"execute", true}}});
    cases.push_back({"qo_filaro_sync", {{"source", h + "/link/"}, {"destination", "filaro://i1/s1/leak/"}, {"execute", true}}});
    cases.push_back({"qo_filaro_cp", {{"source", "filaro://i1/s1/evil/"}, {"destination", h + "/"}, {"recursive", true},
                                      {"execute", true}}});

    StdioServer srv({built_program("qo-filaro-cli").string(), "serve", "--mcp"}, opts);
    ASSERT_EQ(srv.ask(initialize())["result"]["serverInfo"]["name"], "filaro-mirel-cli");
    srv.post(kInitialized);
    expect_refused(srv, cases, home.path());
    EXPECT_EQ(fake.file_paths("i1", "s1"), stored);
    expect_refused(srv, {{"qo_filaro_put", {{"path", "filaro://i1/s1/put-me"}, {"execute", true}}}}, home.path(),
                   kNoStdin);
    Cases not_regular;
    add_not_regular_cases(not_regular, "qo_filaro", "filaro://i1/s1/r/a.txt", home.path());
    expect_refused(srv, not_regular_written("qo_filaro", "filaro://i1/s1/", "filaro://i1/s1/up/", home.path()),
                   home.path(), kNotRegularWrite);
    expect_refused(srv, not_regular, home.path(), kNotRegular);
    EXPECT_EQ(fake.file("i1", "s1", "r/a.txt"), "remote bytes");
    json fine = srv.ask(call(91, "qo_filaro_cp", {{"source", "filaro://i1/s1/r/a.txt"}, {"destination", h + "/sub/got.txt"},
                                                  {"execute", true}}));
    EXPECT_EQ(fine["result"]["isError"], false) << child_err(fine);
    EXPECT_EQ(mirel::test::read_file(home / "sub/got.txt"), "remote bytes");
    EXPECT_EQ(srv.close_and_wait(), 0);
    // Repeated once the server has exited, so that nothing it might still have finished while
    // closing is overlooked.
    EXPECT_EQ(fake.file_paths("i1", "s1"), stored);

    // At a terminal: the user's own choice.
    auto up = run_process({built_program("qo-filaro-cli").string(), "cp", h + "/keylink", "filaro://i1/s1/mine"}, opts);
    EXPECT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(fake.file("i1", "s1", "mine"), mirel::test::read_file(home / ".zub/.key"));
    auto piped = opts;
    piped.stdin_data = "from a pipe";
    auto put = run_process({built_program("qo-filaro-cli").string(), "put", "filaro://i1/s1/put-me"}, piped);
    EXPECT_EQ(put.exit_code, 0) << put.err;
    EXPECT_EQ(fake.file("i1", "s1", "put-me"), "from a pipe");
}

TEST(McpE2E, InternalServedCallsNeverReadOrWriteTheProgramsOwnFiles) {
    mirel::test::ZubFake fake{mirel::test::ZubFakeOptions{.access_key_id = mirel::test::kE2EAccessKey,
                                                          .secret_access_key = mirel::test::kE2ESecretKey}};
    mirel::test::ConsulFake consul;
    mirel::test::TempDir home;
    // This family is given no endpoint and finds the store by lookups: the first name leads back
    // to the Consul fake, the bucket's information then names a service and "lf", and looking that
    // up gives the port of the store's fake. All three answers have to fit together, or the plain
    // copy further down would not reach the store.
    consul.set_lookup("zub.access.qnr.service.lf",
                      {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" + std::to_string(consul.port()) + "}]"});
    consul.set_ksn_info("own-bkt", {200, R"({"ksn_info":{"ksn":[{"ksn":"morvane.zub.zubapi","idc":"lf"}],"update_time":1}})"});
    consul.set_lookup("morvane.zub.zubapi.service.lf",
                      {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" + std::to_string(fake.port()) + "}]"});
    fake.create_bucket("own-bkt");
    fake.put_object("own-bkt", "obj", "remote bytes");
    auto opts = mirel::test::internal_cli_options({"", home.path(), home.path()}, consul.address());
    // The same service and location as in the bucket's information above.
    opts.env.emplace_back("QUILL_ZUB_KSN", "morvane.zub.zubapi");
    opts.env.emplace_back("QUILL_ZUB_IDC", "lf");
    make_own_files(home, {built_program("zub-cli").string()}, opts);
    const std::string h = home.path().string();
    home.write("plain/a.txt", "plain");

    Cases cases;
    add_destination_cases(cases, "zub", "zub://own-bkt/obj", "zub://own-bkt/", "zub://own-bkt/up/", home.path());
    std::vector<std::string> sources{h + "/.zub/.key", h + "/keylink", h + "/link/credentials.toml"};
    for (const auto& source : maker_sources(home.path())) sources.push_back(source);
    for (const auto& source : sources)
        cases.push_back({"zub_cp", {{"source", source}, {"destination", "zub://own-bkt/leak"}, {"execute", true}}});
    cases.push_back({"zub_cp", {{"source", h + "/.zub/"}, {"destination", "zub://own-bkt/leak/"}, {"recursive", true},
                                {"execute", true}}});

    StdioServer srv({built_program("zub-cli").string(), "serve", "--mcp"}, opts);
    ASSERT_EQ(srv.ask(initialize())["result"]["serverInfo"]["name"], "zub-cli");
    srv.post(kInitialized);
    expect_refused(srv, cases, home.path());
    // No "leak" and no "up/" object: the recursive uploads whose report was refused did not send
    // their files either.
    EXPECT_EQ(fake.keys("own-bkt"), std::vector<std::string>{"obj"});
    expect_refused(srv, {{"zub_put", {{"path", "zub://own-bkt/put-me"}, {"execute", true}}}}, home.path(), kNoStdin);
    Cases not_regular;
    add_not_regular_cases(not_regular, "zub", "zub://own-bkt/obj", home.path());
    expect_refused(srv, not_regular_written("zub", "zub://own-bkt/", "zub://own-bkt/up/", home.path()), home.path(),
                   kNotRegularWrite);
    expect_refused(srv, not_regular, home.path(), kNotRegular);
    EXPECT_EQ(fake.object("own-bkt", "obj"), "remote bytes");
    json fine = srv.ask(call(91, "zub_cp", {{"source", "zub://own-bkt/obj"}, {"destination", h + "/sub/got.txt"},
                                            {"execute", true}}));
    EXPECT_EQ(fine["result"]["isError"], false) << child_err(fine);
    EXPECT_EQ(mirel::test::read_file(home / "sub/got.txt"), "remote bytes");
    EXPECT_EQ(srv.close_and_wait(), 0);
    EXPECT_EQ(fake.keys("own-bkt"), std::vector<std::string>{"obj"});

    auto up = run_process({built_program("zub-cli").string(), "cp", h + "/keylink", "zub://own-bkt/mine"}, opts);
    EXPECT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(fake.object("own-bkt", "mine"), mirel::test::read_file(home / ".zub/.key"));
    auto piped = opts;
    piped.stdin_data = "from a pipe";
    auto put = run_process({built_program("zub-cli").string(), "put", "zub://own-bkt/put-me"}, piped);
    EXPECT_EQ(put.exit_code, 0) << put.err;
    EXPECT_EQ(fake.object("own-bkt", "put-me"), "from a pipe");
}

// Files moved by --config-path, --credentials-path or the variables that
// stand for them are kept where they are, with the key beside the
// credentials; the rest of their folders stays the calls' to use.
TEST(McpE2E, ServedCallsKeepOffMovedSettingsFiles) {
    mirel::test::ZubFake fake{mirel::test::ZubFakeOptions{.access_key_id = mirel::test::kE2EAccessKey,
                                                          .secret_access_key = mirel::test::kE2ESecretKey}};
    mirel::test::TempDir home;
    fake.create_bucket("own-bkt");
    fake.put_object("own-bkt", "obj", "remote bytes");
    const std::string h = home.path().string();
    // Each way of moving the files gets folders of its own, so the second pass does not find what
    // the first one left.
    for (bool by_variable : {true, false}) {
        SCOPED_TRACE(by_variable ? "variables" : "flags");
        const std::string conf = h + (by_variable ? "/conf-v" : "/conf-f"), vault = h + (by_variable ? "/vault-v" : "/vault-f");
        auto opts = mirel::test::zub_cli_options({.endpoint = fake.endpoint(), .home = home.path(), .cwd = home.path()});
        // Stays empty when the variables are used. The flags go in front of the subcommand, both
        // for `config set` and for `serve`, so the server protects the very files that were
        // written.
        std::vector<std::string> flags;
        if (by_variable) {
            opts.env.emplace_back("ZUB_CONFIG_PATH", conf + "/my.toml");
            opts.env.emplace_back("ZUB_CREDENTIALS_PATH", vault + "/creds.toml");
        } else {
            flags = {"--config-path", conf + "/my.toml", "--credentials-path", vault + "/creds.toml"};
        }
        std::filesystem::create_directories(conf);
        std::filesystem::create_directories(vault);
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"region", "cn-north"}, {"secret_access_key", mirel::test::kE2ESecretKey}}) {
            std::vector<std::string> argv{built_program("qo-zub-cli").string()};
            argv.insert(argv.end(), flags.begin(), flags.end());
            argv.insert(argv.end(), {"config", "set", key, value});
            auto r = run_process(argv, opts);
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        for (const auto& f : {conf + "/my.toml", vault + "/creds.toml", vault + "/.key"})
            ASSERT_TRUE(std::filesystem::exists(f)) << f;
        // A snapshot of both folders, so that a new file beside the moved ones is noticed and not
        // only a change to them.
        const auto kept = [&] {
            auto m = files_and_modes(conf);
            m.merge(files_and_modes(vault));
            return m;
        };
        const auto before = kept();

        std::vector<std::string> argv{built_program("qo-zub-cli").string()};
        argv.insert(argv.end(), flags.begin(), flags.end());
        argv.insert(argv.end(), {"serve", "--mcp"});
        StdioServer srv(argv, opts);
        ASSERT_EQ(srv.ask(initialize())["result"]["serverInfo"]["name"], "mirel-cli");
        srv.post(kInitialized);
        int id = 1;
        // Besides the three real files this covers a key beside the configuration, temporary and
        // backup names formed from the files' own names, and the default place, which stays kept
        // although the settings now lie elsewhere.
        for (const auto& dest : {conf + "/my.toml", vault + "/creds.toml", vault + "/.key", conf + "/.key",
                                 conf + "/my.tmp-01ABC", vault + "/creds.backup-01ABC", h + "/.zub/config.toml"}) {
            SCOPED_TRACE(dest);
            json r = srv.ask(call(++id, "qo_zub_cp", {{"source", "zub://own-bkt/obj"}, {"destination", dest}, {"execute", true}}));
            EXPECT_EQ(r["result"]["isError"], true);
            EXPECT_NE(child_err(r).find(kKeptFiles), std::string::npos) << child_err(r).substr(0, 600);
        }
        // Compared before the plain copy below, which adds a file to one of the two folders on
        // purpose.
        EXPECT_EQ(kept(), before);
        // Their folders are otherwise the calls' to use.
        json fine = srv.ask(call(50, "qo_zub_cp", {{"source", "zub://own-bkt/obj"}, {"destination", conf + "/got.txt"},
                                                   {"execute", true}}));
        EXPECT_EQ(fine["result"]["isError"], false) << child_err(fine);
        EXPECT_EQ(mirel::test::read_file(conf + "/got.txt"), "remote bytes");
        EXPECT_EQ(srv.close_and_wait(), 0);
    }
}

// In auth mode unified the program signs with keys from the maker CLI's
// files, default or moved, and no served call reads or writes any of them:
// the configuration, its token caches, a profile's OIDC token file, nor the
// environment the keys may come from.
TEST(McpE2E, UnifiedServedCallsKeepOffTheMakerToolsFiles) {
    mirel::test::ZubFake fake{mirel::test::ZubFakeOptions{.access_key_id = mirel::test::kE2EAccessKey,
                                                          .secret_access_key = mirel::test::kE2ESecretKey}};
    fake.create_bucket("own-bkt");
    fake.put_object("own-bkt", "obj", "remote bytes");
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "default");
        mirel::test::TempDir home;
        const std::string h = home.path().string();
        // No `config set` is run in this test, so the keys for signing can come only from the
        // maker tool's files made here.
        make_maker_files(home);
        auto opts = mirel::test::zub_cli_options({.endpoint = fake.endpoint(), .home = home.path(), .cwd = home.path()});
        // Appended after the shared options, because these names could supply keys or another
        // location of the files. With them unset the default places are used, until the moved pass
        // sets two of them again.
        for (auto name : {"ZUB_ACCESS_KEY", "ZUB_SECRET_KEY", "NORRIX_CLI_CONFIG_FILE", "NORRIX_LOGIN_CACHE_DIRECTORY",
                          "NORRIX_PROFILE", "NORXSTACK_PROFILE"})
            opts.env.emplace_back(name, std::nullopt);
        opts.env.emplace_back("ZUB_AUTH_MODE", "unified");
        std::string config = h + "/.norrix/config.json", login = h + "/.norrix/login/cache/l.json",
                    sso = h + "/.norrix/sso/cache/s.json";
        if (moved) {
            // The SSO cache moves along with the configuration, to maker/sso/cache beside it,
            // while the login cache goes to a folder named by its own variable. Removing .norrix
            // leaves nothing at the default place that could be read by mistake.
            std::filesystem::create_directories(home / "maker/sso/cache");
            std::filesystem::create_directories(home / "logins");
            std::filesystem::rename(home / ".norrix/config.json", home / "maker/cli.json");
            std::filesystem::rename(home / ".norrix/sso/cache/s.json", home / "maker/sso/cache/s.json");
            std::filesystem::rename(home / ".norrix/login/cache/l.json", home / "logins/l.json");
            std::filesystem::remove_all(home / ".norrix");
            config = h + "/maker/cli.json", login = h + "/logins/l.json", sso = h + "/maker/sso/cache/s.json";
            opts.env.emplace_back("NORRIX_CLI_CONFIG_FILE", config);
            opts.env.emplace_back("NORRIX_LOGIN_CACHE_DIRECTORY", h + "/logins");
        }
        // The token file stays where it is in both passes; the configuration names it by its full
        // path, so moving the configuration does not affect it.
        const std::vector<std::string> files{config, sso, login, h + "/tokens/oidc.jwt"};
        const auto bytes = [&] {
            std::vector<std::string> v;
            for (const auto& f : files) v.push_back(mirel::test::read_file(f));
            return v;
        };
        const auto before = bytes();
        StdioServer srv(mirel::test::zub_cli_argv({"serve", "--mcp"}, {}), opts);
        ASSERT_EQ(srv.ask(initialize())["result"]["serverInfo"]["name"], "mirel-cli");
        srv.post(kInitialized);
        int id = 1;
        auto refused = [&](const json& args, std::string_view want) {
            SCOPED_TRACE(args.dump());
            json r = srv.ask(call(++id, "qo_zub_cp", args));
            EXPECT_EQ(r["result"]["isError"], true);
            EXPECT_NE(child_err(r).find(want), std::string::npos) << child_err(r).substr(0, 600);
        };
        // Each of the four files is tried in both directions, as the source of an upload and as
        // the target of a download, which makes eight calls in each pass.
        for (const auto& f : files) {
            refused({{"source", f}, {"destination", "zub://own-bkt/leak"}, {"execute", true}}, kKeptFiles);
            refused({{"source", "zub://own-bkt/obj"}, {"destination", f}, {"execute", true}}, kKeptFiles);
        }
        // The maker tool's own folder is kept whole.
        if (!moved) refused({{"source", "zub://own-bkt/obj"}, {"destination", h + "/.norrix/fresh.json"}, {"execute", true}}, kKeptFiles);
        for (const auto& source : {"/proc/self/environ", "/proc/self/fd/0"})
            refused({{"source", source}, {"destination", "zub://own-bkt/leak"}, {"execute", true}}, kNotRegular);
        // The bytes cover the downloads and the absent "leak" object covers the uploads. Both are
        // checked before the plain copy, which shows that the keys can still be used by the
        // program itself.
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(fake.object("own-bkt", "leak"));
        // The program itself still signs with the keys those files hold, and
        // a moved file's folder is otherwise the calls' to use.
        const std::string got = moved ? h + "/maker/got.txt" : h + "/got.txt";
        json fine = srv.ask(call(50, "qo_zub_cp", {{"source", "zub://own-bkt/obj"}, {"destination", got},
                                                   {"execute", true}}));
        EXPECT_EQ(fine["result"]["isError"], false) << child_err(fine);
        EXPECT_EQ(mirel::test::read_file(got), "remote bytes");
        EXPECT_EQ(srv.close_and_wait(), 0);
    }
}

}  // namespace
