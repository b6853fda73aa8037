#pragma once
// Where command handlers register, keyed by command path or label, so that a
// family's handlers plug into the dispatcher without depending on it.

#include <map>
#include <string>

namespace mirel {

// One registry per handler signature, shared by the whole program.
template <class Handler>
class HandlerRegistry {
public:
    static HandlerRegistry& instance() {
        static HandlerRegistry registry;
        return registry;
    }
    void add(std::string key, Handler handler) { entries_[std::move(key)] = std::move(handler); }
    std::map<std::string, Handler>& entries() { return entries_; }

private:
    std::map<std::string, Handler> entries_;
};

}  // namespace mirel
