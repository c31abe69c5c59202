#pragma once

#include <string>

#include "report/drawing.h"

namespace report {

// The drawing as one self-contained HTML file: every page an inline SVG, nothing fetched.
std::string htmlReport(const Drawing& drawing);

}  // namespace report
