#pragma once
// qo-filaro crt, mkdir and del.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/bodies.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

// The folders mkdir creates, handed to `each` one at a time until it returns
// false: the path alone, or with `parents` every cumulative prefix of its
// non-empty segments, shortest first. One at a time: a path of many segments
// would otherwise hold the square of its length.
void each_mkdir_prefix(std::string_view folder_path, bool parents,
                       const std::function<bool(const std::string&)>& each);

// The create requests of crt and their owner rules. `login_user_id` is the
// OAuth user's id when one was loaded.
Result<CreateInstanceInput> build_create_instance_request(const std::string& name, const cli::CreateArgs& a,
                                                          bool oauth);
Result<CreateSpaceInput> build_create_space_request(const std::string& instance, const std::string& space,
                                                    const cli::CreateArgs& a, bool oauth,
                                                    const std::optional<std::string>& login_user_id);
CliError oauth_user_id_required_error();

// Each takes the target the dispatcher's check made.
Result<int> filaro_crt(const GlobalArgs& g, const FilaroClient& c, const cli::CreateArgs& args,
                       const CrtTarget& target);
Result<int> filaro_mkdir(const GlobalArgs& g, const FilaroClient& c, const cli::MkdirArgs& args,
                         FilaroTarget target);
Result<int> filaro_del(const GlobalArgs& g, const FilaroClient& c, const cli::DeleteArgs& args,
                       FilaroResourceTarget target);
void register_filaro_namespace_ops();

}  // namespace mirel::filaro
