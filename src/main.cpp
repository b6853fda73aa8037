// Process entry: hands the arguments to the unified run.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string name = argc > 0 ? argv[0] : "mirel-cli";
    auto slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (argc == 2 && (std::string(argv[1]) == "-V" || std::string(argv[1]) == "--version")) {
        std::printf("%s 1.0.2\n", name.c_str());
        return 0;
    }
    std::fprintf(stderr, "%s: not available in this build\n", name.c_str());
    return 1;
}
