#include "core/mcp/serve_entry.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"
#include "core/mcp/transport.hpp"

namespace mirel::mcp {

Result<int> run_mcp_serve(const McpServeFamily& family, const McpServeOptions& options, const GlobalArgs& g) {
    if (!options.mcp || g.dry_run || g.describe) {
        auto plan = family.plan(options);
        if (!plan) return fail(plan.error());
        if (auto r = output_result(g, Envelope::make_success(family.envelope_command, std::move(*plan))); !r)
            return fail(r.error());
        return 0;
    }
    const bool sse = options.transport == "sse";
    if (!sse && options.transport != "stdio")
        return fail(CliError::validation(
            fmt::format("unsupported serve transport '{}': expected stdio or sse", options.transport)));
    // Settled once, before any tool can run: what a call later finds in the
    // files never redirects it.
    if (!family.pin) return fail(CliError::unknown("serve has no profile settings to pin for its tool calls"));
    GlobalArgs pinned = g;
    pin_settings(pinned, family.pin(g));
    auto server = family.build(pinned);
    if (!server) return fail(server.error());
    // A person who typed the command at a terminal would otherwise see it hang.
    const bool at_terminal = !sse && ::isatty(STDIN_FILENO);
    if (at_terminal)
        write_stderr_text("waiting for an MCP client on standard input (JSON-RPC, one message per line); "
                          "press Ctrl-D to end\n");
    auto served = sse ? serve_mcp_sse(*server, "127.0.0.1", options.port)
                      : serve_mcp_stdio(*server, STDIN_FILENO, STDOUT_FILENO, at_terminal);
    if (!served) return fail(CliError::io(served.error()));
    return 0;
}

}  // namespace mirel::mcp
