#include "filaro/handler/shared/router.hpp"

#include <map>

#include <nlohmann/json.hpp>

namespace mirel::filaro {

namespace {

struct RouterTables {
    std::map<std::string, FilaroHighLevelHandler, std::less<>> handlers;
    FilaroPlanBuilder plan;
};
RouterTables& router() {
    static RouterTables t;
    return t;
}

}  // namespace

void register_filaro_high_level(std::string word, FilaroHighLevelHandler handler) {
    router().handlers[std::move(word)] = std::move(handler);
}

FilaroHighLevelHandler filaro_high_level_handler(std::string_view word) {
    auto it = router().handlers.find(word);
    return it == router().handlers.end() ? FilaroHighLevelHandler{} : it->second;
}

void set_filaro_plan_builder(FilaroPlanBuilder builder) { router().plan = std::move(builder); }

const FilaroPlanBuilder& filaro_plan_builder() { return router().plan; }

}  // namespace mirel::filaro
