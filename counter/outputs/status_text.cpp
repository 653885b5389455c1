/*
 * Formats the run's status text from a broken-down local time, using fixed English day and month
 * names.
 */
#include "counter/outputs/status_text.h"

#include <cstdio>

namespace counter {

std::string buildStatusText(const std::tm& t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Example: hour 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM. The wrapped indexes below keep
  // out-of-range weekday or month fields inside the name tables.
  int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  char text[96];
  std::snprintf(text, sizeof text, "Last Update: %s, %s %02d %04d at %02d:%02d %s by Tallix %s",
                kDays[(t.tm_wday % 7 + 7) % 7], kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_mday,
                t.tm_year + 1900, hour12, t.tm_min, t.tm_hour < 12 ? "AM" : "PM", kVersionText);
  return text;
}

}  // namespace counter
