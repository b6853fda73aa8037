#pragma once
// Local file installation lives in core: both families download through it.

#include "core/support/local_files.hpp"

namespace mirel::zub::transfer {
using support::copy_range;
using support::destination_file_name;
using support::fd_range_crc64;
using support::file_crc64;
using support::GroupCommit;
using support::pwrite_all;
using support::remove_orphaned_partials;
using support::start_writeback;
using support::TempSibling;
}  // namespace mirel::zub::transfer
