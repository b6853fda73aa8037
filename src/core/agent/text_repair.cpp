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

namespace {

template <class J>
void repair_tree(J& value, TextRepair mode) {
    if (value.is_string()) {
        auto& s = value.template get_ref<std::string&>();
        if (text_needs(s, mode)) s = text_fixed(s, mode);
    } else if (value.is_array()) {
        for (auto& e : value) repair_tree(e, mode);
    } else if (value.is_object()) {
        bool rename = false;
        for (auto it = value.begin(); it != value.end(); ++it) {
            repair_tree(it.value(), mode);
            rename = rename || text_needs(it.key(), mode);
        }
        if (!rename) return;
        // Names are the map's keys: rebuild. Of two names that repair to the
        // same text, the first member stays.
        J fixed = J::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            auto name = text_fixed(it.key(), mode);
            if (!fixed.contains(name)) fixed[std::move(name)] = std::move(it.value());
        }
        value = std::move(fixed);
    }
}

}  // namespace

void repair_text(json& value, TextRepair mode) { repair_tree(value, mode); }
void repair_text(nlohmann::ordered_json& value, TextRepair mode) { repair_tree(value, mode); }

}  // namespace mirel
