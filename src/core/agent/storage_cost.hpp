#pragma once
// The storage price table of the usage commands' cost estimate (CNY per GB
// and month by upper-case storage class) and the rounding its figures use.

#include <map>
#include <string>
#include <vector>

#include "core/support/error.hpp"

namespace mirel {

// The built-in prices, changed or extended by CLASS=PRICE texts in order.
Result<std::map<std::string, double>> parse_storage_prices(const std::vector<std::string>& entries);
// Four decimals, halves away from zero.
double round4(double v);

}  // namespace mirel
