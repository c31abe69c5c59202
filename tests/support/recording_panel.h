#pragma once

// The former name, kept only while the tests that still use it are changed.
#include "recording_view.h"

using RecordingPanel = RecordingView;
