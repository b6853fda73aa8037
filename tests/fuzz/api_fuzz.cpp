// Random-input run of the raw api contract reader and checks and of the
// control-plane operation builder under ASan/UBSan. Not part of CI: build it
// against a sanitizer build of the libraries, for example
//   cmake -S . -B /tmp/asan -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined"
//   cmake --build /tmp/asan --target mirel_zub_handler
//   g++ -std=c++23 -fsanitize=address,undefined -Isrc tests/fuzz/api_fuzz.cpp -Wl,--start-group \
//       /tmp/asan/libmirel_*.a -Wl,--end-group -lcurl -lssl -lcrypto -ltomlplusplus -lisal -lfmt -lyaml-cpp
// Arguments: seed, iterations.
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "zub/handler/meta/api.hpp"
#include "zub/handler/advanced/operation.hpp"
using namespace mirel::zub::handler;
int main(int argc, char** argv) {
    std::vector<std::string> seeds = {
        R"({"method":"PUT","endpoint_kind":"control-plane","bucket":"b","key":"k","path":"/x","query":{"a":1,"b":[1]},"headers":{"X":"y","Host":"h"},"body":{"password":[{"secret":1}]}})",
        R"({"endpoint_rule":null,"path":"","headers":{" ":null}})", R"([1,2,{"a":"\u0000"}])", R"({"method":"g\u00e9t"})",
        R"({"query":{"":true},"headers":{"a:b\r\n":1.5e308}})"};
    std::mt19937 rng(argc > 1 ? std::stoul(argv[1]) : 1);
    const char alphabet[] = "{}[]\":,\\u0123456789abcdefnrtl \r\n\x01\xff\xc3\xa9-_/?.";
    long iters = argc > 2 ? std::stol(argv[2]) : 200000;
    for (long i = 0; i < iters; ++i) {
        std::string s = seeds[rng() % seeds.size()];
        int edits = 1 + rng() % 8;
        for (int e = 0; e < edits && !s.empty(); ++e) {
            std::size_t pos = rng() % s.size();
            switch (rng() % 4) {
                case 0: s[pos] = alphabet[rng() % (sizeof(alphabet) - 1)]; break;
                case 1: s.insert(pos, 1, alphabet[rng() % (sizeof(alphabet) - 1)]); break;
                case 2: s.erase(pos, 1 + rng() % 4); break;
                case 3: s.insert(pos, s.substr(rng() % s.size(), rng() % 16)); break;
            }
        }
        if (rng() % 50 == 0) s = std::string(rng() % 5000, '[');
        auto r = meta::parse_request_json(s);
        if (r) {
            (void)meta::check_raw_force(*r, rng() % 2);
            (void)meta::validate_raw_request(*r);
            mirel::zub::cli::ApiArgs a{"g", "a", s, false, true};
            (void)meta::describe_api_command(a);
        }
        mirel::zub::cli::GenericArgs g;
        g.name = s.substr(0, rng() % 40);
        g.config = s;
        g.query = {s.substr(0, 20)};
        g.header = {s.substr(0, 30)};
        mirel::zub::handler::advanced::AdvancedSpec sp{"qo-zub ap create", "CreateAccessPoint",
            mirel::zub::handler::advanced::EndpointKind::ControlPlane, "PUT", "/accesspoint/{name}", {}, true};
        (void)mirel::zub::handler::advanced::build_operation(sp, g, std::nullopt);
    }
    std::puts("fuzz done");
}
