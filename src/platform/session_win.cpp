#include "platform/session.h"

namespace platform {

void provideRuntimeFolder() {}

}  // namespace platform
