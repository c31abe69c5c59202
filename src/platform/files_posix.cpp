// The file layer on POSIX systems (Linux).

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "platform/files.h"
#include "platform/files_native.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Reads errno, so it must run straight after the failed call: another library call in between
// could overwrite the value.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Owns one descriptor from construction until close(). Copying is deleted because a second owner
// would close the same number again, when it may already belong to another file.
class PosixFile final : public WritableFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override { close(); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    // Reports how much one write call took, which may be less than `size`; the caller goes on from
    // `written`. With room for 4 of 10 bytes the result is 4 and no error. EINTR means nothing was
    // written yet, so the same call is repeated.
    std::error_code write(const char* data, std::size_t size, std::size_t& written) override {
        written = 0;
        ssize_t n = 0;
        do {
            n = ::write(fd_, data, size);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            return lastError();
        }
        written = static_cast<std::size_t>(n);
        return {};
    }
    std::error_code truncate(std::uint64_t size) override {
        return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? std::error_code() : lastError();
    }
    std::error_code size(std::uint64_t& size) override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            return lastError();
        }
        size = static_cast<std::uint64_t>(info.st_size);
        return {};
    }
    std::error_code flush() override { return ::fsync(fd_) == 0 ? std::error_code() : lastError(); }
    std::error_code close() override {
        if (fd_ < 0) {
            return {};
        }
        const int fd = fd_;
        // Cleared before the call so that the destructor after an explicit close() does nothing.
        // Linux gives the descriptor up even when close reports an error, and the number may be
        // reused at once.
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code() : lastError();
    }

private:
    int fd_;
};

// Takes ownership of `fd`. A negative value means the open just before failed with errno still
// set, so nothing may run between the two.
std::unique_ptr<WritableFile> wrap(int fd, std::error_code& error) {
    if (fd < 0) {
        error = lastError();
        return nullptr;
    }
    error.clear();
    return std::make_unique<PosixFile>(fd);
}

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<WritableFile> open(const std::string& path, OpenMode mode,
                                       std::error_code& error) override {
        int flags = O_WRONLY | O_CLOEXEC;
        switch (mode) {
            case OpenMode::Append:
                flags |= O_APPEND;
                break;
            case OpenMode::AppendOrCreate:
                flags |= O_APPEND | O_CREAT;
                break;
            // No O_CREAT and no O_TRUNC: a missing file is an error, and old bytes stay until they
            // are written over or truncate() cuts them.
            case OpenMode::Overwrite:
                break;
        }
        // 0666 less the umask: a shared station folder's umask lets the group write.
        return wrap(::open(path.c_str(), flags, 0666), error);
    }

    std::unique_ptr<WritableFile> createTemporaryBeside(const std::string& path,
                                                        std::string& tempPath,
                                                        std::error_code& error) override {
        const fs::path target(path);
        const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
        // The file lies in the target's own directory because rename cannot cross file systems.
        // For "/srv/a.txt" the pattern is "/srv/.a.txt.XXXXXX", and mkostemp writes the chosen
        // name over the X's in tempPath itself.
        tempPath = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
        std::unique_ptr<WritableFile> file = wrap(fd, error);
        if (file) {
            // mkostemp makes the file 0600: give it the target's mode, or a new file's.
            struct stat existing {};
            // The mask drops the file type bits: 0100664 & 07777 leaves 0664.
            if (::stat(path.c_str(), &existing) == 0) {
                ::fchmod(fd, existing.st_mode & 07777);
            } else {
                const mode_t mask = ::umask(0);
                ::umask(mask);
                ::fchmod(fd, 0666 & ~mask);
            }
        }
        return file;
    }

    std::error_code replace(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
    }

    std::error_code renameNoReplace(const std::string& from, const std::string& to) override {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return {};
        }
        // These two codes stand for an unsupported flag; others, such as EEXIST for a taken name,
        // are the real answer. The fallback links before it unlinks, so the content has a name at
        // every moment.
        if (errno != EINVAL && errno != ENOSYS) {
            return lastError();
        }
        // A file system without RENAME_NOREPLACE: link() refuses an existing name as well.
        if (::link(from.c_str(), to.c_str()) != 0) {
            return lastError();
        }
        ::unlink(from.c_str());
        return {};
    }

    std::error_code remove(const std::string& path) override {
        return ::unlink(path.c_str()) == 0 ? std::error_code() : lastError();
    }

    std::error_code createDirectories(const std::string& path) override {
        std::error_code error;
        fs::create_directories(path, error);
        return error;
    }

    // stat follows symbolic links, so a link counts as what it points to. A dangling one is
    // Missing, and so is a path whose directory may not be searched.
    FileKind kindOf(const std::string& path) override {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            return FileKind::Missing;
        }
        if (S_ISDIR(info.st_mode)) {
            return FileKind::Directory;
        }
        return S_ISREG(info.st_mode) ? FileKind::File : FileKind::Other;
    }

    bool isWritable(const std::string& path) override { return ::access(path.c_str(), W_OK) == 0; }

    void removeTreeInBackground(const std::string& path) override {
        native::startTreeRemoval(path);
    }
};

}  // namespace

FileSystem& systemFileSystem() {
    static PosixFileSystem system;
    return system;
}

