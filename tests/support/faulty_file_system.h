#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_system.h"

// The system's file system with chosen steps made to fail, for the writers'
// fault tests: a full disk, a refused folder, an I/O error on flush, ...
class FaultyFileSystem : public platform::FileSystem {
public:
    enum class Step {
        CreateTemporary,
        OpenAppend,  // OpenMode::Append and AppendOrCreate
        OpenOverwrite,
        Write,
        Truncate,
        Flush,
        Close,
        Replace,
        RenameNoReplace,
        CreateDirectories,
    };

    // The step's call number `skip` + 1 and the `times` - 1 after it fail with
    // `error`. A failing write first writes `accepted` bytes when that is not 0,
    // reporting them as a short write, and fails at the next write.
    struct Fault {
        Step step;
        std::errc error;
        int skip = 0;
        int times = 1;
        std::size_t accepted = 0;
    };

    void add(const Fault& fault) { faults_.push_back(fault); }

    std::unique_ptr<platform::WritableFile> open(const std::string& path, platform::OpenMode mode,
                                                 std::error_code& error) override {
        const Step step =
            mode == platform::OpenMode::Overwrite ? Step::OpenOverwrite : Step::OpenAppend;
        if ((error = trip(step))) {
            return nullptr;
        }
        return wrap(real_.open(path, mode, error));
    }
    std::unique_ptr<platform::WritableFile> createTemporaryBeside(const std::string& path,
                                                                  std::string& tempPath,
                                                                  std::error_code& error) override {
        if ((error = trip(Step::CreateTemporary))) {
            return nullptr;
        }
        return wrap(real_.createTemporaryBeside(path, tempPath, error));
    }
    std::error_code replace(const std::string& from, const std::string& to) override {
        const std::error_code error = trip(Step::Replace);
        return error ? error : real_.replace(from, to);
    }
    std::error_code renameNoReplace(const std::string& from, const std::string& to) override {
        const std::error_code error = trip(Step::RenameNoReplace);
        return error ? error : real_.renameNoReplace(from, to);
    }
    std::error_code remove(const std::string& path) override { return real_.remove(path); }
    std::error_code createDirectories(const std::string& path) override {
        const std::error_code error = trip(Step::CreateDirectories);
        return error ? error : real_.createDirectories(path);
    }
    platform::FileKind kindOf(const std::string& path) override { return real_.kindOf(path); }
    bool isWritable(const std::string& path) override { return real_.isWritable(path); }
    void removeTreeInBackground(const std::string& path) override {
        real_.removeTreeInBackground(path);
    }

private:
    class File : public platform::WritableFile {
    public:
        File(FaultyFileSystem& owner, std::unique_ptr<platform::WritableFile> real)
            : owner_(owner), real_(std::move(real)) {}
        std::error_code write(const char* data, std::size_t size, std::size_t& written) override {
            written = 0;
            if (pending_) {
                return std::exchange(pending_, {});
            }
            std::size_t accepted = 0;
            if (const std::error_code error = owner_.trip(Step::Write, &accepted)) {
                if (accepted == 0) {
                    return error;
                }
                pending_ = error;
                size = std::min(size, accepted);
            }
            return real_->write(data, size, written);
        }
        std::error_code truncate(std::uint64_t size) override {
            const std::error_code error = owner_.trip(Step::Truncate);
            return error ? error : real_->truncate(size);
        }
        std::error_code size(std::uint64_t& size) override { return real_->size(size); }
        std::error_code flush() override {
            const std::error_code error = owner_.trip(Step::Flush);
            return error ? error : real_->flush();
        }
        std::error_code close() override {
            const std::error_code closed = real_->close();
            const std::error_code error = owner_.trip(Step::Close);
            return error ? error : closed;
        }

    private:
        FaultyFileSystem& owner_;
        std::unique_ptr<platform::WritableFile> real_;
        std::error_code pending_;
    };

    std::unique_ptr<platform::WritableFile> wrap(std::unique_ptr<platform::WritableFile> real) {
        if (!real) {
            return nullptr;
        }
        return std::make_unique<File>(*this, std::move(real));
    }

    std::error_code trip(Step step, std::size_t* accepted = nullptr) {
        const int call = calls_[static_cast<std::size_t>(step)]++;
        for (const Fault& fault : faults_) {
            if (fault.step == step && call >= fault.skip && call < fault.skip + fault.times) {
                if (accepted != nullptr) {
                    *accepted = fault.accepted;
                }
                return std::make_error_code(fault.error);
            }
        }
        return {};
    }

    platform::FileSystem& real_ = platform::systemFileSystem();
    std::vector<Fault> faults_;
    int calls_[10] = {};
};
