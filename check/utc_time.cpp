#include "check/utc_time.h"

#include "text/bounded_text.h"

namespace {

// Adds the number with at least digits digits, zeros in front.
void put_padded(bounded_text& out, std::int64_t number, int digits)
{
    char held[NUMBER_TEXT_BYTES];
    const std::string_view written = number_text(number < 0 ? -number : number, held);
    if (number < 0)
        put(out, "-");
    for (int zeros = digits - static_cast<int>(written.size()); zeros > 0; --zeros)
        put(out, "0");
    put(out, written);
}

}  // namespace

void utc_time_text(std::int64_t seconds, char (&text)[UTC_TIME_BYTES])
{
    // Days since 1970 and the second of the day, then the civil date of the day,
    // in the proleptic Gregorian calendar, counted in eras of 400 years from
    // 0000-03-01, so that a leap day ends each year.
    std::int64_t days = seconds / 86400, second = seconds % 86400;
    if (second < 0) {
        second += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 for March
    const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    bounded_text out = text_in(text);
    const struct {
        std::int64_t number;
        int digits;
        char after;
    } parts[] = {{year, 4, '-'}, {month, 2, '-'}, {day, 2, 'T'}, {second / 3600, 2, ':'},
                 {second / 60 % 60, 2, ':'}, {second % 60, 2, 'Z'}};
    for (const auto& part : parts) {
        put_padded(out, part.number, part.digits);
        put(out, std::string_view(&part.after, 1));
    }
}
