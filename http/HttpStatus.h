// The HTTP status codes the camera requests look at.
#pragma once

#include <cstdint>

namespace korvel {

constexpr int32_t kHttpStatusOk = 200;
constexpr int32_t kHttpStatusUnauthorized = 401;

}  // namespace korvel
