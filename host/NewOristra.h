// Everything a host needs to load and drive the NewOristra capture driver.
#pragma once

#include "CapabilityQuery.h"
#include "CaptureDriver.h"
#include "CaptureSettings.h"
#include "DebugInfo.h"
#include "DigitalIO.h"
#include "Exports.h"
#include "Frames.h"
#include "HostTypes.h"
#include "IOHandler.h"
#include "Ptz.h"
#include "StreamSettings.h"
#include "VideoCapture.h"
