// The statistics and spectra of a recording as one CF NetCDF-4 file: the
// window table along `window`, the spectra, window after window, along
// `spectrum_row`, as the two CSV files hold them.

#include "conversion/IsoTime.h"
#include "conversion/StatsFile.h"

#include <netcdf.h>

#include <cmath>
#include <vector>

namespace kestra {

namespace {

// Writes a recording's window statistics and spectra to one NetCDF-4 file in a single pass. Write
// defines fixed dimensions from the window count and the total number of spectrum bins. It then
// flattens each window's values into local row-major vectors and defines one double variable per
// vector through Var. Var stores each variable id with a pointer to its vector in m_pending. After
// nc_enddef, Write puts every non-empty vector in one call and closes the file; only the first
// error message is kept.
constexpr int kDeflateLevel = 1;
constexpr double kFill = NC_FILL_DOUBLE;

// Used once per output through WriteStatsNetCdf; the destructor closes a file left open by an
// early return.
class CStatsNetCdf {
public:
    explicit CStatsNetCdf(std::string path) : m_path(std::move(path)) {}
    ~CStatsNetCdf()
    {
        if (m_nc >= 0) nc_close(m_nc);
    }

    bool Write(const std::vector<StatsWindow>& windows, double fs, const std::string& input)
    {
        // NC_CLOBBER replaces any existing file. The handle is reset so that the destructor does
        // not try to close it.
        if (nc_create(m_path.c_str(), NC_CLOBBER | NC_NETCDF4, &m_nc) != NC_NOERR) {
            m_nc = -1;
            return Fail(ConversionText::UnableToOpen);
        }
        std::size_t rows = 0;
        // spectrum_row counts every frequency bin of every window; for example, two windows of 513
        // bins give 1026 rows.
        for (const StatsWindow& w : windows) rows += w.frequency.size();
        int window = -1, component = -1, stress = -1, spectrum = -1;
        // The dimensions are fixed rather than unlimited because every size is known before
        // definition: three velocity components and six stresses.
        bool ok = Text(NC_GLOBAL, "Conventions", "CF-1.8") &&
                  Text(NC_GLOBAL, "title", "Kestra acoustic Doppler velocimeter burst and window statistics") &&
                  Text(NC_GLOBAL, "history", UtcNowText() + " statistics of " + input + " by kestra") &&
                  Text(NC_GLOBAL, "date_created", UtcNowText()) &&
                  Check(nc_put_att_double(m_nc, NC_GLOBAL, "sampling_rate_hz", NC_DOUBLE, 1, &fs)) &&
                  Check(nc_def_dim(m_nc, "window", windows.size(), &window)) &&
                  Check(nc_def_dim(m_nc, "component", 3, &component)) &&
                  Check(nc_def_dim(m_nc, "stress", 6, &stress)) &&
                  Check(nc_def_dim(m_nc, "spectrum_row", rows, &spectrum));
        if (!ok) return false;

        std::vector<double> first, burst, samples, good, tke, slope, epsilon;
        std::vector<double> mean, spread, reynolds;
        std::vector<double> rowWindow, frequency, psd;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const StatsWindow& w = windows[i];
            first.push_back(static_cast<double>(w.firstSample));
            burst.push_back(w.burst);
            samples.push_back(static_cast<double>(w.stats.samples));
            good.push_back(w.stats.goodFraction);
            tke.push_back(w.stats.tke);
            slope.push_back(w.dissipation.slope);
            // A missing dissipation becomes NaN, which Var stores as the fill value.
            epsilon.push_back(w.dissipation.epsilon ? *w.dissipation.epsilon : std::nan(""));
            // These are appended whole for each window, giving the row-major order of the [window,
            // component] and [window, stress] variables; their sizes must match those dimensions.
            mean.insert(mean.end(), w.stats.mean.begin(), w.stats.mean.end());
            spread.insert(spread.end(), w.stats.stdDev.begin(), w.stats.stdDev.end());
            reynolds.insert(reynolds.end(), w.stats.reynolds.begin(), w.stats.reynolds.end());
            for (std::size_t b = 0; b < w.frequency.size(); ++b) {
                // Each spectrum row names its window counting from 1 and takes the value at bin b
                // of every psd component.
                rowWindow.push_back(static_cast<double>(i + 1));
                frequency.push_back(w.frequency[b]);
                for (const auto& p : w.psd) psd.push_back(p[b]);
            }
        }
        const int one[1] = {window};
        const int perComponent[2] = {window, component};
        const int perStress[2] = {window, stress};
        const int row[1] = {spectrum};
        const int rowComponent[2] = {spectrum, component};
        // The vectors are locals of Write. Var keeps pointers to them, which remain valid until
        // the puts below.
        ok = Var("first_sample", one, 1, nullptr, "first sample of the window (from 1)", first) &&
             Var("burst", one, 1, nullptr, "burst counter", burst) &&
             Var("samples", one, 1, nullptr, "samples in the window", samples) &&
             Var("good_fraction", one, 1, "1", "fraction of samples good in every component", good) &&
             Var("mean_velocity", perComponent, 2, "m s-1", "mean of the cleaned velocity", mean) &&
             Var("std_velocity", perComponent, 2, "m s-1", "standard deviation of the cleaned velocity", spread) &&
             Var("tke", one, 1, "m2 s-2", "turbulent kinetic energy", tke) &&
             Var("reynolds_stress", perStress, 2, "m2 s-2", "kinematic Reynolds stresses uu vv ww uv uw vw", reynolds) &&
             Var("spectrum_slope", one, 1, "1", "log-log slope of the streamwise spectrum in the inertial subrange",
                 slope) &&
             Var("dissipation", one, 1, "W kg-1",
                 "dissipation rate from the inertial subrange (missing: not determined)", epsilon) &&
             Var("spectrum_window", row, 1, nullptr, "window of the spectrum row (from 1)", rowWindow) &&
             Var("frequency", row, 1, "Hz", "frequency", frequency) &&
             Var("psd", rowComponent, 2, "m2 s-2 Hz-1", "Welch power spectral density (Hann window)", psd);
        if (!ok || !Check(nc_enddef(m_nc))) return false;
        // Values can be put only after nc_enddef. Empty vectors, which belong to zero-length
        // dimensions, are skipped.
        for (const Pending& p : m_pending)
            if (!p.values->empty() && !Check(nc_put_var_double(m_nc, p.var, p.values->data()))) return false;
        const int status = nc_close(m_nc);
        m_nc = -1;
        // A failed close is reported as a write error.
        return status == NC_NOERR || Fail(ConversionText::UnableToWrite);
    }

