#include "core/agent/global_args.hpp"

namespace mirel {

std::string_view output_format_name(OutputFormat f) {
    switch (f) {
        case OutputFormat::Json: return "json";
        case OutputFormat::Xml: return "xml";
        case OutputFormat::Table: return "table";
        case OutputFormat::Csv: return "csv";
        case OutputFormat::Yaml: return "yaml";
        case OutputFormat::Markdown: return "markdown";
    }
    return "json";
}

std::optional<OutputFormat> parse_output_format(std::string_view s) {
    for (auto f : {OutputFormat::Json, OutputFormat::Xml, OutputFormat::Table, OutputFormat::Csv,
                   OutputFormat::Yaml, OutputFormat::Markdown})
        if (output_format_name(f) == s) return f;
    return std::nullopt;
}

}  // namespace mirel
