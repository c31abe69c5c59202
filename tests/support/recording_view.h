#pragma once

#include <map>
#include <string>
#include <vector>

#include "reader/operator_view.h"

// The window's side of the reader sequences, recorded: field texts and colours
// (with the colour each text was shown on), the selection, and the log.
struct RecordingView : reader::OperatorView {
    struct Shown {
        std::string text;
        std::uint32_t colour;
        bool operator==(const Shown&) const = default;
    };

    std::map<reader::Field, std::string> text;
    std::map<reader::Field, std::uint32_t> colour;
    std::vector<Shown> detectHistory;  // every text of the detection line, on its colour then
    std::vector<std::string> logLines;
    std::string model, current, code;
    std::vector<std::string> items;

    void setText(reader::Field field, const std::string& value) override {
        text[field] = value;
        if (field == reader::Field::Detect) {
            detectHistory.push_back({value, colourOf(field)});
        }
    }
    void setColor(reader::Field field, std::uint32_t value) override { colour[field] = value; }
    std::string modelText() const override { return model; }
    std::string currentText() const override { return current; }
    std::vector<std::string> currentItems() const override { return items; }
    std::string codeText() const override { return code; }
    void log(const std::string& message) override { logLines.push_back(message); }

    std::uint32_t colourOf(reader::Field field) const {
        const auto found = colour.find(field);
        return found == colour.end() ? reader::kGray : found->second;
    }
};
