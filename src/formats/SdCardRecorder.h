#pragma once
// Whether an instrument records on an SD card: the logger module on a
// family and firmware that have it. Wrapping, the recorder size, the baud
// rate and the deployment log all depend on it.

namespace kestra {

class CZorvConf;

bool HasSdCardRecorder(const CZorvConf& conf);

} // namespace kestra
