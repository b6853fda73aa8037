#pragma once
// The about lines of a group word, as its command declaration states them;
// the groups that declare their own trees read them here.

#include <string_view>

namespace mirel::zub::cli {

struct GroupAbout {
    std::string_view about, about_zh;
};
GroupAbout group_about(std::string_view word);

}  // namespace mirel::zub::cli