std::string programFilePath() {
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

fs::path nativePath(const std::string& path) {
    return fs::path(path);
}

std::string pathString(const fs::path& path) {
    return path.string();
}

// Returns text only when joining a group would help; in other cases, and when a lookup fails, the
// result is empty.
std::string writeAccessHint(const std::string& path) {
    const std::string folder = directoryOf(path).empty() ? "." : directoryOf(path);
    struct stat info {};
    // The order counts: stat fills `info` for the mode test, and access comes last so that errno
    // is its own. EACCES leaves out other causes, such as EROFS on a read-only file system, which
    // group membership would not cure.
    if (::stat(folder.c_str(), &info) != 0 || ::access(folder.c_str(), W_OK) == 0 ||
        errno != EACCES || (info.st_mode & S_IWGRP) == 0) {
        return {};
    }
    // Only a folder its group may write, and a user outside that group: the shared
    // station folder of an installed package.
    const int count = ::getgroups(0, nullptr);
    // getgroups gives -1 on failure; without max() that would turn into a huge vector size.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0 && ::getgroups(count, groups.data()) != count) {
        return {};
    }
    // The effective group is compared separately because getgroups need not list it.
    if (info.st_gid == ::getegid() ||
        std::find(groups.begin(), groups.end(), info.st_gid) != groups.end()) {
        return {};
    }
    const struct group* group = ::getgrgid(info.st_gid);
    const struct passwd* user = ::getpwuid(::geteuid());
    if (group == nullptr || user == nullptr) {
        return {};
    }
    // The records belong to the C library and later lookups may overwrite them, so the names are
    // copied.
    const std::string groupName = group->gr_name;
    const std::string userName = user->pw_name;
    return "the user " + userName + " is not in the group " + groupName + " that may write " +
           folder + ": add the user with \"adduser " + userName + " " + groupName +
           "\" (as root), then log in again";
}

// An inode number is unique only within its device, so both are needed. Two paths with equal pairs
// lead to the same file, also through hard or symbolic links.
std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

void writeStandardOutput(const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 sets no errno, so it is reported as a full device; without this case the
        // loop might not end.
        if (n <= 0) {
            throw std::runtime_error(
                "Cannot write to standard output: " +
                (n < 0 ? lastError() : std::make_error_code(std::errc::no_space_on_device))
                    .message());
        }
        // A pipe may take only part: if 60 of 100 bytes go out, the next pass sends the 40 from
        // offset 60.
        done += static_cast<std::size_t>(n);
    }
}

std::tm localTime(std::time_t time) {
    std::tm local{};
    ::localtime_r(&time, &local);
    return local;
}

namespace native {

std::FILE* openForReading(const std::string& path) {
    return std::fopen(path.c_str(), "rbe");  // "e": close on exec
}

namespace {

// The temporary files being written, for the signal handler: a path is complete before its
// slot is marked live, and the handler only reads live slots.
struct TemporarySlot {
    // A slot goes from Free to Filling to Live and back to Free. Filling keeps other threads from
    // claiming it and the handler from reading a half-written path.
    enum : int { Free, Filling, Live };
    std::atomic<int> state{Free};
    char path[4096] = {};
};
TemporarySlot temporaries[8];

const int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeTemporaries(int signal) {
    // Only unlink, sigaction and raise: all async-signal-safe.
    for (TemporarySlot& slot : temporaries) {
        if (slot.state.load(std::memory_order_acquire) == TemporarySlot::Live) {
            ::unlink(slot.path);
        }
    }
    // The default action must be back before raise, or the signal would run this handler again and
    // the program would not end.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);  // delivered as the handler returns: the program ends as it would have
}

void handleTerminationOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kTerminationSignals) {
            // With SA_SIGINFO the handler is kept in sa_sigaction instead, so the flag is tested
            // before sa_handler is read.
            struct sigaction old {};
            // A signal the program ignores (nohup) or handles itself is left as it is.
            if (::sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
                old.sa_handler != SIG_DFL) {
                continue;
            }
            struct sigaction action {};
            action.sa_handler = removeTemporaries;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

}  // namespace

RemovedOnTermination::RemovedOnTermination(const std::string& path) {
    // The longest path that fits is 4095 bytes plus the closing zero. A longer one is not recorded
    // and slot_ stays -1, as it does when all eight slots are taken.
    if (path.size() >= sizeof temporaries[0].path) {
        return;
    }
    handleTerminationOnce();
    for (int i = 0; i < static_cast<int>(std::size(temporaries)); ++i) {
        // A failed compare_exchange_strong overwrites `free` with the state it found, so it is set
        // anew for each slot.
        int free = TemporarySlot::Free;
        if (temporaries[i].state.compare_exchange_strong(free, TemporarySlot::Filling)) {
            std::memcpy(temporaries[i].path, path.c_str(), path.size() + 1);
            // The release pairs with the acquire in removeTemporaries: a handler that sees Live
            // also sees the whole path.
            temporaries[i].state.store(TemporarySlot::Live, std::memory_order_release);
            slot_ = i;
            return;
        }
    }
}

// Gives the slot back without touching the file, so a later signal leaves that path alone.
RemovedOnTermination::~RemovedOnTermination() {
    if (slot_ >= 0) {
        temporaries[slot_].state.store(TemporarySlot::Free, std::memory_order_release);
    }
}

}  // namespace native

}  // namespace platform
