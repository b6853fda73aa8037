#include "core/support/interrupt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/support/quote.hpp"
#include "core/support/utf8.hpp"

namespace mirel::support {

namespace {

std::stop_source& source() {
    static std::stop_source s;
    return s;
}

// Requested by a Ctrl-C that comes after the first one, while a clean-up runs.
std::stop_source& cleanup_source() {
    static std::stop_source s;
    return s;
}

int g_pipe[2] = {-1, -1};

void on_interrupt_signal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void install() {
    struct sigaction now {};
    // Ignored from the start (a background job): Ctrl-C is not for us.
    if (::sigaction(SIGINT, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) return;
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
    // The watcher lives as long as the process; it only waits on the pipe.
    std::thread([] {
        char byte;
        for (;;) {
            ssize_t n = ::read(g_pipe[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            if (source().stop_requested()) cleanup_source().request_stop();
            else source().request_stop();
        }
    }).detach();
    struct sigaction sa {};
    sa.sa_handler = on_interrupt_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGINT, &sa, nullptr);
}

std::atomic<bool> g_output_closed{false};
std::atomic<bool> g_batch_run{false};

thread_local int t_shield_depth = 0;
thread_local std::optional<std::chrono::steady_clock::time_point> t_cleanup_deadline;

// While clean-ups run, a further Ctrl-C is ours again (the first one reset
// the handler): it cancels them instead of ending the process unannounced.
std::mutex g_cleanup_mu;
int g_cleanups = 0;
struct sigaction g_before_cleanup {};

class CleanupScope {
public:
    CleanupScope() : shield_() {
        t_cleanup_deadline = std::chrono::steady_clock::now() + kCleanupDeadline;
        std::lock_guard l(g_cleanup_mu);
        if (g_cleanups++ > 0 || g_pipe[1] < 0) return;
        struct sigaction sa {};
        sa.sa_handler = on_interrupt_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART | SA_RESETHAND;
        ::sigaction(SIGINT, &sa, &g_before_cleanup);
    }
    ~CleanupScope() {
        t_cleanup_deadline.reset();
        std::lock_guard l(g_cleanup_mu);
        if (--g_cleanups > 0 || g_pipe[1] < 0) return;
        ::sigaction(SIGINT, &g_before_cleanup, nullptr);
    }
    CleanupScope(const CleanupScope&) = delete;
    CleanupScope& operator=(const CleanupScope&) = delete;

private:
    InterruptShield shield_;
};

// Written once the stop is requested and never drained: every wait for
// input that polls it ends at once, later ones too.
int g_read_wake[2] = {-1, -1};
struct WakeReads {
    void operator()() const noexcept {
        const char byte = 1;
        (void)!::write(g_read_wake[1], &byte, 1);
    }
};
// Kept for the life of the process, past every static's end.
std::stop_callback<WakeReads>* g_read_wake_on_stop = nullptr;

std::atomic<void (*)(std::string_view)> g_line_writer{nullptr};

void say(const std::string& line) {
    if (auto write = g_line_writer.load()) return write(line + "\n");
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// What a single run that Ctrl-C stopped was doing.
enum class Doing { Transfer, Request, SourceDelete };

struct Note {
    std::mutex mu;
    std::optional<std::string> what;
    Doing doing = Doing::Transfer;
    std::string copied;                      // SourceDelete: which copy is complete
    std::optional<std::string> resume_hint;  // a batch's
    std::atomic<bool> kept{false};
    std::atomic<bool> kept_parts{false};   // ... and it holds a finished part
    std::atomic<bool> left{false};          // a clean-up failed: named on its own line
    std::atomic<bool> cut{false};           // a request that changes the service was cut in flight
    std::atomic<bool> begin_cut{false};     // ... the one that begins a multipart upload
    std::atomic<bool> complete_cut{false};  // ... the one that completes a multipart upload
    std::atomic<bool> upload_gone{false};   // ... and the abort after it found no upload
};

std::atomic<bool> g_success_printed_last{false};

Note& note() {
    static Note n;
    return n;
}

}  // namespace

std::stop_token interrupt_token() {
    static std::once_flag once;
    std::call_once(once, install);
    return source().get_token();
}

std::stop_token observed_interrupt_token() { return source().get_token(); }

bool interrupted() { return source().stop_requested(); }

void request_interrupt() { source().request_stop(); }

bool sleep_unless_stopped(std::chrono::milliseconds d, std::stop_token stop) {
    if (d.count() <= 0) return !stop.stop_requested();
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock l(m);
    cv.wait_for(l, stop, d, [] { return false; });
    return !stop.stop_requested();
}

bool pause_unless_interrupted(std::chrono::milliseconds d) {
    if (interrupt_shielded()) {
        if (d.count() > 0) std::this_thread::sleep_for(d);
        return true;
    }
    return sleep_unless_stopped(d, observed_interrupt_token());
}

InterruptShield::InterruptShield() { ++t_shield_depth; }
InterruptShield::~InterruptShield() { --t_shield_depth; }
bool interrupt_shielded() { return t_shield_depth > 0; }

void note_interrupted_transfer(std::string_view operation, std::string_view source_text,
                               std::string_view destination) {
    std::lock_guard l(note().mu);
    note().what = std::string(operation) + " of " + utf8::escape_controls(source_text) + " to " +
                  utf8::escape_controls(destination);
    note().doing = Doing::Transfer;
}

void note_interrupted_request(std::string_view operation, std::string_view target) {
    std::lock_guard l(note().mu);
    note().what = std::string(operation) + " of " + utf8::escape_controls(target);
    note().doing = Doing::Request;
}

void note_interrupted_request(std::string_view operation, std::string_view source_text,
                              std::string_view destination) {
    std::lock_guard l(note().mu);
    note().what = std::string(operation) + " of " + utf8::escape_controls(source_text) + " to " +
                  utf8::escape_controls(destination);
    note().doing = Doing::Request;
}

void note_interrupted_source_delete(std::string_view source_text, std::string_view destination, bool local_copy) {
    std::lock_guard l(note().mu);
    note().what = "move of " + utf8::escape_controls(source_text) + " to " + utf8::escape_controls(destination);
    note().doing = Doing::SourceDelete;
    note().copied = local_copy ? "the local copy is complete" : "the copy is complete";
}

void note_resume_state_kept(std::size_t finished_parts) {
    if (finished_parts > 0) note().kept_parts = true;
    note().kept = true;
}

namespace {

// Set on the thread whose request was cut: after the stop no request is
// sent, so it is the one that was in flight.
thread_local bool t_cut_here = false;
// ... and it was the completion of a multipart upload.
thread_local bool t_completion_cut_here = false;

std::atomic<bool> g_request_cancelled{false};

}  // namespace

void note_request_cut_in_flight(std::string_view method) {
    g_request_cancelled = true;
    if (method == "GET" || method == "HEAD") return;
    t_cut_here = true;
    note().cut = true;
}

void note_upload_begin_failed() {
    if (t_cut_here) note().begin_cut = true;
}

void note_upload_completion_failed() {
    if (!t_cut_here) return;
    t_completion_cut_here = true;
    note().complete_cut = true;
}

void note_copy_resumes_by_checkpoint() {
    std::lock_guard l(note().mu);
    note().resume_hint = "the checkpoint records what was done: the same command with --checkpoint resumes it";
}

namespace {

std::string joined_options(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

}  // namespace

std::string sync_resume_hint(const SyncResume& r) {
    if (!r.uncarried.empty())
        return utf8::escape_controls(r.label + " takes no " + joined_options(r.uncarried) +
                                     ", so it would not write the rest as this run did");
    std::string command = r.label;
    std::string options;
    for (const auto& words : r.options)
        for (const auto& w : words) options += " " + shell_quote_line(w);
    // An end the parser would read as an option comes after "--".
    if (r.source.starts_with('-') || r.destination.starts_with('-'))
        command += options + " -- " + shell_quote_line(r.source) + " " + shell_quote_line(r.destination);
    else
        command += " " + shell_quote_line(r.source) + " " + shell_quote_line(r.destination) + options;
    std::string hint = "`" + command + "` copies what is still missing";
    if (!r.secrets.empty())
        hint += ", given " + joined_options(r.secrets) + " again (a secret is not repeated here)";
    return utf8::escape_controls(hint);
}

void note_copy_resumes_by_sync(const SyncResume& resume) {
    std::string hint = sync_resume_hint(resume);
    std::lock_guard l(note().mu);
    note().resume_hint = std::move(hint);
}

void note_request_refused() { g_request_cancelled = true; }

void note_result_printed(bool success) { g_success_printed_last = success; }
bool success_printed_last() { return g_success_printed_last; }
bool stop_cancelled_a_request() { return g_request_cancelled; }

namespace {

constexpr std::string_view kOutcomeUnknown =
    "the request in flight was cancelled: whether the service carried it out is unknown";
constexpr std::string_view kCompletionCut = "the request that completes its multipart upload was cancelled in flight";

}  // namespace

std::string interrupt_line() {
    std::lock_guard l(note().mu);
    // A single request that never went out changed nothing: the plain line.
    if (!note().what || (note().doing == Doing::Request && !note().cut)) {
        std::string line = "warn: interrupted; the requests in flight were cancelled, nothing new was started";
        if (note().resume_hint) line += "; " + *note().resume_hint;
        return line;
    }
    const std::string head = "warn: interrupted; " + *note().what + " stopped; ";
    if (note().doing == Doing::Request) return head + std::string(kOutcomeUnknown);
    if (note().doing == Doing::SourceDelete)
        return head + note().copied + "; " +
               (note().cut ? "the request that removes its source was cancelled in flight: whether the source was "
                             "removed is unknown"
                           : "its source was not removed");
    // A completion cut in flight may have written the object: the upload it
    // names is then spent, neither left on the service nor resumable.
    if (note().complete_cut)
        return head + std::string(kCompletionCut) +
               (note().upload_gone ? " and the service no longer holds the upload: it completed the object, or "
                                     "nothing of it is left"
                : note().kept      ? ": the service may have completed the object; if it did not, the same command "
                                     "with --checkpoint resumes it from the checkpoint that was kept"
                : note().left      ? ": the service may have completed the object; what it may have left on the "
                                     "service is named above"
                                   : ": the service may have completed the object");
    // Only a run that knows the service kept nothing says so: a request cut
    // in flight may still have been carried out.
    return head +
           (note().kept && note().kept_parts ? "its checkpoint was kept: the same command with --checkpoint resumes it"
            : note().kept ? "its checkpoint was kept, but no part was finished yet: the same command with --checkpoint "
                            "sends every part again"
            : note().left ? "what it left on the service is named above"
            : note().begin_cut
                ? "the request that begins its multipart upload was cancelled in flight: the service may hold an "
                  "upload of it that no reply named"
            : note().cut ? std::string(kOutcomeUnknown)
                         : "nothing of it was kept");
}

long read_unless_interrupted(int fd, char* buf, std::size_t len) {
    int* wake = g_read_wake;
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_read_wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
        g_read_wake_on_stop = new std::stop_callback<WakeReads>(source().get_token(), WakeReads{});
    });
    for (;;) {
        if (interrupted()) {
            errno = ECANCELED;
            return -1;
        }
        // A descriptor poll would skip (negative) goes straight to the read
        // and its error, never to a wait nothing can end.
        if (wake[0] >= 0 && fd >= 0) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            if (fds[1].revents) continue;  // the stop: answered at the top
        }
        ssize_t n = ::read(fd, buf, len);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

CliError interrupted_error() { return CliError::http(HttpError::interrupted()); }

std::optional<std::chrono::steady_clock::time_point> cleanup_deadline() { return t_cleanup_deadline; }

void note_batch_run() { g_batch_run = true; }

void set_line_writer(void (*write)(std::string_view line)) { g_line_writer = write; }

std::stop_token cleanup_cancel_token() { return cleanup_source().get_token(); }

void clean_up_on_service(std::string_view action, std::string_view what, const std::function<Result<void>()>& send) {
    const std::string named = utf8::escape_controls(what);
    std::string why;
    if (!interrupted()) {
        auto r = send();
        // An ordinary failure is the caller's to report; one that Ctrl-C cut
        // short leaves the upload behind without a word otherwise.
        if (r || !interrupted() || output_closed()) return;
        why = "cancelled by Ctrl-C";
    } else {
        // A reader that closed standard output wants no word; the clean-up
        // is still owed.
        const bool quiet = output_closed();
        if (!quiet && !g_batch_run) say("warn: cleaning up after Ctrl-C: " + std::string(action) + " " + named);
        Result<void> r;
        bool late = false;
        {
            CleanupScope scope;
            r = send();
            // The HTTP layer's timer, set to the deadline, may fire a few
            // milliseconds before it (it reads a clock cached per loop).
            late = std::chrono::steady_clock::now() + std::chrono::milliseconds(100) >= *t_cleanup_deadline;
        }
        const bool completing = std::exchange(t_completion_cut_here, false);
        // Given up on the service: whatever its cut requests did is gone,
        // the completion too (an upload it had completed would be unknown).
        if (r) {
            note().cut = false;
            note().complete_cut = false;
            return;
        }
        // The service holds no such upload: nothing of it is left there. After
        // a cut completion that is most likely because it completed it.
        if (!late && !cleanup_source().stop_requested() && r.error().kind() == ErrorKind::ResourceNotFound) {
            if (completing) note().upload_gone = true;
            else note().cut = false;
            return;
        }
        if (quiet) return;
        if (cleanup_source().stop_requested()) why = "cancelled by a second Ctrl-C";
        else if (late) why = "no answer within " + std::to_string(kCleanupDeadline.count()) + " s";
        else why = utf8::escape_controls(r.error().display());
        if (completing) {
            note().left = true;
            say("warn: clean-up failed (" + why + "): " + named +
                " may be left on the service, unless its cancelled completion went through; remove it later if so");
            return;
        }
    }
    note().left = true;
    say("warn: clean-up failed (" + why + "): " + named + " is left on the service; remove it later");
}

bool stop_if_output_closed(int fd, int err) {
    if (fd != STDOUT_FILENO || err != EPIPE) return false;
    // Marked first: whoever sees the stop also sees why.
    g_output_closed = true;
    source().request_stop();
    return true;
}

bool output_closed() { return g_output_closed; }

CliError output_closed_error() {
    HttpError e = HttpError::interrupted();
    e.message = "stopped: standard output was closed by its reader";
    return CliError::http(std::move(e));
}

}  // namespace mirel::support
