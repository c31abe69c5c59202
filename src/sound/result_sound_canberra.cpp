// The desktop's sound theme through libcanberra, loaded at run time: a station without the
// library or without a sound device plays nothing, and that is not an error. The library is
// asked on a thread of its own, so a sound server that is slow to answer never holds a device.
#include <dlfcn.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "sound/result_sound.h"

namespace sound {
namespace {

// libcanberra's C interface (its public API, as documented with the library).
struct ca_context;
using ContextCreate = int (*)(ca_context**);
using ContextDestroy = int (*)(ca_context*);
using ContextPlay = int (*)(ca_context*, std::uint32_t, ...);

// The freedesktop sound theme's names for a finished task and an error.
const char* eventId(Cue cue) {
    return cue == Cue::Pass ? "complete" : "dialog-error";
}

class Canberra {
public:
    Canberra() {
        library_ = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            return;
        }
        auto create = reinterpret_cast<ContextCreate>(::dlsym(library_, "ca_context_create"));
        destroy_ = reinterpret_cast<ContextDestroy>(::dlsym(library_, "ca_context_destroy"));
        play_ = reinterpret_cast<ContextPlay>(::dlsym(library_, "ca_context_play"));
        if (create == nullptr || destroy_ == nullptr || play_ == nullptr ||
            create(&context_) != 0) {
            context_ = nullptr;
        }
    }
    ~Canberra() {
        if (context_ != nullptr) {
            destroy_(context_);
        }
        if (library_ != nullptr) {
            ::dlclose(library_);
        }
    }
    Canberra(const Canberra&) = delete;
    Canberra& operator=(const Canberra&) = delete;

    void play(Cue cue) {
        if (context_ != nullptr) {
            // An error (no device, no theme) is the same as silence here.
            play_(context_, 0, "event.id", eventId(cue), static_cast<const char*>(nullptr));
        }
    }

private:
    void* library_ = nullptr;
    ca_context* context_ = nullptr;
    ContextDestroy destroy_ = nullptr;
    ContextPlay play_ = nullptr;
};

class CanberraPlayer : public CuePlayer {
public:
    CanberraPlayer() : worker_([this] { run(); }) {}
    ~CanberraPlayer() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }

    void play(Cue cue) override {
        {
            std::lock_guard lock(mutex_);
            next_ = cue;  // a cue not played yet gives way to the newer one
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::optional<Canberra> canberra;
        for (;;) {
            Cue cue;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || next_.has_value(); });
                if (stopping_) {
                    return;
                }
                cue = *next_;
                next_.reset();
            }
            if (!canberra) {
                canberra.emplace();
            }
            canberra->play(cue);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Cue> next_;
    bool stopping_ = false;
    std::thread worker_;  // last: starts once the rest is ready
};

}  // namespace

std::unique_ptr<CuePlayer> makeSystemPlayer() {
    return std::make_unique<CanberraPlayer>();
}

}  // namespace sound
