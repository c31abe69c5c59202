#pragma once

#include <QImage>
#include <string>

namespace platform {

// Decodes a JPEG file with libjpeg. Throws std::runtime_error carrying
// libjpeg's own message when the file cannot be opened or decoded.
QImage loadJpeg(const std::string& path);

}  // namespace platform
