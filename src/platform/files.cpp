#include "platform/files.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/files_native.h"

namespace fs = std::filesystem;

namespace platform {

std::string directoryOf(const std::string& path) {
    return pathString(nativePath(path).parent_path());
}

std::string baseNameOf(const std::string& path) {
    return pathString(nativePath(path).stem());
}

std::string replaceExtension(const std::string& path, const std::string& extension) {
    fs::path result = nativePath(path);
    result.replace_extension(nativePath(extension));
    return pathString(result);
}

bool readWholeFile(const std::string& path, std::string& content) {
    content.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(native::openForReading(path),
                                                         &std::fclose);
    if (!file) {
        return false;
    }
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, n);
    }
    return std::ferror(file.get()) == 0;
}

bool isExistingFile(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    const auto status = fs::status(nativePath(path), error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

std::error_code writeAll(WritableFile& file, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        std::size_t written = 0;
        if (const std::error_code error =
                file.write(data.data() + done, data.size() - done, written)) {
            return error;
        }
        if (written == 0) {
            // No progress and no error: treat as a full disk rather than loop.
            return std::make_error_code(std::errc::no_space_on_device);
        }
        done += written;
    }
    return {};
}

namespace {

bool isRefusal(const std::error_code& error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

// Writes the content over the file from its start, cuts it to length and
// flushes it. A failure can leave the file half-written: the caller puts the
// old content back the same way.
std::error_code overwrite(FileSystem& files, const std::string& path, const std::string& content) {
    std::error_code error;
    const std::unique_ptr<WritableFile> file = files.open(path, OpenMode::Overwrite, error);
    if (!file) {
        return error;
    }
    if ((error = writeAll(*file, content)) || (error = file->truncate(content.size())) ||
        (error = file->flush())) {
        return error;
    }
    return file->close();
}

}  // namespace

bool sameFile(const std::string& first, const std::string& second) {
    const fs::path a = nativePath(first), b = nativePath(second);
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) {
        return fs::equivalent(a, b, error);
    }
    const auto resolved = [](const fs::path& path) {
        std::error_code ignored;
        return fs::weakly_canonical(fs::absolute(path, ignored), ignored);
    };
    const fs::path resolvedA = resolved(a);
    return !resolvedA.empty() && resolvedA == resolved(b);
}

namespace {

// A piece that could not be written: ends `produce` with the file's own error.
struct PieceNotWritten {
    std::error_code error;
};

}  // namespace

SaveMethod writeFileAtomically(const std::string& path, const std::string& content,
                               FileSystem& files, InPlace inPlace) {
    return writeFileAtomically(
        path, [&](const std::function<void(const std::string&)>& write) { write(content); }, files,
        inPlace);
}

SaveMethod writeFileAtomically(const std::string& path, const ContentPieces& produce,
                               FileSystem& files, InPlace inPlace) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("Cannot write file " + path + ": " + why);
    };
    if (path.empty()) {
        fail("no file name");
    }
    const FileKind kind = files.kindOf(path);
    if (kind != FileKind::Missing && !files.isWritable(path)) {
        fail("the file is read-only");
    }

    std::error_code error;
    std::string temp;
    std::unique_ptr<WritableFile> file = files.createTemporaryBeside(path, temp, error);
    if (!file) {
        if (kind != FileKind::File || !isRefusal(error) || inPlace == InPlace::Refused) {
            fail(error.message());
        }
        // A writable file in a folder we may not add to: rewrite it where it is,
        // keeping its old bytes to put back if that goes wrong half-way.
        std::string content;
        produce([&](const std::string& piece) { content += piece; });
        std::string old;
        if (!readWholeFile(path, old)) {
            fail("the file cannot be read back before rewriting it");
        }
        if (const std::error_code inPlace = overwrite(files, path, content)) {
            overwrite(files, path, old);
            fail(inPlace.message());
        }
        return SaveMethod::InPlace;
    }

    // Ctrl+C or a kill while it is written leaves no hidden file behind.
    const native::RemovedOnTermination removedOnSignal(temp);
    const auto discard = [&] {
        file.reset();
        files.remove(temp);
    };
    try {
        produce([&](const std::string& piece) {
            if (const std::error_code failed = writeAll(*file, piece)) {
                throw PieceNotWritten{failed};
            }
        });
    } catch (const PieceNotWritten& notWritten) {
        discard();
        fail(notWritten.error.message());
    } catch (...) {
        discard();
        throw;
    }
    if ((error = file->flush()) || (error = file->close()) || (error = files.replace(temp, path))) {
        discard();
        fail(error.message());
    }
    return SaveMethod::Replaced;
}

const KeptFile* keptFileNamed(const std::string& path, const std::vector<KeptFile>& kept) {
    // The name itself, and what its links lead to: a dangling link to a kept file that is not
    // there yet (the offline buffer before an outage) would create it.
    std::string target;
    try {
        target = linkTarget(path);
    } catch (const std::runtime_error&) {
        target = path;
    }
    for (const KeptFile& file : kept) {
        if (!file.path.empty() && (sameFile(path, file.path) || sameFile(target, file.path))) {
            return &file;
        }
    }
    return nullptr;
}

std::string linkTarget(const std::string& path) {
    // As many links as the system itself follows before it gives up (ELOOP).
    constexpr int kMostLinks = 40;
    fs::path current = nativePath(path);
    for (int link = 0; link <= kMostLinks; ++link) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) {
            return pathString(current);
        }
        const fs::path next = fs::read_symlink(current, error);
        if (error) {
            return pathString(current);
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    throw std::runtime_error("Cannot write file " + path + ": too many symbolic links");
}

void writeNamedFile(const std::string& path, const std::string& content, InPlace inPlace,
                    FileSystem& files) {
    writeNamedFile(
        path, [&](const std::function<void(const std::string&)>& write) { write(content); },
        inPlace, files);
}

void writeNamedFile(const std::string& path, const ContentPieces& produce, InPlace inPlace,
                    FileSystem& files) {
    // The kind asked through the name itself: a link the system resolves on its own, such as
    // /dev/stdout leading to a pipe, has no target one could write beside.
    switch (files.kindOf(path)) {
        case FileKind::Missing:
        case FileKind::File:
            writeFileAtomically(linkTarget(path), produce, files, inPlace);
            return;
        case FileKind::Directory:
            throw std::runtime_error("Cannot write file " + path + ": it is a folder");
        case FileKind::Other:
            break;
    }
    // A device or a pipe: nothing to rename over, and nothing to cut or flush.
    std::error_code error;
    const std::unique_ptr<WritableFile> file = files.open(path, OpenMode::Overwrite, error);
    if (file) {
        try {
            produce([&](const std::string& piece) {
                if (const std::error_code failed = writeAll(*file, piece)) {
                    throw PieceNotWritten{failed};
                }
            });
            error = file->close();
        } catch (const PieceNotWritten& notWritten) {
            error = notWritten.error;
        }
    }
    if (!file || error) {
        throw std::runtime_error("Cannot write file " + path + ": " + error.message());
    }
}

namespace native {

// Shared by both platforms: the thread owns its copy of the path and touches
// nothing else, so it may outlive main().
void startTreeRemoval(const std::string& path) {
    std::thread([dir = nativePath(path)]() noexcept {
        try {
            std::error_code error;
            fs::remove_all(dir, error);
        } catch (...) {
        }
    }).detach();
}

}  // namespace native

std::optional<std::string> standardInputLine() {
    std::string line;
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
    }
    if (c == EOF && line.empty()) {
        return std::nullopt;
    }
    return line;
}

}  // namespace platform
