// Diagnostic logging: standard error only, because standard output carries
// envelopes and MCP stdio traffic.
#include <cstdlib>
#include <string>
#include <string_view>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "app/run.hpp"
#include "core/support/utf8.hpp"

namespace mirel::app {

namespace {

// Lenient directives: "warn", "mirel=debug,info"; pieces that do not parse are skipped.
std::optional<spdlog::level::level_enum> level_from_directives(std::string_view s) {
    std::optional<spdlog::level::level_enum> out;
    while (!s.empty()) {
        auto comma = s.find(',');
        std::string_view d = s.substr(0, comma);
        if (auto eq = d.find('='); eq != std::string_view::npos) d = d.substr(eq + 1);
        std::string l(d);
        for (auto& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (l == "warning") l = "warn";
        auto lvl = spdlog::level::from_str(l);
        if (lvl != spdlog::level::off || l == "off") out = lvl;
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace

void init_logging() {
    try {
        auto logger = spdlog::stderr_color_mt("mirel");
        const char* nc = std::getenv("NO_COLOR");
        if (nc && *nc) {
            if (auto* sink = dynamic_cast<spdlog::sinks::stderr_color_sink_mt*>(logger->sinks().front().get()))
                sink->set_color_mode(spdlog::color_mode::never);
        }
        auto lvl = spdlog::level::err;
        if (const char* f = std::getenv("MIREL_LOG"))
            if (auto l = level_from_directives(f)) lvl = *l;
        logger->set_level(lvl);
        spdlog::set_default_logger(logger);
    } catch (...) {
        // A logger that is already installed stays; start-up goes on.
    }
}

// One record per line: control characters in echoed text are escaped.
void log_debug(const std::string& message) { spdlog::debug("{}", utf8::escape_controls(message)); }

}  // namespace mirel::app
