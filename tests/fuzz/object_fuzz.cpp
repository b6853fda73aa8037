// Random-input run of the object actions' input parsers (list URIs, JSON or
// key=value input, metadata headers, content types, form tokens and the
// form policy) under ASan/UBSan. Not part of CI: build it against a
// sanitizer build of the libraries, for example
//   cmake -S . -B build-asan -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
//         -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined
//   cmake --build build-asan --target mirel_app
//   g++ -std=c++23 -g -O1 -fsanitize=address,undefined -Isrc tests/fuzz/object_fuzz.cpp -o object_fuzz \
//       -Wl,--start-group build-asan/lib*.a -Wl,--end-group -lcpp-httplib -lcurl -lcrypto -lssl -lisal \
//       -lyaml-cpp -lfmt -ltomlplusplus -pthread
//   ./object_fuzz 300000
#include <random>
#include <string>

#include "zub/handler/object/object.hpp"

using namespace mirel::zub::handler::object;

int main(int argc, char** argv) {
    long iters = argc > 1 ? atol(argv[1]) : 200000;
    std::mt19937_64 rng(7);
    auto rnd = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::string alpha = "zub://ab/c=&{}[]\",:\r\n\t \x01\x7f\xff\xc3\xa9;+-text/json0123456789file://@";
    auto rstr = [&](size_t maxlen) {
        std::string s;
        size_t n = rnd(maxlen);
        for (size_t i = 0; i < n; ++i) s.push_back(alpha[rnd(alpha.size())]);
        return s;
    };
    for (long i = 0; i < iters; ++i) {
        std::string s = rstr(64);
        (void)parse_object_list_uri(s);
        (void)is_textual_content_type(s);
        (void)check_form_token("x", s);
        (void)object_write_headers(s, std::nullopt, s, std::nullopt);
        if (!s.starts_with("file://") && !s.starts_with('@')) (void)parse_json_or_kv(s);
        (void)copy_source_header(s, s);
        FormPolicyInput in;
        in.bucket = in.key = in.credential = s;
        in.length = rng();
        (void)form_policy_json(in);
    }
    return 0;
}
