#pragma once
// CFirmwareUpgrade: loading a new firmware image through the instrument's
// boot loader (UpgradeFirmware) and writing a sensor head configuration
// (WriteHeadConfig). Both work through a connected CZorvComm and leave an
// error id and a text, which the link's LastErrorText() repeats.

#include "link/Clock.h"
#include "link/ZorvComm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestra {

class CFirmwareUpgrade
{
public:
    explicit CFirmwareUpgrade(CZorvComm& link, IClock& clock = SystemClock());

    // The whole upgrade; `baud` is the rate for the image transfer.
    bool UpgradeFirmware(const std::string& path, std::int32_t baud);
    // Writes the head configuration of `path` (empty: the link's current
    // one) and reads it back; `eraseRecorder` then erases the recorder.
    bool WriteHeadConfig(const std::string& path, bool eraseRecorder);

    int ErrorId() const { return errorId_; }
    const std::string& LastErrorText() const { return lastError_; }
    bool UserCancelled() const { return userCancelled_; }
    // Whether the last upgrade verified by reading the image back.
    bool VerifiedByReadBack() const { return readBack_; }

private:
    bool Fail(int id, std::string text);
    // A failure of the exchange with the boot loader: the hints are added
    // and the text is shown when the link shows errors.
    bool FailExchange(int id, std::string text);
    bool FailFile(int id, std::string text);
    void Wait(std::uint32_t ms);
    bool ConfigureBaud(std::uint32_t baud);
    bool EnterBootLoader();
    bool SendImage(const std::vector<std::uint8_t>& image);
    bool ReadBack(const std::vector<std::uint8_t>& image);
    bool ReadExactly(std::uint8_t* out, std::size_t n, std::uint32_t timeoutMs);
    bool Cancelled();
    bool BootNewFirmware(std::uint32_t rate);

    CZorvComm& link_;
    IClock& clock_;
    int errorId_ = 0;
    std::string lastError_;
    bool userCancelled_ = false;
    bool readBack_ = false;
};

} // namespace kestra
