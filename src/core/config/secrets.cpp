/*
 * Finds the configuration files, seals their secrets with a master key, and replaces files without
 * a moment in which the target is missing. Sealing needs a key from load_or_create_master_key,
 * while decrypt_if_encrypted uses load_master_key, so opening a value cannot create a key. Key
 * creation and write_file_atomically both complete a temporary sibling first and then link or
 * rename it into place. The sole mutable state kept between calls is the fault hook, guarded by a
 * mutex.
 */
#include "core/config/secrets.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <mutex>

#include "core/config/io_errors.hpp"
#include "core/support/ascii.hpp"
#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

namespace fs = std::filesystem;
using cfgutil::io_error;
using cfgutil::os_message;

fs::path default_config_dir(const Environment& env) {
    if (auto home = env.home()) return *home / ".zub";
    return fs::path(".") / ".zub";
}

fs::path config_path(const GlobalArgs& args, const Environment& env) {
    if (args.config_path) return *args.config_path;
    return default_config_dir(env) / "config.toml";
}

fs::path config_dir_of(const fs::path& file) {
    fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Without an explicit path, credentials.toml sits beside the config file, so a config at
// /work/a.toml leads to /work/credentials.toml and not to the home folder.
fs::path credentials_path(const GlobalArgs& args, const Environment& env) {
    if (args.credentials_path) return *args.credentials_path;
    return config_dir_of(config_path(args, env)) / "credentials.toml";
}

static bool exists_follow(const fs::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0;
}

Result<fs::path> require_config_file(const GlobalArgs& args, const Environment& env) {
    fs::path p = config_path(args, env);
    // Only a path the user gave must exist. A missing default passes, so a first run without a
    // config.toml can get as far as the loader.
    if (args.config_path && !exists_follow(p))
        return fail(CliError::config_missing(fmt::format("No config file found at {}", p.string())));
    return p;
}

Result<fs::path> require_credentials_file(const GlobalArgs& args, const Environment& env) {
    fs::path p = credentials_path(args, env);
    if (args.credentials_path && !exists_follow(p))
        return fail(CliError::config_missing(fmt::format("No credentials file found at {}", p.string())));
    return p;
}

std::expected<void, int> create_config_dir(const fs::path& dir) {
    struct stat st{};
    // Anything already at the path is taken as it is, and its permissions are left alone.
    if (::stat(dir.c_str(), &st) == 0) return {};
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(ec.value());
    // The directory holds the master key and sealed secrets: owner only.
    ::chmod(dir.c_str(), 0700);
    return {};
}

// ---- master key ----

namespace {

constexpr std::size_t kKeyLen = 32;

// Reads the key file; ENOENT is returned as errno so callers can decide.
Result<std::string> read_key_file(const fs::path& key_path, int& open_errno) {
    // Stays 0 unless open itself fails, which lets callers tell an absent key from one that fails
    // while being read or has the wrong length.
    open_errno = 0;
    int fd = ::open(key_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        open_errno = errno;
        return fail(io_error(errno, fmt::format("Failed to read master key at {}: {}", key_path.string(),
                                                os_message(errno))));
    }
    std::string data;
    char buf[256];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail(io_error(err, fmt::format("Failed to read master key at {}: {}", key_path.string(),
                                                  os_message(err))));
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        if (data.size() > 4096) break;  // a key file is 32 bytes; stop on anything huge
    }
    ::close(fd);
    // An exact length is required: an empty file, or a key followed by a newline (33 bytes), is
    // refused and not trimmed.
    if (data.size() != kKeyLen)
        return fail(CliError::validation(fmt::format("Master key at {} is corrupted (expected 32 bytes, found {})",
                                                      key_path.string(), data.size())));
    return data;
}

// 26-character Crockford Base32 ULID: 48-bit milliseconds, 80 random bits.
std::string new_ulid() {
    static constexpr char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    auto ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    std::string rnd = crypto::random_bytes(10);
    std::array<std::uint8_t, 16> b{};
    // Big-endian, so names sort by time: b[0] takes bits 40 to 47 of ms and b[5] the lowest eight.
    for (int i = 0; i < 6; ++i) b[i] = static_cast<std::uint8_t>(ms >> (8 * (5 - i)));
    for (int i = 0; i < 10; ++i) b[6 + i] = static_cast<std::uint8_t>(rnd[i]);
    std::string out(26, '0');
    // 128 bits as 26 base-32 digits, most significant first (first digit holds 3 bits).
    unsigned __int128 v = 0;
    for (auto x : b) v = (v << 8) | x;
    // Fills from the right, five bits per digit. The last 25 digits use 125 bits, which leaves 3
    // for the first, so its value is at most 7.
    for (int i = 25; i >= 0; --i) {
        out[i] = alphabet[static_cast<int>(v & 31)];
        v >>= 5;
    }
    return out;
}

// Drops only the last extension and keeps the dot: config.toml gives "config." and a.b.toml gives
// "a.b.". A dotfile such as .key, or a name without a dot, keeps its whole name and gains a dot.
std::string sibling_stem(const std::string& name) {
    auto dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0) ? name + "." : name.substr(0, dot + 1);
}

