// zub-fake: the loopback object-storage fake as a program, for end-to-end
// tests, the demo and benchmarks. Prints "ENDPOINT=http://127.0.0.1:<port>"
// and serves until stdin closes or a signal arrives.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "fakes/zub/zub_fake.hpp"

int main(int argc, char** argv) {
    mirel::test::ZubFakeOptions opt;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--port") opt.port = std::atoi(v.c_str());
        else if (a == "--access-key") opt.access_key_id = v;
        else if (a == "--secret-key") opt.secret_access_key = v;
        else if (a == "--region") opt.region = v;
        else if (a == "--bucket") continue;
        else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }
    mirel::test::ZubFake fake(opt);
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--bucket") fake.create_bucket(argv[i + 1]);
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
