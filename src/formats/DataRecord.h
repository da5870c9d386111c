#pragma once
// Base of every decoded data record.

#include "formats/SystemTime.h"

namespace kestra {

// Marks distances and points that cannot be computed.
inline constexpr double kNoData = -99999.0;

class CDataRecord {
public:
    explicit CDataRecord(const char* name) : m_name(name) {}
    virtual ~CDataRecord() = default;

    const char* Name() const { return m_name; }

protected:
    CDataRecord(const CDataRecord&) = default;
    CDataRecord& operator=(const CDataRecord&) = default;

    // Time stamps of records that take them from the reception time: both
    // follow the supplied time; without one the previous values stay.
    static void StampReception(const CSystemTime* reception, CSystemTime& time,
                               CSystemTime& receptionTime)
    {
        if (!reception) return;
        time = *reception;
        receptionTime = *reception;
    }

private:
    const char* m_name;
};

} // namespace kestra
