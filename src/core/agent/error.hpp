#pragma once
#include "core/support/error.hpp"
