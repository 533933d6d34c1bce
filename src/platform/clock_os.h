#pragma once

#include "platform/clock.h"

// What clock.cpp asks of the operating system; clock_posix.cpp and clock_windows.cpp each give it.
namespace vornik::platform::os {

DateTime LocalNow();

// The user's formats as the system states them; a picture the system does not give is left empty.
LocaleFormats SystemLocaleFormats();

}  // namespace vornik::platform::os