    const std::string& Error() const { return m_error; }

private:
    // A defined variable that waits for its values until define mode ends.
    struct Pending {
        int var;
        const std::vector<double>* values;
    };

    bool Fail(const char* text)
    {
        if (m_error.empty()) m_error = m_path + text;
        return false;
    }
    bool Check(int status) { return status == NC_NOERR || Fail(ConversionText::UnableToWrite); }
    bool Text(int var, const char* name, const std::string& text)
    {
        return Check(nc_put_att_text(m_nc, var, name, text.size(), text.c_str()));
    }

    // Not-a-number values are stored as the fill value.
    bool Var(const char* name, const int* dims, int rank, const char* units, const char* longName,
             std::vector<double>& values)
    {
        // This runs before the pointer is stored, so the values written later already hold the
        // fill.
        for (double& v : values)
            if (std::isnan(v)) v = kFill;
        int var = -1;
        const bool ok = Check(nc_def_var(m_nc, name, NC_DOUBLE, rank, dims, &var)) &&
                        (values.empty() || Check(nc_def_var_deflate(m_nc, var, 1, 1, kDeflateLevel))) &&
                        Check(nc_def_var_fill(m_nc, var, 0, &kFill)) && Text(var, "long_name", longName) &&
                        (units == nullptr || Text(var, "units", units));
        // Recorded even when a definition step failed; in that case Write returns before using it.
        m_pending.push_back({var, &values});
        return ok;
    }

    std::string m_path;
    std::string m_error;
    int m_nc = -1;
    std::vector<Pending> m_pending;
};

} // namespace

bool WriteStatsNetCdf(const std::string& path, const std::vector<StatsWindow>& windows, double samplingRateHz,
                      const std::string& inputPath, std::string& message)
{
    // On failure, the object's first error message is handed back through message.
    CStatsNetCdf nc(path);
    if (nc.Write(windows, samplingRateHz, inputPath)) return true;
    message = nc.Error();
    return false;
}

} // namespace kestra
