#pragma once
// The facts rows of the command declarations, defined beside their families.

#include "zub/cli/command_decl.hpp"

namespace mirel::zub::cli {

extern const CommandFacts kCpFacts, kMvFacts, kSyncFacts, kMbFacts, kRbFacts, kMkdirFacts, kRmFacts, kLsFacts,
    kStatFacts, kDuFacts, kFindFacts, kCatFacts, kPutFacts, kPresignFacts, kRestoreFacts;
extern const CommandFacts kApiFacts, kConfigFacts, kCompletionFacts, kServeFacts, kSkillFacts;
extern const CommandFacts kBucketFacts, kObjectFacts;

}  // namespace mirel::zub::cli
