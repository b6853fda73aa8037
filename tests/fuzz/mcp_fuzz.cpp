// Random-input run of the MCP guard, the session's message handling and the
// stdio framing under ASan/UBSan. Not part of CI: build it against a
// sanitizer build of the libraries, for example
//   cmake -S . -B build-asan -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
//         -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined
//   cmake --build build-asan --target mirel_mcp
//   g++ -std=c++23 -g -O1 -fsanitize=address,undefined -Isrc tests/fuzz/mcp_fuzz.cpp -o mcp_fuzz \
//       build-asan/libmirel_mcp.a build-asan/libmirel_agent.a build-asan/libmirel_cli_engine.a \
//       build-asan/libmirel_support.a -lcpp-httplib -lcrypto -lisal -lyaml-cpp -lfmt -pthread
//   ./mcp_fuzz 300000
#include <random>
#include <thread>
#include <cstdio>
#include <unistd.h>
#include "core/mcp/http_security.hpp"
#include "core/mcp/server.hpp"
#include "core/mcp/transport.hpp"
using namespace mirel::mcp;
using nlohmann::json;
// Echoes the arguments back as the outcome. The flag beside them depends on the length of the
// name: "t" gives false, "tt" gives true, so both values can occur.
struct Ex : McpToolExecutor {
  McpToolResult call(const std::string& n, const json& a, std::stop_token) override {
    return McpToolOutcome{a, n.size() % 2 == 0};
  }
};
int main(int argc, char** argv) {
  long iters = argc > 1 ? atol(argv[1]) : 200000;
  std::mt19937_64 rng(42);
  // Draws from 0 to n - 1. n must not be zero, since it is the divisor.
  auto rnd = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const std::string alpha = "0123456789abc:@[]/.?#%-_ \t\x01\x7f\xff\xc3\xa9LOCALHOSThttp://127.0.0.1:8080Bearer ";
  auto rstr = [&](size_t maxlen) { std::string s; size_t n = rnd(maxlen); for (size_t i=0;i<n;++i) s.push_back(alpha[rnd(alpha.size())]); return s; };
  auto st = security_state_for("tok", 8080);
  const char* names[] = {"host", "Host", "origin", "ORIGIN", "authorization", "x"};
  for (long i = 0; i < iters; ++i) {
    HeaderList h;
    size_t n = rnd(5);
    // Up to four headers per list, so names can repeat, differ only in case or be absent
    // altogether.
    for (size_t k = 0; k < n; ++k) h.push_back({names[rnd(6)], rstr(40)});
    (void)check_mcp_http_request(st, h);
  }
  auto ex = std::make_shared<Ex>();
  McpServer server("s", "1", {{.name = "t", .description = "d"}, {.name = "tt", .description = "d"}}, ex);
  const std::vector<std::string> seeds = {
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
    R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"t","arguments":{"a":[1,2,{"b":null}]}}})",
    R"({"jsonrpc":"2.0","id":"x","method":"tools/list","params":{"cursor":1}})",
    R"({"jsonrpc":"2.0","id":3,"method":"ping"})"};
  const std::string jalpha = "{}[]\",:0123456789.-+eE truefalsnul\\u00\xff\xc0\x80";
  for (long i = 0; i < iters / 20; ++i) {
    size_t sent = 0;
    // The sink holds a reference to sent, which is declared first and so outlives the session.
    McpSession s(server, [&](const std::string& m) { sent += m.size(); });
    // The opening handshake goes in unmutated, so the mutants that follow meet a session that has
    // already been through it.
    s.on_message(seeds[0]); s.on_message(seeds[1]);
    for (int k = 0; k < 8; ++k) {
      std::string m = seeds[rnd(seeds.size())];
      int muts = 1 + rnd(4);
      // An erase can empty the text; stopping there keeps rnd from being called with zero.
      for (int q = 0; q < muts && !m.empty(); ++q) {
        size_t at = rnd(m.size());
        switch (rnd(3)) {
          case 0: m[at] = jalpha[rnd(jalpha.size())]; break;
          case 1: m.erase(at, 1 + rnd(3)); break;
          default: m.insert(at, std::string(1 + rnd(3), jalpha[rnd(jalpha.size())])); break;
        }
      }
      // About one message in fifty becomes 200000 open brackets, to test very deep nesting.
      if (rnd(50) == 0) m = std::string(200000, '[');
      s.on_message(m);
    }
    s.drain();
  }
  // stdio framing with random chunks
  for (long i = 0; i < 200; ++i) {
    int in[2], out[2]; pipe(in); pipe(out);
    std::string data = seeds[0] + "\n" + seeds[1] + "\r\n" + rstr(3000) + "\n" + seeds[2] + "\n";
    // Half the runs add one long line of either 17825792 bytes (17 MiB) or, shifted right by 8,
    // 69632 bytes.
    if (rnd(2)) data += std::string(17u << 20 >> (rnd(2)*8), 'x') + "\n";
    // Writes from its own thread, as the data can exceed what a pipe holds. Chunks of 1 to 70000
    // bytes cut lines anywhere, and closing in[1] gives the server its end of input. The main
    // thread leaves rng alone until the join.
    std::thread w([&] { size_t off = 0; while (off < data.size()) { ssize_t k = write(in[1], data.data()+off, std::min<size_t>(data.size()-off, 1 + rnd(70000))); if (k <= 0) break; off += k; } close(in[1]); });
    // Keeps emptying the reply pipe so the server cannot block on a full one.
    std::thread r([&] { char b[65536]; while (read(out[0], b, sizeof b) > 0) {} });
    (void)serve_mcp_stdio(server, in[0], out[1]);
    // out[1] must close before r.join, or the reader never sees the end of its input. The read
    // ends close only after both threads are done with the pipes.
    close(out[1]); w.join(); r.join(); close(in[0]); close(out[0]);
  }
  std::puts("fuzz done");
}
