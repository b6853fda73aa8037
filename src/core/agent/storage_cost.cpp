#include "core/agent/storage_cost.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <expected>

#include <fmt/format.h>

namespace mirel {

namespace {

// A decimal price as the number reader takes it: sign, digits with an
// optional fraction, optional exponent; nothing around it. Gives the reader's
// error text when the text is not such a number.
std::expected<double, std::string> price_number(const std::string& t) {
    if (t.empty()) return std::unexpected("cannot parse float from empty string");
    std::size_t i = 0, digits = 0;
    if (t[i] == '+' || t[i] == '-') ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    }
    if (digits > 0 && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1, exp = 0;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j, ++exp;
        if (exp > 0) i = j;
    }
    if (digits == 0 || i != t.size()) return std::unexpected("invalid float literal");
    double v = std::strtod(t.c_str(), nullptr);
    // A price too large to hold is no price at all.
    if (!std::isfinite(v)) return std::unexpected("invalid float literal");
    return v;
}

}  // namespace

Result<std::map<std::string, double>> parse_storage_prices(const std::vector<std::string>& entries) {
    std::map<std::string, double> prices{{"STANDARD", 0.12}, {"IA", 0.08}, {"ARCHIVE", 0.033}, {"COLD_ARCHIVE", 0.016}};
    for (const auto& e : entries) {
        auto eq = e.find('=');
        if (eq == std::string::npos)
            return fail(CliError::validation(fmt::format("--storage-price expects CLASS=PRICE, got '{}'", e)));
        auto v = price_number(e.substr(eq + 1));
        if (!v) return fail(CliError::validation(fmt::format("invalid --storage-price '{}': {}", e, v.error())));
        if (*v < 0)
            return fail(CliError::validation(fmt::format("--storage-price must be non-negative, got '{}'", e)));
        std::string cls = e.substr(0, eq);
        for (char& c : cls)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        prices[cls] = *v;
    }
    return prices;
}

double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

}  // namespace mirel
