// consul-fake: the discovery fakes as a program. `--port N` listens on N
// (else on a free port); each other argument NAME=HOST:PORT registers one
// instance for a service name. Prints "ADDR=127.0.0.1:<port>" and serves
// until stdin closes.

#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/consul/consul_fake.hpp"

int main(int argc, char** argv) {
    int port = 0;
    std::vector<std::string> entries;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a != "--port") {
            entries.push_back(std::move(a));
            continue;
        }
        // A trailing --port without a value yields an empty string, on which stoi throws.
        // Comparing used with the length also refuses partial numbers: "80x" parses as 80 but uses
        // 2 of its 3 characters.
        const std::string v = i + 1 < argc ? argv[++i] : "";
        std::size_t used = 0;
        try {
            port = std::stoi(v, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != v.size() || port <= 0 || port > 65535) {
            std::cerr << "--port expects a port number from 1 to 65535, got '" << v << "'\n";
            return 2;
        }
    }
    std::map<std::string, std::string> bodies;
    for (const std::string& a : entries) {
        // The name ends at the first '=' and the port starts after the last ':', so a=::1:80 gives
        // host ::1 and port 80.
        auto eq = a.find('='), colon = a.rfind(':');
        if (eq == std::string::npos || colon == std::string::npos || colon < eq) {
            std::cerr << "expected NAME=HOST:PORT, got " << a << "\n";
            return 2;
        }
        // Repeating a name extends its list: a=h:1 a=h:2 registers one array with two instances.
        std::string& body = bodies[a.substr(0, eq)];
        body += std::string(body.empty() ? "" : ",") + "{\"Host\":\"" + a.substr(eq + 1, colon - eq - 1) +
                "\",\"Port\":" + a.substr(colon + 1) + "}";
    }
    std::optional<mirel::test::ConsulFake> fake;
    try {
        fake.emplace(port);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    for (const auto& [name, body] : bodies) fake->set_lookup(name, {200, "[" + body + "]"});
    // endl flushes, so a parent process that reads a pipe sees the address before this program
    // blocks on stdin.
    std::cout << "ADDR=" << fake->address() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
