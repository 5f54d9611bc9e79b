/*
 * Passes the question to the throttle that each object owns.
 */
#include "common/DebugMessage.h"

bool IDebugMessage::ShouldReport() { return throttle_.ShouldReport(); }
