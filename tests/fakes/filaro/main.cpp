// filaro-fake: the loopback drive and OAuth fakes as a program, for
// end-to-end tests and the demo. Options: --port N, --auth-port N,
// --access-key K, --secret-key S, --security-token T, --region R,
// --user-id U, --instance ID (repeatable), --space INSTANCE/SPACE
// (repeatable), --fill INSTANCE/SPACE/COUNT (COUNT empty files, 1,000 to a
// folder), --no-verify (serves unsigned clients such as curl) and
// --folder-delete-requires-empty (a non-empty folder delete answers 409).
// Prints "ENDPOINT=http://127.0.0.1:<port>" and
// "AUTH_ENDPOINT=http://127.0.0.1:<auth port>", then serves until stdin
// closes.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/filaro/filaro_fake.hpp"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    mirel::test::FilaroFakeOptions opt;
    std::vector<std::string> instances;
    std::vector<std::pair<std::string, std::string>> spaces;
    std::vector<std::string> fills;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-verify") {
            opt.verify_signatures = false;
            continue;
        }
        if (a == "--folder-delete-requires-empty") {
            opt.folder_delete_requires_empty = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "missing value for " << a << "\n";
            return 2;
        }
        std::string v = argv[++i];
        if (a == "--port") opt.port = std::atoi(v.c_str());
        else if (a == "--auth-port") opt.auth_port = std::atoi(v.c_str());
        else if (a == "--access-key") opt.access_key_id = v;
        else if (a == "--secret-key") opt.secret_access_key = v;
        else if (a == "--security-token") opt.security_token = v;
        else if (a == "--region") opt.region = v;
        else if (a == "--user-id") opt.user_id = v;
        else if (a == "--instance") instances.push_back(v);
        else if (a == "--fill" && std::count(v.begin(), v.end(), '/') == 2) fills.push_back(v);
        else if (a == "--space" && v.find('/') != std::string::npos)
            spaces.emplace_back(v.substr(0, v.find('/')), v.substr(v.find('/') + 1));
        else {
            std::cerr << "unknown option or bad value: " << a << "\n";
            return 2;
        }
    }
    try {
        mirel::test::FilaroFake fake(opt);
        for (const auto& id : instances) fake.add_instance(id);
        for (const auto& [inst, space] : spaces) fake.add_space(inst, space);
        for (const auto& f : fills) {
            const auto a = f.find('/'), b = f.rfind('/');
            fake.fill_files(f.substr(0, a), f.substr(a + 1, b - a - 1), std::strtoull(f.c_str() + b + 1, nullptr, 10));
        }
        std::cout << "ENDPOINT=" << fake.endpoint() << "\nAUTH_ENDPOINT=" << fake.auth_endpoint() << std::endl;
        std::thread watcher([&fake] {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
            fake.stop();
        });
        watcher.detach();
        fake.wait();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
