#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reader {

// Colours in the 0x00BBGGRR encoding the station has always used.
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kGreen = 0x008000;
constexpr std::uint32_t kGray = 0x808080;
constexpr std::uint32_t kYellow = 0x00FFFF;

enum class Field { Detect, ReadResult, ReadCode, ReadCurrent, WriteResult };

// What the reader sequences see of the operator's window: the fields they fill,
// the selection they read and the operation log. The window implements it; the
// command line and tests implement it without a window.
class OperatorView {
public:
    virtual ~OperatorView() = default;

    virtual void setText(Field field, const std::string& text) = 0;
    virtual void setColor(Field field, std::uint32_t colour) = 0;

    virtual std::string modelText() const = 0;    // shown text of the model list
    virtual std::string currentText() const = 0;  // shown text of the current list
    virtual std::vector<std::string> currentItems() const = 0;
    virtual std::string codeText() const = 0;  // the write side's code field

    virtual void log(const std::string& message) = 0;
};

}  // namespace reader
