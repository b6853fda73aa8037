#pragma once
// The one argument record of every control-plane subcommand (data-process,
// object-set, accelerator, mrap, ap, cap, dataset, control).

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser.hpp"

namespace mirel::zub::cli {

using mirel::cli::Matches;
using mirel::cli::ParseError;

struct GenericArgs {
    std::optional<std::string> name, bucket, id, style_name, job_id, job_type, alias, accelerator, accelerator_id,
        bucket_name, domain, az, region, resource_krn, tag_keys, tag, object_set_name, object, config, content_md5;
    std::vector<std::string> query;
    std::vector<std::string> header;
    bool force = false;
    static std::expected<GenericArgs, ParseError> from_arg_matches(const Matches& m);
};

}  // namespace mirel::zub::cli
