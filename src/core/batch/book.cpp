#include "core/batch/book.hpp"

#include "core/agent/checked_write.hpp"
#include "core/support/utf8.hpp"

namespace mirel::batch {

void book_item(Report& report, const ItemEnd& end, const Telling& t) {
    if (t.bar && !t.bar_after) t.bar->inc();
    if (end.error) {
        report.record_failed(end.operation, end.source, end.destination, *end.error);
        const bool told_later = end.error->cancelled() || (t.reach && t.reach->tells(*end.error));
        if (t.warn && !told_later) write_stderr_text(utf8::escape_controls(t.warn(end, *end.error)) + "\n");
    } else if (end.skipped) {
        report.record_skipped(end.operation, end.source, end.destination);
    } else {
        report.record_succeeded(end.operation, end.source, end.destination);
    }
    if (t.bar && t.bar_after) t.bar->inc();
}

}  // namespace mirel::batch
