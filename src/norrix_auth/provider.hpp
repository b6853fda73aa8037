#pragma once
// Credentials for auth mode `unified`, configured the way the maker's own CLI
// configures them (its JSON config file and profile).
//
//     auto provider = std::make_shared<mirel::norrix::CliProvider>(std::nullopt, profile_name);
//     auto creds = provider->retrieve();          // blocking: files, network
//     if (!creds) return fail(mirel::norrix::to_cli_error(creds.error()));
//
// One provider per client, shared; every call is serialised by one lock and
// served from its cache while the credentials are fresh.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "norrix_auth/credentials.hpp"
#include "norrix_auth/provider_io.hpp"

namespace mirel::norrix {

// For the child of a served tool call: names the files this package reads
// credentials from to the guard of local paths (core/support/
// protected_paths.hpp), so that no call reads or writes them: the maker
// CLI's own folder, its configuration file wherever it lies, the SSO and
// console-login token caches beside it and the OIDC token file of every
// profile. Nothing at a terminal.
void protect_credential_files(const Context& ctx = Context::system());

class CliProvider {
public:
    CliProvider(std::optional<std::filesystem::path> config_path, std::optional<std::string> profile,
                Context ctx = Context::system());
    ~CliProvider();
    CliProvider(const CliProvider&) = delete;
    CliProvider& operator=(const CliProvider&) = delete;

    std::expected<Credentials, CredentialError> retrieve();
    // The same, with a failure turned into the error the client reports.
    Result<Credentials> retrieve_for_client();

    const std::filesystem::path& config_path() const { return config_path_; }

private:
    struct State;
    std::expected<Credentials, CredentialError> retrieve_locked();

    std::filesystem::path config_path_;
    std::optional<std::string> profile_;
    Context ctx_;
    std::mutex mu_;
    bool poisoned_ = false;
    std::unique_ptr<State> state_;
};

}  // namespace mirel::norrix
