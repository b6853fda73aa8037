#pragma once
// The fixture of the end-to-end tests that run qo-zub-cli against the
// loopback fake: the fake, a temporary HOME and a working directory.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/zub/zub_fake.hpp"
#include "support/zub_cli_env.hpp"

namespace mirel::test {

class ZubCliTest : public ::testing::Test {
protected:
    ZubFake fake{ZubFakeOptions{.access_key_id = kE2EAccessKey, .secret_access_key = kE2ESecretKey}};
    TempDir home;
    TempDir work;

    // A run in `work` with the fake's endpoint and keys and no retries.
    ProcessOptions cli_options() const { return zub_cli_options({fake.endpoint(), home.path(), work.path()}); }
    ProcessResult run_cli(std::vector<std::string> args,
                          const std::vector<std::string>& tail = {"--output", "json"}) const {
        return run_process(zub_cli_argv(std::move(args), tail), cli_options());
    }
    static std::string message(const ProcessResult& r) { return error_message(r); }
};

}  // namespace mirel::test
