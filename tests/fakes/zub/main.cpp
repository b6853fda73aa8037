// zub-fake: the loopback object-storage fake as a program, for end-to-end
// tests, the demo and benchmarks. Options: --port N, --access-key K,
// --secret-key S, --region R, --bucket B (repeatable), --storage-dir D (where
// object bytes are kept), --no-payload-hash (signatures checked, bodies not
// hashed against them) and --no-verify (serves
// unsigned clients such as curl), --fill-keys N (puts N empty objects named
// d<folder>/k<n>, 1000 to a folder, into the first --bucket). Prints "ENDPOINT=http://127.0.0.1:<port>"
// and serves until stdin closes.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/zub/zub_fake.hpp"

int main(int argc, char** argv) {
    mirel::test::ZubFakeOptions opt;
    std::vector<std::string> buckets;
    std::size_t fill_keys = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-verify") {
            opt.verify_signatures = false;
            continue;
        }
        if (a == "--no-payload-hash") {
            opt.verify_payload = false;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "missing value for " << a << "\n";
            return 2;
        }
        std::string v = argv[++i];
        if (a == "--port") opt.port = std::atoi(v.c_str());
        else if (a == "--access-key") opt.access_key_id = v;
        else if (a == "--secret-key") opt.secret_access_key = v;
        else if (a == "--region") opt.region = v;
        else if (a == "--bucket") buckets.push_back(v);
        else if (a == "--storage-dir") opt.storage_dir = v;
        else if (a == "--fill-keys") fill_keys = std::strtoull(v.c_str(), nullptr, 10);
        else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }
    mirel::test::ZubFake fake(opt);
    for (const auto& b : buckets) fake.create_bucket(b);
    if (fill_keys > 0 && !buckets.empty()) {
        char key[64];
        for (std::size_t i = 0; i < fill_keys; ++i) {
            std::snprintf(key, sizeof key, "d%04zu/k%08zu", i / 1000, i);
            fake.put_object(buckets.front(), key, "");
        }
    }
    std::cout << "ENDPOINT=" << fake.endpoint() << std::endl;
    std::thread watcher([&fake] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        fake.stop();
    });
    watcher.detach();
    fake.wait();
    return 0;
}