// config.toml -> config.<tag><ULID>; .key -> .key.<tag><ULID>.
fs::path sibling_name(const fs::path& target, std::string_view tag) {
    return target.parent_path() / (sibling_stem(target.filename().string()) + std::string(tag) + new_ulid());
}

std::mutex g_fault_mu;
AtomicWriteFault g_fault;

// Returns the errno to simulate for a step, or nothing. The hook runs with the mutex held, so it
// must not call set_atomic_write_fault, which takes the same lock.
std::optional<int> injected(std::string_view step) {
    std::lock_guard lk(g_fault_mu);
    if (!g_fault) return std::nullopt;
    return g_fault(step);
}

// Makes a rename or link in dir durable, since fsync on the file alone need not cover its
// directory entry. Failures are ignored: the new file is already in place by then.
void fsync_dir(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void protect_program_files(const GlobalArgs& args, const Environment& env) {
    if (!support::served_call()) return;
    // The default folder with all it holds, but for the working folders the
    // transfers keep there by default.
    support::protect_folder(default_config_dir(env), {"checkpoints", "reports"});
    // Uses the same stem and tags as sibling_name, so a change to the temporary names must be made
    // in both. For config.toml the names are config.toml itself, config.tmp- and config.backup-.
    auto file_and_siblings = [](const fs::path& file) {
        const fs::path dir = config_dir_of(file);
        const std::string name = file.filename().string();
        support::protect_name(dir, name);
        for (std::string_view tag : {"tmp-", "backup-"}) support::protect_name(dir, sibling_stem(name) + std::string(tag), true);
    };
    const fs::path config = config_path(args, env), credentials = credentials_path(args, env);
    // Config and credentials may sit in different directories, each with its own .key, so both are
    // named.
    for (const fs::path& file : {config, credentials, config_dir_of(config) / ".key", config_dir_of(credentials) / ".key"})
        file_and_siblings(file);
    // The drive's token refresh locks beside the credentials.
    support::protect_name(config_dir_of(credentials), ".oauth-refresh-", true);
}

void set_atomic_write_fault(AtomicWriteFault fault) {
    std::lock_guard lk(g_fault_mu);
    g_fault = std::move(fault);
}

Result<std::string> load_master_key(const fs::path& dir) {
    fs::path key_path = dir / ".key";
    int open_errno = 0;
    auto key = read_key_file(key_path, open_errno);
    if (!key && open_errno == ENOENT)
        return fail(CliError::validation(fmt::format(
            "Master key at {} is missing; sealed values cannot be opened without it", key_path.string())));
    return key;
}

Result<std::string> load_or_create_master_key(const fs::path& dir) {
    fs::path key_path = dir / ".key";
    int open_errno = 0;
    auto key = read_key_file(key_path, open_errno);
    // Only a key that does not exist may be created. A damaged or unreadable one comes back as an
    // error, because a new key in its place would leave the values sealed so far impossible to
    // open.
    if (key || open_errno != ENOENT) return key;

    if (auto made = create_config_dir(dir); !made)
        return fail(io_error(made.error(), fmt::format("Failed to create config dir {}: {}", dir.string(),
                                                       os_message(made.error()))));

    // Write the key into a private temporary file and link it into place:
    // link() refuses an existing .key, so a racing process never sees a
    // half-written key and the first complete key wins.
    std::string fresh = crypto::random_bytes(kKeyLen);
    fs::path tmp = sibling_name(key_path, "tmp-");
    auto write_err = [&](int err) {
        return fail(io_error(err, fmt::format("Failed to write master key to {}: {}", key_path.string(),
                                              os_message(err))));
    };
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return write_err(errno);
    if (!fdio::write_all(fd, fresh) || ::fsync(fd) != 0) {
        // Saved first, because close and unlink may overwrite errno.
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return write_err(err);
    }
    ::close(fd);
    int rc = ::link(tmp.c_str(), key_path.c_str());
    int link_errno = errno;
    ::unlink(tmp.c_str());
    if (rc != 0) {
        // Another process linked its key first. That key is returned and fresh is dropped, so both
        // sides seal with the same key.
        if (link_errno == EEXIST) return read_key_file(key_path, open_errno);
        return write_err(link_errno);
    }
    fsync_dir(dir);
    return fresh;
}

// ---- sealing ----

bool is_sealed(std::string_view v) { return v.size() >= 4 && v.starts_with("ENC:"); }
bool is_placeholder(std::string_view v) { return !v.empty() && v.front() == '<' && v.back() == '>'; }

// The result is ENC: plus the Base64 of the 12-byte nonce followed by the sealed bytes. The nonce
// is drawn anew for each call, because using one twice with the same key would break AES-GCM;
// decrypt_secret reads it back from the front.
Result<std::string> encrypt_secret(std::string_view key, std::string_view plain) {
    try {
        std::string nonce = crypto::random_bytes(12);
        std::string sealed = crypto::aes256gcm_seal(key, nonce, plain);
        return "ENC:" + crypto::base64_encode(nonce + sealed);
    } catch (const std::exception& e) {
        return fail(CliError::validation(fmt::format("AES-GCM encrypt failed: {}", e.what())));
    }
}

Result<std::string> decrypt_secret(std::string_view key, std::string_view text) {
    if (!is_sealed(text)) return fail(CliError::validation("value is not ENC:-prefixed"));
    std::string_view b64 = text.substr(4);
    auto raw = crypto::base64_decode(b64);
    // Canonical form only: padding present and spare bits zero.
    if (!raw || crypto::base64_encode(*raw) != b64)
        return fail(CliError::validation(
            "Invalid base64 ciphertext: not canonical padded standard Base64"));
    // 28 bytes are the 12-byte nonce and the 16-byte tag, the size of a sealed empty text. The
    // check also keeps the substr calls below in range.
    if (raw->size() < 28) return fail(CliError::validation("Ciphertext too short (missing nonce/tag)"));
    auto plain = crypto::aes256gcm_open(key, std::string_view(*raw).substr(0, 12), std::string_view(*raw).substr(12));
    // Covers a wrong key as well as altered data; AES-GCM cannot tell the two apart.
    if (!plain) return fail(CliError::validation("AES-GCM decrypt failed: aead::Error"));
    if (!utf8::valid(*plain))
        return fail(CliError::validation("Decrypted value is not valid UTF-8: invalid utf-8 sequence"));
    return *plain;
}

Result<void> decrypt_if_encrypted(std::optional<std::string>& value, const fs::path& dir) {
    // An unset or plain value succeeds without a look at the key, so a directory without .key
    // works as long as nothing in it is sealed.
    if (!value || !is_sealed(*value)) return {};
    auto key = load_master_key(dir);
    if (!key) return fail(key.error());
    auto plain = decrypt_secret(*key, *value);
    if (!plain) return fail(plain.error());
    *value = std::move(*plain);
    return {};
}

// ---- atomic replacement ----

Result<void> write_file_atomically(const fs::path& target, std::string_view content) {
    // The temporary file must be in the target's directory, because rename works only within one
    // file system.
    fs::path tmp = sibling_name(target, "tmp-");
    auto step_fail = [&](int err) {
        ::unlink(tmp.c_str());
        return fail(CliError::io_errno(err));
    };

    int fd = -1;
    if (auto e = injected("create")) return fail(CliError::io_errno(*e));
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(CliError::io_errno(errno));
    if (auto e = injected("write")) {
        // Leave a partial write behind, as a crash mid-write would.
        (void)fdio::write_all(fd, content.substr(0, content.size() / 2));
        ::close(fd);
        return step_fail(*e);
    }
    if (!fdio::write_all(fd, content)) {
        int err = errno;
        ::close(fd);
        return step_fail(err);
    }
    if (auto e = injected("fsync")) {
        ::close(fd);
        return step_fail(*e);
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return step_fail(err);
    }
    // Some file systems report a delayed write error only at close, so it is checked before the
    // target is touched.
    if (::close(fd) != 0) return step_fail(errno);

    struct stat st{};
    // No target to keep: the rename alone is enough and no backup is made.
    if (::stat(target.c_str(), &st) != 0) {
        if (auto e = injected("rename")) return step_fail(*e);
        if (::rename(tmp.c_str(), target.c_str()) != 0) return step_fail(errno);
        fsync_dir(config_dir_of(target));
        return {};
    }

    // The backup is a second name of the old file, so the target never
    // disappears: the rename below swaps the content in one step.
    fs::path backup = sibling_name(target, "backup-");
    if (auto e = injected("backup")) return step_fail(*e);
    if (::link(target.c_str(), backup.c_str()) != 0) {
        std::error_code ec;
        // Not every file system supports hard links; a plain copy still gives a backup.
        fs::copy_file(target, backup, fs::copy_options::none, ec);
        if (ec) {
            ::unlink(backup.c_str());
            return step_fail(ec.value());
        }
    }
    int rename_err = 0;
    // The error is held in rename_err so that an injected and a real failure share one clean-up:
    // the backup and the temporary file go, the old target stays.
    if (auto e = injected("rename")) rename_err = *e;
    else if (::rename(tmp.c_str(), target.c_str()) != 0) rename_err = errno;
    if (rename_err) {
        ::unlink(backup.c_str());
        return step_fail(rename_err);
    }
    fsync_dir(config_dir_of(target));
    // The new content is already in place here. An error from this point on means a leftover
    // backup, not a failed replacement.
    if (auto e = injected("remove_backup")) return fail(CliError::io_errno(*e));
    if (::unlink(backup.c_str()) != 0) return fail(CliError::io_errno(errno));
    return {};
}

// ---- display of secrets ----

std::string redact_secret(std::string_view value) { return is_sealed(value) ? "ENC:****" : "****"; }

// From five bytes up the last four are shown: ABCDEFGH gives ****EFGH. Fewer appear when the cut
// falls inside a multi-byte character.
std::string redact_value(std::string_view value) {
    if (is_sealed(value)) return "ENC:****";
    if (value.size() < 5) return "****";
    std::size_t start = value.size() - 4;
    // Never cut a multi-byte character: start at the next character boundary.
    while (start < value.size() && (static_cast<unsigned char>(value[start]) & 0xC0) == 0x80) ++start;
    return "****" + std::string(value.substr(start));
}

bool is_secret_key_name(std::string_view name) {
    static constexpr std::string_view words[] = {
        "access_key_id",   "secret_access_key", "security_token",   "accesskeyid",      "secretaccesskey",
        "securitytoken",   "access-key-id",     "secret-access-key", "security-token",  "session_token",
        "sessiontoken",    "session-token",     "access_token",     "accesstoken",      "access-token",
        "refresh_token",   "refreshtoken",      "refresh-token",    "client_secret",    "clientsecret",
        "client-secret",   "device_code",       "devicecode",       "device-code",      "password",
        "passwd",          "x-amz-signature",   "x-zub-signature",  "x-amz-credential", "x-zub-credential"};
    // The words are in lower case, so the name is lowered before the search. A word may stand
    // anywhere in it: MY_PASSWORD_2 counts.
    std::string lower = ascii::lower(name);
    for (auto w : words)
        if (lower.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace mirel
