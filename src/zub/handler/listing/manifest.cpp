#include "zub/handler/listing/manifest.hpp"

#include "zub/handler/listing/targets.hpp"

namespace mirel::zub::high_level {

Result<void> write_listing_manifest(const std::string& path, std::string_view label,
                                    const std::vector<ListingItem>& items) {
    // Streamed row by row into parts of at most 50 MiB: a listing of millions
    // of objects never builds its manifest in memory.
    auto w = ReportWriter::open(path, {"command", "item_type", "source", "relative_key", "size", "etag",
                                       "last_modified", "storage_class", "version_id"});
    if (!w) return fail(w.error());
    const std::string command(label);
    for (const auto& it : items) {
        auto r = w->write_line({command, it.item_type, it.source, it.relative_key, std::to_string(it.size),
                                it.etag.value_or(""), it.last_modified.value_or(""), it.storage_class.value_or(""),
                                it.version_id.value_or("")});
        if (!r) return r;
    }
    return w->close();
}

}  // namespace mirel::zub::high_level
