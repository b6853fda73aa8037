#include "core/agent/text_repair.hpp"

#include <nlohmann/json.hpp>

#include "core/support/utf8.hpp"

namespace mirel {

using nlohmann::json;

namespace {

bool text_needs(const std::string& s, TextRepair mode) {
    return mode == TextRepair::Utf8 ? !utf8::valid(s) : utf8::needs_escape(s, true);
}

std::string text_fixed(const std::string& s, TextRepair mode) {
    return mode == TextRepair::Utf8 ? utf8::lossy(s) : utf8::escape_controls(s, true);
}

}  // namespace

bool needs_text_repair(const json& value, TextRepair mode) {
    switch (value.type()) {
        case json::value_t::string: return text_needs(value.get_ref<const std::string&>(), mode);
        case json::value_t::array:
            for (const auto& e : value)
                if (needs_text_repair(e, mode)) return true;
            return false;
        case json::value_t::object:
            for (auto it = value.begin(); it != value.end(); ++it)
                if (text_needs(it.key(), mode) || needs_text_repair(it.value(), mode)) return true;
            return false;
        default: return false;
    }
}

void repair_text(json& value, TextRepair mode) {
    switch (value.type()) {
        case json::value_t::string: {
            auto& s = value.get_ref<std::string&>();
            if (text_needs(s, mode)) s = text_fixed(s, mode);
            return;
        }
        case json::value_t::array:
            for (auto& e : value) repair_text(e, mode);
            return;
        case json::value_t::object: {
            bool rename = false;
            for (auto it = value.begin(); it != value.end(); ++it) {
                repair_text(it.value(), mode);
                rename = rename || text_needs(it.key(), mode);
            }
            if (!rename) return;
            // Names are the map's keys: rebuild. Two names that repair to the
            // same text keep the first member in byte order.
            json fixed = json::object();
            for (auto& [k, v] : value.get_ref<json::object_t&>()) fixed.emplace(text_fixed(k, mode), std::move(v));
            value = std::move(fixed);
            return;
        }
        default: return;
    }
}

}  // namespace mirel
