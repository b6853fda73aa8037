// `qo-filaro completion SHELL`: the script travels inside the envelope.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/completion_script.hpp"
#include "core/agent/envelope.hpp"
#include "filaro/handler/meta/describe.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/meta/utilities.hpp"

namespace mirel::filaro {

namespace {

CompletionFamily filaro_completion_family() {
    return CompletionFamily{"qo-filaro", "qo-filaro-cli", "_filaro_complete", filaro_command_words(), {}, false};
}

}  // namespace

Result<std::string> filaro_completion_script(std::string_view shell) {
    const CompletionFamily f = filaro_completion_family();
    if (shell == "bash") return bash_completion_script(f);
    if (shell == "zsh") return zsh_completion_script(f);
    if (shell == "fish") return fish_completion_script(f);
    if (shell == "powershell" || shell == "pwsh") return powershell_completion_script(f);
    return fail(CliError::validation(
        fmt::format("unsupported completion shell '{}': expected bash, zsh, fish, or powershell", shell)));
}

Result<int> filaro_completion(const GlobalArgs& g, const cli::CompletionArgs& a) {
    constexpr std::string_view kLabel = "qo-filaro completion";
    nlohmann::json data;
    if (g.describe) {
        auto d = describe_filaro_meta_command(kLabel);
        if (!d) return fail(CliError::validation(fmt::format("no metadata registered for {}", kLabel)));
        data = std::move(*d);
    } else {
        auto script = filaro_completion_script(a.shell);
        if (!script) return fail(script.error());
        data = {{"shell", a.shell},
                {"script", std::move(*script)},
                {"command_count", filaro_registry().size()},
                {"status", "generated"},
                {"message", fmt::format("Shell completion for {} generated", a.shell)}};
    }
    if (auto r = emit_filaro_result(g, to_value(Envelope::make_success(std::string(kLabel), std::move(data)))); !r)
        return fail(r.error());
    return 0;
}

}  // namespace mirel::filaro
