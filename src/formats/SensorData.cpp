/*
 * Turns a framed system data (0x11) or compass sensor (0x02) record into the fields of
 * CSensorData. Decode checks the frame, picks a decoder by the id byte and requires the record to
 * be at least as long as that id's layout. Only then does it copy the decode settings and
 * overwrite the fields, so a rejected record leaves the object as it was. System data carries its
 * own sound speed, while the compass decoder works it out from the settings and the decoded
 * temperature and pressure.
 */
#include "formats/SensorData.h"

#include "formats/DataRecordLayout.h"
#include "formats/RecordFraming.h"
#include "formats/SoundSpeed.h"
#include "formats/SystemTimeClock.h"

namespace kestra {

bool CSensorData::Decode(ByteSpan record, const RecordDecodeSettings& settings,
                         const CSystemTime* reception)
{
    if (!CheckRecord(record)) return false;
    const std::size_t length = ContextFreeRecordLength(record);
    switch (record[1]) {
    case RecordId::SystemData:
        if (length < SystemDataLayout::Bytes) return false;
        // The settings go in first because the decoders read them: the analog input modes for
        // system data, and the salinity and fixed sound speed choice for the compass record.
        TakeSettings(settings);
        DecodeSystemData(record, reception);
        return true;
    case RecordId::CompassSensor:
        if (length < CompassSensorLayout::Bytes) return false;
        TakeSettings(settings);
        DecodeCompassSensor(record, reception);
        return true;
    default:
        return false;
    }
}

void CSensorData::TakeSettings(const RecordDecodeSettings& settings)
{
    m_fixedSoundSpeed = settings.soundSpeed;
    m_salinity = settings.salinity;
    m_useFixedSoundSpeed = settings.fixedSoundSpeed;
    m_input1 = settings.input1;
    m_input2 = settings.input2;
}

void CSensorData::DecodeSystemData(ByteSpan record, const CSystemTime* reception)
{
    namespace L = SystemDataLayout;
    m_time = DecodeClock(record.subspan(L::Clock, kClockBytes));
    // Without a reception time the record's own clock stands in.
    m_receptionTime = reception ? *reception : m_time;
    m_battery = GetU16(record, L::Battery) * Scale::Battery;
    m_soundSpeed = GetU16(record, L::SoundSpeed) * Scale::SoundSpeed;
    m_heading = GetI16(record, L::Heading) * Scale::Angle;
    m_pitch = GetI16(record, L::Pitch) * Scale::Angle;
    m_roll = GetI16(record, L::Roll) * Scale::Angle;
    m_temperature = GetI16(record, L::Temperature) * Scale::Temperature;
    m_error = GetU8(record, L::Error);
    m_status = GetU8(record, L::Status);
    const std::uint16_t slow = GetU16(record, L::SlowAnalogInput);
    // The record has one slow analog word, and each input set to Slow receives it, so both inputs
    // can show the same value; an input in any other mode reads 0.
    m_analog1 = m_input1 == AnalogInputMode::Slow ? slow : 0;
    m_analog2 = m_input2 == AnalogInputMode::Slow ? slow : 0;
}

void CSensorData::DecodeCompassSensor(ByteSpan record, const CSystemTime* reception)
{
    namespace L = CompassSensorLayout;
    // The compass record has no clock, so the fallback is whatever time the last system data
    // record left, or the empty time if none has come.
    m_receptionTime = reception ? *reception : m_time;
    m_battery = GetU16(record, L::Battery) * Scale::Battery;
    m_heading = GetI16(record, L::Heading) * Scale::Angle;
    m_pitch = GetI16(record, L::Pitch) * Scale::Angle;
    m_roll = GetI16(record, L::Roll) * Scale::Angle;
    const std::uint8_t pressureHigh = GetU8(record, L::PressureHigh);
    m_status = static_cast<std::int8_t>(pressureHigh);
    // Pressure is a 24-bit count: high byte 1 and low word 2 give 65538 before scaling.
    m_pressure = (pressureHigh * 65536.0 + GetU16(record, L::PressureLow)) * Scale::Pressure;
    m_temperature = GetI16(record, L::Temperature) * Scale::Temperature;
    for (std::size_t i = 0; i < 3; ++i) m_magnetometer[i] = GetI16(record, L::Magnetometer + 2 * i);
    // The pressure is divided by Scale::DbarPerBar to turn dbar into the bar that SoundSpeedUnesco
    // takes.
    m_soundSpeed = m_useFixedSoundSpeed
                       ? m_fixedSoundSpeed
                       : SoundSpeedUnesco(m_temperature, m_salinity, m_pressure / Scale::DbarPerBar);
}

} // namespace kestra
