#pragma once
// Checks that a local file operation failed as an I/O error of the expected
// kind whose text names the path it failed on.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/support/error.hpp"

namespace mirel::test {

template <class T>
void expect_io_error(const Result<T>& r, IoKind kind, const std::filesystem::path& named) {
    ASSERT_FALSE(r.has_value());
    ASSERT_EQ(r.error().variant(), CliError::Variant::Io) << r.error().display();
    ASSERT_NE(r.error().io_error(), nullptr);
    EXPECT_EQ(r.error().io_error()->kind, kind) << r.error().display();
    EXPECT_NE(r.error().message().find(named.string()), std::string::npos) << r.error().display();
}

}  // namespace mirel::test
