// consul-fake: the discovery fakes as a program. Each argument NAME=HOST:PORT
// registers one instance for a service name. Prints "ADDR=127.0.0.1:<port>"
// and serves until stdin closes.

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "fakes/consul/consul_fake.hpp"

int main(int argc, char** argv) {
    mirel::test::ConsulFake fake;
    std::map<std::string, std::string> bodies;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto eq = a.find('='), colon = a.rfind(':');
        if (eq == std::string::npos || colon == std::string::npos || colon < eq) {
            std::cerr << "expected NAME=HOST:PORT, got " << a << "\n";
            return 2;
        }
        std::string& body = bodies[a.substr(0, eq)];
        body += std::string(body.empty() ? "" : ",") + "{\"Host\":\"" + a.substr(eq + 1, colon - eq - 1) +
                "\",\"Port\":" + a.substr(colon + 1) + "}";
    }
    for (const auto& [name, body] : bodies) fake.set_lookup(name, {200, "[" + body + "]"});
    std::cout << "ADDR=" << fake.address() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
