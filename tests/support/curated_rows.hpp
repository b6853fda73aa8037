#pragma once
// Holds a family's curated parameter rows to its parser rows: every declared
// option of a command is named by a row of its table or listed as left out
// on purpose, and the rows that name no argument are the listed few. A new
// option thus fails here until its row (or the reason it has none) is written.

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/introspect.hpp"

namespace mirel::test {

struct CuratedTable {
    std::string name;  // "qo-zub cp", or "qo-zub cp (describe)" for a second table of one command
    std::span<const cli::ArgSpec> args;
    std::vector<std::string_view> rows;
};

// Names that one table lists, separated by spaces.
struct TableNames {
    std::string_view table;
    std::string_view names;
};

inline std::set<std::string_view> table_names(std::span<const TableNames> list, std::string_view table) {
    std::set<std::string_view> out;
    for (const auto& l : list) {
        if (l.table != table) continue;
        std::string_view s = l.names;
        while (!s.empty()) {
            const auto sp = s.find(' ');
            if (sp != 0) out.insert(s.substr(0, sp));
            if (sp == std::string_view::npos) break;
            s.remove_prefix(sp + 1);
        }
    }
    return out;
}

// `left_out`: declared options a table leaves out (the rows are curated and
// may say less than the parser takes); `not_arguments`: rows that name no
// argument of the command (a global option, a fixed fact of the request).
inline void expect_rows_cover_declared_options(const std::vector<CuratedTable>& tables,
                                               std::span<const TableNames> left_out,
                                               std::span<const TableNames> not_arguments,
                                               cli::ParameterSpelling spelling = cli::ParameterSpelling::LongName) {
    std::set<std::string_view> known;
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        known.insert(t.name);
        std::set<const cli::ArgSpec*> named;
        std::set<std::string_view> unnamed;
        for (auto r : t.rows) {
            if (const auto* a = cli::find_parameter(t.args, r, spelling))
                EXPECT_TRUE(named.insert(a).second) << "two rows name " << r;
            else
                unnamed.insert(r);
        }
        EXPECT_EQ(unnamed, table_names(not_arguments, t.name)) << "rows that name no argument";
        auto out = table_names(left_out, t.name);
        for (const auto& a : t.args) {
            if (a.hidden || a.global) continue;
            const std::string_view name = a.long_name.empty() ? a.id : a.long_name;
            if (named.contains(&a))
                EXPECT_FALSE(out.contains(name)) << name << " has a row but is listed as left out";
            else
                EXPECT_TRUE(out.contains(name)) << "declared " << name << " has no row";
            out.erase(name);
        }
        for (auto n : out) ADD_FAILURE() << n << " is listed as left out but is no visible argument";
    }
    for (const auto* list : {&left_out, &not_arguments})
        for (const auto& l : *list) EXPECT_TRUE(known.contains(l.table)) << "no table " << l.table;
}

}  // namespace mirel::test
