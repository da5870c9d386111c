/*
 * Converts a record's calendar time to seconds since 1970 and maps IMU data type bytes to the name
 * and unit tables of their value columns.
 */
#include "conversion/RecordSink.h"

#include <iterator>

namespace kestra {

double EpochSeconds(const RecordTime& t)
{
    // Days from the civil date (proleptic Gregorian).
    const int y = t.year - (t.month <= 2 ? 1 : 0);
    // Years are counted from March, so the leap day ends a year; era is a floored division by 400,
    // which is why negative years subtract 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (t.month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + t.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from the shifted calendar's day 0 to 1970-01-01. Traced for that
    // day: y 1969, era 4, yoe 369, mp 10, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 =
    // 0.
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
    // days is long long, so days * 86400 does not overflow int.
    return static_cast<double>(days * 86400 + t.hour * 3600 + t.minute * 60 + t.second);
}

namespace {

constexpr ImuColumn kD2[] = {
    {"stabilized_acceleration_x", "m s-2"}, {"stabilized_acceleration_y", "m s-2"}, {"stabilized_acceleration_z", "m s-2"},
    {"angular_rate_x", "degree s-1"}, {"angular_rate_y", "degree s-1"}, {"angular_rate_z", "degree s-1"},
    {"stabilized_magnetometer_x", "gauss"}, {"stabilized_magnetometer_y", "gauss"}, {"stabilized_magnetometer_z", "gauss"},
};
constexpr ImuColumn kD3[] = {
    {"delta_angle_x", "degree"}, {"delta_angle_y", "degree"}, {"delta_angle_z", "degree"},
    {"delta_velocity_x", "m s-1"}, {"delta_velocity_y", "m s-1"}, {"delta_velocity_z", "m s-1"},
    {"magnetic_field_x", "gauss"}, {"magnetic_field_y", "gauss"}, {"magnetic_field_z", "gauss"},
};
constexpr ImuColumn kC3[] = {
    {"delta_angle_x", "degree"}, {"delta_angle_y", "degree"}, {"delta_angle_z", "degree"},
    {"delta_velocity_x", "m s-1"}, {"delta_velocity_y", "m s-1"}, {"delta_velocity_z", "m s-1"},
    {"orientation_11", "1"}, {"orientation_12", "1"}, {"orientation_13", "1"},
    {"orientation_21", "1"}, {"orientation_22", "1"}, {"orientation_23", "1"},
    {"orientation_31", "1"}, {"orientation_32", "1"}, {"orientation_33", "1"},
};
constexpr ImuColumn kCC[] = {
    {"acceleration_x", "m s-2"}, {"acceleration_y", "m s-2"}, {"acceleration_z", "m s-2"},
    {"angular_rate_x", "degree s-1"}, {"angular_rate_y", "degree s-1"}, {"angular_rate_z", "degree s-1"},
    {"magnetometer_x", "gauss"}, {"magnetometer_y", "gauss"}, {"magnetometer_z", "gauss"},
    {"orientation_11", "1"}, {"orientation_12", "1"}, {"orientation_13", "1"},
    {"orientation_21", "1"}, {"orientation_22", "1"}, {"orientation_23", "1"},
    {"orientation_31", "1"}, {"orientation_32", "1"}, {"orientation_33", "1"},
};

} // namespace

// An unknown type gets a null table and a count of 0, so a caller looping to the count reads
// nothing; kCC's 18 entries fill all kMaxImuValues.
int ImuColumns(std::uint8_t type, const ImuColumn** columns)
{
    switch (type) {
    case 0xD2: *columns = kD2; return static_cast<int>(std::size(kD2));
    case 0xD3: *columns = kD3; return static_cast<int>(std::size(kD3));
    case 0xC3: *columns = kC3; return static_cast<int>(std::size(kC3));
    case 0xCC: *columns = kCC; return static_cast<int>(std::size(kCC));
    default: *columns = nullptr; return 0;
    }
}

} // namespace kestra
