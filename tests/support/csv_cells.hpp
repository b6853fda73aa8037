#pragma once
// The cells of one CSV line as a spreadsheet reads them (quoted cells, ""
// for a quote inside); for tests that read written reports back.

#include <string>
#include <string_view>
#include <vector>

namespace mirel::test {

inline std::vector<std::string> split_csv(std::string_view line) {
    std::vector<std::string> out{""};
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

}  // namespace mirel::test
