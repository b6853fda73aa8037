// The drive login and the token refresh across real processes: Ctrl-C while
// the built executable polls, two processes that need a refresh while the
// OAuth server holds its reply (one refresh request), and a lock holder
// killed with SIGKILL that never blocks the next run.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/domain/refresh_lock.hpp"
#include "filaro/domain/token_manager.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The refresh tests run this same executable again as a child and pass it its orders through these
// two variables. The first holds the role: "hold" takes the lock and sleeps, any other value
// fetches a token. When it is unset, as in an ordinary run, the helper test skips itself.
constexpr const char* kChildVar = "MIREL_E2E_OAUTH_CHILD";
constexpr const char* kCredVar = "MIREL_E2E_OAUTH_CREDENTIALS";

// A process started with pipes on its standard output and error.
struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::string out_text, err_text;

    // The `env` entries are changes to the inherited environment: a value sets the variable,
    // nullopt removes it. `argv` must not be empty, and its first entry must be a path, because
    // execv does not search PATH.
    static Child start(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::optional<std::string>>>& env) {
        int o[2], e[2];
        // O_CLOEXEC drops the original pipe ends at exec, while the dup2 copies on 1 and 2
        // survive. Stray write ends would keep the reader from seeing end of file.
        if (::pipe2(o, O_CLOEXEC) != 0 || ::pipe2(e, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        Child c;
        c.pid = ::fork();
        if (c.pid == 0) {
            ::dup2(o[1], 1);
            ::dup2(e[1], 2);
            int devnull = ::open("/dev/null", O_RDONLY);
            ::dup2(devnull, 0);
            for (const auto& [k, v] : env) {
                if (v)
                    ::setenv(k.c_str(), v->c_str(), 1);
                else
                    ::unsetenv(k.c_str());
            }
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            // execv needs the null terminator and returns only on failure. The child then leaves
            // through _exit, so it never goes on running the parent's tests, and the parent sees
            // 127.
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(o[1]);
        ::close(e[1]);
        c.out = o[0];
        c.err = e[0];
        return c;
    }
    // Reads until `text` appears on the stream (or it closes, or 30 s pass).
    bool wait_for(bool on_err, const std::string& text) {
        int fd = on_err ? err : out;
        std::string& acc = on_err ? err_text : out_text;
        auto until = std::chrono::steady_clock::now() + 30s;
        // The search covers everything read so far, so a text split over two reads is still found,
        // and one that arrived earlier returns at once.
        while (acc.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd p{fd, POLLIN, 0};
            // The 200 ms limit brings a silent child back to the deadline check above.
            if (::poll(&p, 1, 200) <= 0) continue;
            char buf[4096];
            auto n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return acc.find(text) != std::string::npos;
            acc.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Adds to what wait_for already collected, blocks until the child's ends are closed, then
    // closes both descriptors. A Child can therefore be drained, and so waited for, only once.
    void drain() {
        char buf[4096];
        for (int* fd : {&out, &err}) {
            std::string& acc = fd == &out ? out_text : err_text;
            ssize_t n;
            while ((n = ::read(*fd, buf, sizeof buf)) > 0) acc.append(buf, static_cast<std::size_t>(n));
            ::close(*fd);
        }
    }
    // Reads the output before reaping, since a child blocked on a full pipe would never exit. The
    // text members are complete only after this returns.
    int wait() {
        drain();
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Death by a signal is mapped as shells do it: SIGKILL (9) gives 137, while a normal exit
        // with 2 stays 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// The helper side: runs inside a child copy of this test program.
TEST(FilaroOAuthChild, Helper) {
    const char* role = std::getenv(kChildVar);
    if (!role) GTEST_SKIP() << "runs only as a child of the refresh tests";
    fs::path creds = std::getenv(kCredVar);
    if (std::string(role) == "hold") {
        auto lock = acquire_oauth_refresh_lock(creds, "default");
        ASSERT_TRUE(lock);
        std::printf("locked\n");
        // Standard output is a pipe here and so fully buffered; without the flush the parent would
        // not see the line while this process sleeps.
        std::fflush(stdout);
        std::this_thread::sleep_for(120s);  // until killed
        return;
    }
    auto m = TokenManager::create({}, creds, "default", Environment::from_process());
    ASSERT_TRUE(m);
    auto token = (*m)->access_token("inst-1");
    ASSERT_TRUE(token) << token.error().message();
    // A hash is enough for the parent to compare the results of two processes without printing the
    // token.
    std::printf("token-sha=%zu\n", std::hash<std::string>{}(*token));
}

class FilaroOAuthProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        fake.add_instance("inst-1");
        cred_path = dir / "zub/credentials.toml";
    }
    // Stored tokens whose Access Token has expired.
    void store_expired() {
        auto t = fake.issue_tokens("inst-1");
        StoredOAuthCredentials r;
        r.access_token = t.access_token;
        r.refresh_token = t.refresh_token;
        // A date long past forces access_token to refresh, using the refresh token the fake has
        // just issued.
        r.expires_at = "2000-01-01T00:00:00Z";
        r.token_type = "Bearer";
        r.scope = {"all"};
        r.instance_id = "inst-1";
        r.auth_endpoint = fake.auth_endpoint() + "/";
        auto f = CredentialsFile::load(cred_path);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->set_oauth("default", r));
        ASSERT_TRUE(f->save(cred_path));
    }
    Child helper(const std::string& role) {
        // The link is resolved after the fork and leads to this test program; the filter picks the
        // helper alone.
        return Child::start({"/proc/self/exe", "--gtest_filter=FilaroOAuthChild.Helper"},
                            {{kChildVar, role}, {kCredVar, cred_path.string()}, {"HOME", dir.path().string()},
                             {"FILARO_ACCESS_TOKEN", std::nullopt}, {"FILARO_OAUTH_CLIENT_ID", std::nullopt},
                             // The child runs the one case it is named for, whatever shard the parent ran.
                             {"GTEST_TOTAL_SHARDS", std::nullopt}, {"GTEST_SHARD_INDEX", std::nullopt}});
    }

    test::FilaroFake fake;
    test::TempDir dir;
    fs::path cred_path;
};

TEST_F(FilaroOAuthProcesses, TwoProcessesMakeOneRefreshRequest) {
    store_expired();
    // The hold must be in place before the first child starts, or its refresh could finish before
    // the second one competes for the lock.
    fake.hold_refresh();
    Child first = helper("refresh");
    ASSERT_TRUE(fake.wait_refresh_calls(1, 30s));
    Child second = helper("refresh");
    // The second waits for the file lock instead of refreshing itself.
    EXPECT_FALSE(fake.wait_refresh_calls(2, 500ms));
    fake.release_refresh();
    EXPECT_EQ(first.wait(), 0) << first.out_text << first.err_text;
    EXPECT_EQ(second.wait(), 0) << second.out_text << second.err_text;
    EXPECT_EQ(fake.refresh_calls(), 1u);
    // The test framework prints its own lines around the token line, so only that line is cut out.
    // With "token-sha=42" at offset 100 and its newline at 112, the substring is 12 characters
    // long.
    auto a = first.out_text.find("token-sha="), b = second.out_text.find("token-sha=");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_EQ(first.out_text.substr(a, first.out_text.find('\n', a) - a),
              second.out_text.substr(b, second.out_text.find('\n', b) - b));
}

TEST_F(FilaroOAuthProcesses, HolderKilledWithSigkillNeverBlocks) {
    store_expired();
    Child holder = helper("hold");
    // Killing only after this line arrives guarantees that the holder really had the lock.
    ASSERT_TRUE(holder.wait_for(false, "locked\n")) << holder.err_text;
    ::kill(holder.pid, SIGKILL);
    EXPECT_EQ(holder.wait(), 128 + SIGKILL);
    // The lock file stays behind; the next run takes the lock at once.
    EXPECT_TRUE(fs::exists(*oauth_refresh_lock_path(cred_path, "default")));
    Child next = helper("refresh");
    EXPECT_EQ(next.wait(), 0) << next.out_text << next.err_text;
    // The holder never asks for a token, so the single request comes from the second process.
    EXPECT_EQ(fake.refresh_calls(), 1u);
}

TEST_F(FilaroOAuthProcesses, CtrlCWhilePollingCancelsTheLogin) {
    auto login = [&] {
        return Child::start({test::built_program("qo-filaro-cli").string(), "--auth-mode", "oauth", "auth", "login",
                             "--instance", "inst-1", "--auth-endpoint", fake.auth_endpoint()},
                            {{"HOME", dir.path().string()}, {"ZUB_CONFIG_PATH", std::nullopt},
                             {"ZUB_CREDENTIALS_PATH", std::nullopt}, {"ZUB_PROFILE", std::nullopt},
                             {"FILARO_AUTH_MODE", std::nullopt}, {"MIREL_LOG", std::nullopt}});
    };
    Child c = login();
    ASSERT_TRUE(c.wait_for(true, "Waiting for authorization\u2026\n")) << c.err_text;
    ::kill(c.pid, SIGINT);
    // An exit code of 2 shows that the program handled the signal itself; dying from SIGINT would
    // give 130 here.
    EXPECT_EQ(c.wait(), 2);
    EXPECT_NE(c.err_text.find("OAuth login cancelled"), std::string::npos) << c.err_text;
    EXPECT_TRUE(c.out_text.empty());
    EXPECT_FALSE(fs::exists(dir / ".zub/credentials.toml"));

    // Approved in the browser (a GET of the printed URL): logged in and stored.
    Child ok = login();
    ASSERT_TRUE(ok.wait_for(true, "Waiting for authorization\u2026\n")) << ok.err_text;
    fake.approve_pending_devices();
    EXPECT_EQ(ok.wait(), 0) << ok.err_text;
    EXPECT_NE(ok.out_text.find("\"status\": \"logged_in\""), std::string::npos) << ok.out_text;
    EXPECT_TRUE(fs::exists(dir / ".zub/credentials.toml"));
}

}  // namespace
}  // namespace mirel::filaro
