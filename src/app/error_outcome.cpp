#include "app/error_outcome.hpp"

#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/agent/checked_write.hpp"
#include "core/agent/error_detail.hpp"
#include "core/agent/output.hpp"
#include "core/agent/request_tracker.hpp"
#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "core/config/runtime.hpp"
#include "core/config/secrets.hpp"
#include "core/support/interrupt.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/handler/shared/auth_mode.hpp"

namespace mirel::app {

namespace {

// The public edition's effective auth mode for the fix hints; anything that
// does not settle on a mode counts as not unified.
std::optional<std::string> effective_auth_mode(const GlobalArgs& g) {
    if (g.qo_zub_auth_mode) {
        auto m = parse_zub_auth_mode(*g.qo_zub_auth_mode, "command line");
        if (!m) return std::nullopt;
        return std::string(auth_mode_name(*m));
    }
    Environment env = Environment::from_process();
    auto path = require_config_file(g, env);
    std::error_code ec;
    if (!path || !std::filesystem::exists(*path, ec)) return std::nullopt;
    auto cfg = ConfigFile::load(*path);
    if (!cfg) return std::nullopt;
    auto choice = resolve_qo_zub_auth_mode(g, *cfg, env);
    if (!choice) return std::nullopt;
    return std::string(auth_mode_name(choice->mode));
}

// The drive's auth mode for its hints: the command line's, else the
// profile's; none when neither settles on one.
std::optional<filaro::FilaroAuthMode> drive_auth_mode(const GlobalArgs& g, const std::optional<std::string>& flag) {
    std::optional<filaro::FilaroAuthMode> command_line;
    if (flag) {
        auto m = filaro::parse_filaro_auth_mode_arg(*flag, "command line");
        if (!m) return std::nullopt;
        command_line = *m;
    }
    auto choice = filaro::resolve_profile_auth_mode(g, command_line, Environment::from_process());
    if (!choice) return std::nullopt;
    return choice->mode;
}

}  // namespace

std::string error_envelope_text(CommandFamily family, const GlobalArgs& g, const std::string& command,
                                const CliError& err, const std::optional<std::string>& auth_mode_flag) {
    RequestIdSnapshot snap = g.request_trace ? g.request_trace->snapshot() : RequestIdSnapshot{};
    auto cls = build_error_detail(err, snap);
    ErrorDetail d = error_detail_from(err, cls);
    if (family == CommandFamily::Public) {
        apply_error_hints(d, public_error_hints(effective_auth_mode(g), err));
        d.docs_url = std::string(kPublicDocsUrl);
    } else if (family == CommandFamily::Internal) {
        d.fix_command = internal_fix_command(err, command);
        d.doctor_hint = "zub doctor";
    } else if (family == CommandFamily::Drive) {
        const auto mode = drive_auth_mode(g, auth_mode_flag);
        apply_error_hints(d, filaro::filaro_error_hints(mode, err, command));
        if (auto category = filaro::oauth_error_category(mode, err)) d.category = *category;
        if (!d.http_status) d.http_status = filaro::drive_reply_status(err);
    }
    Envelope e = build_error_envelope(command, std::move(d), snap, cls.request_id);
    if (family == CommandFamily::Drive) return to_value(e).dump(2) + "\n";
    return to_indented_text(e) + "\n";
}

int print_error_outcome(CommandFamily family, const GlobalArgs& g, const std::string& command, const CliError& err,
                        const std::optional<std::string>& auth_mode_flag) {
    // Whatever failed after the reader closed standard output, it is told nothing.
    if (support::output_closed()) return support::kOutputClosedExitCode;
    auto text = error_envelope_text(family, g, command, err, auth_mode_flag);
    std::fflush(stdout);
    std::fflush(stderr);
    // Through the writer that clears a bar's line (or ends a Ctrl-C echo) first.
    (void)write_output(2, text);
    return err.exit_code();
}

}  // namespace mirel::app
