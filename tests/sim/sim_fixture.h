#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "canned_answers.h"
#include "reader/reader_binding.h"

namespace simtest {

struct Reply {
    std::int32_t result;
    std::string text;
    bool operator==(const Reply&) const = default;
};

inline void PrintTo(const Reply& reply, std::ostream* out) {
    *out << "{" << reply.result << ", \"" << reply.text << "\"}";
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own simulator directory through CR95HF_SIM_DIR and talks to
// the built library through the tool's binding.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cr95hf-sim-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ::setenv("CR95HF_SIM_DIR", dir_.c_str(), 1);
    }

    void TearDown() override {
        ::unsetenv("CR95HF_SIM_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void writeFile(const char* name, const std::string& text) const {
        std::ofstream(dir_ / name) << text;
    }
    void scenario(const std::string& text) const { writeFile("cr95hf-sim.ini", text); }
    void state(const std::string& text) const { writeFile("cr95hf-sim.state", text); }

    // Protocol selection lives in the loaded library, which may outlive one
    // binding: pull the board out and back in so every test starts afresh.
    void replug() {
        const auto ini = dir_ / "cr95hf-sim.ini";
        const std::optional<std::string> saved =
            std::filesystem::exists(ini) ? std::optional(readFile(ini)) : std::nullopt;
        scenario("plugged = no\n");
        reader_.USBhandlecheck();
        if (saved) {
            scenario(*saved);
        } else {
            std::filesystem::remove(ini);
        }
    }

    void connectAndSelect() {
        replug();
        ASSERT_EQ(reader_.USBconnect(), 0);
        ASSERT_EQ(select("010D"), (Reply{0, "0000"}));
    }

    static reader::RequestBuffer request(const std::string& text) {
        reader::RequestBuffer buffer{};
        EXPECT_LT(text.size(), buffer.size());
        text.copy(buffer.data(), buffer.size() - 1);
        return buffer;
    }

    Reply sendReceive(const std::string& text) {
        reader::ResponseBuffer response{};
        const auto result = reader_.SendReceive(request(text), response);
        return {result, reader::textOf(response)};
    }
    Reply select(const std::string& text) {
        reader::ResponseBuffer response{};
        const auto result = reader_.Select(request(text), response);
        return {result, reader::textOf(response)};
    }
    template <typename Call>
    Reply withResponse(Call call) {
        reader::ResponseBuffer response{};
        const auto result = call(response);
        return {result, reader::textOf(response)};
    }
    Reply echo() {
        return withResponse([this](auto& r) { return reader_.Echo(r); });
    }
    Reply dllRevision() {
        return withResponse([this](auto& r) { return reader_.GetDLLrev(r); });
    }
    Reply mcuRevision() {
        return withResponse([this](auto& r) { return reader_.getMCUrev(r); });
    }

    std::filesystem::path dir_;
    reader::ReaderBinding reader_{SIM_LIBRARY};
};

}  // namespace simtest
