// Times as a report gives them: UTC, ISO 8601, to the second.
#pragma once

#include <cstdint>

// Room for the text, its end included: "2026-12-25T16:18:31Z".
constexpr int UTC_TIME_BYTES = 32;

// The moment, in seconds since 1970-01-01 00:00:00 UTC, as "YYYY-MM-DDTHH:MM:SSZ"
// (a year past 9999 takes more digits, one before 1 a minus sign).
void utc_time_text(std::int64_t seconds, char (&text)[UTC_TIME_BYTES]);
