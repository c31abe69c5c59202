#pragma once

// The former name, kept only while the files that still use it are changed.
#include "reader/operator_view.h"

namespace reader {
using OperatorPanel = OperatorView;
}  // namespace reader
