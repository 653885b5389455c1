// The "Last Update" text shown in every menu and header file of a run.
#pragma once

#include <ctime>
#include <string>

namespace counter {

inline constexpr const char* kVersionText = "v1.03";

// "Last Update: Tue, Mar 05 1991 at 09:07 PM by Tallix v1.03" for the local
// time given; English names whatever the locale.
std::string buildStatusText(const std::tm& localTime);

}  // namespace counter
