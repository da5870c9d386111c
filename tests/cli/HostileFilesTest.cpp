// Every file the command-line tool reads, fed with a truncated, an oversized,
// a wrong-type (a folder) and a random file, through the real program: a
// clear error from the program itself (no crash, no sanitizer report), exit
// status 1, the input left as it was and nothing written outside the chosen
// output folder.

#include "app/SettingsFile.h"
#include "formats/ZorvConf.h"
#include "link/ProtocolConstants.h"
#include "planning/Config.h"
#include "planning/DeploymentFile.h"
#include "support/ConversionFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kestra {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const std::string kProgram = KESTRA_BINARY_DIR "/src/cli/kestra";
// Far beyond any file of these kinds; sparse, so it costs no disk.
constexpr std::uintmax_t kOversizedBytes = 1ull << 32;

enum class Damage { Truncated, Oversized, Folder, Random };

const char* Name(Damage d)
{
    switch (d) {
    case Damage::Truncated: return "truncated";
    case Damage::Oversized: return "oversized";
    case Damage::Folder: return "folder";
    case Damage::Random: return "random";
    }
    return "?";
}

Bytes ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const Bytes& b)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A sound file of the kind, made the way the program makes them.
Bytes SoundKst()
{
    Bytes f = test::ConfigHeader(test::MakeFixtureConf({}));
    test::Append(f, test::SystemData({}));
    test::Append(f, test::VelocityHeader({}));
    for (std::uint8_t c = 0; c < 8; ++c) {
        test::VelocitySample s;
        s.counter = c;
        test::Append(f, test::Velocity(s));
    }
    return f;
}

Bytes SoundDep(const fs::path& scratch)
{
    CConfig plan;
    plan.SetDefaults();
    plan.Compute();
    std::string error;
    const fs::path p = scratch / "sound.dep";
    EXPECT_TRUE(SaveDeploymentFile(p, plan, error)) << error;
    return ReadBytes(p);
}

// An image with its checksum at the end, as firmware files carry it.
Bytes SoundFirmware()
{
    std::mt19937 rng(342);
    Bytes b(2048);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    const std::uint16_t crc = protocol::Crc16Xmodem(b);
    b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    return b;
}

Bytes SoundHeadConfig()
{
    const CZorvConf conf = test::MakeFixtureConf({});
    return Bytes(conf.Head().begin(), conf.Head().end());
}

Bytes SoundCommands()
{
    const std::string text = "ID\r\nBV\r\n";
    return Bytes(text.begin(), text.end());
}

Bytes SoundSettings()
{
    const std::string text = "[General]\nAnalogInput1Mode=\"scaled\"\nAnalogInput1Offset=\"0.5\"\n";
    return Bytes(text.begin(), text.end());
}

// Puts the damaged form of `sound` at `p`.
void MakeDamaged(const fs::path& p, const Bytes& sound, Damage d)
{
    fs::create_directories(p.parent_path());
    switch (d) {
    case Damage::Truncated:
        WriteBytes(p, Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(sound.size() / 3)));
        break;
    case Damage::Oversized: {
        WriteBytes(p, sound);
        fs::resize_file(p, kOversizedBytes);
        break;
    }
    case Damage::Folder:
        fs::create_directories(p);
        WriteBytes(p / "inside", sound);
        break;
    case Damage::Random: {
        std::mt19937 rng(2024);
        Bytes b(5000);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        WriteBytes(p, b);
        break;
    }
    }
}

struct Outcome {
    int status = -1; // exit status, or 128 + signal
    std::string err;
};

// Every file under `root` with its size and contents' hash, folders too.
std::map<std::string, std::size_t> Snapshot(const fs::path& root, const fs::path& skip)
{
    std::map<std::string, std::size_t> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        std::size_t h = 0;
        if (it->is_regular_file() && it->file_size() < (1u << 20)) {
            const Bytes b = ReadBytes(it->path());
            h = std::hash<std::string>{}(std::string(b.begin(), b.end())) ^ b.size();
        } else if (it->is_regular_file()) {
            h = static_cast<std::size_t>(it->file_size());
        }
        out[it->path().string()] = h;
    }
    return out;
}

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("kestra-hostile-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* d : {"in", "out", "config", "home", "logs", "scratch"}) fs::create_directories(root_ / d);
    }
    void TearDown() override { fs::remove_all(root_); }

    Outcome Run(const std::vector<std::string>& args)
    {
        const fs::path errPath = root_ / "logs" / "err";
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open((root_ / "logs" / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0 || ::chdir(root_.c_str()) != 0) ::_exit(127);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(kProgram.c_str()));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execve(kProgram.c_str(), argv.data(), env_.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        Outcome o;
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const Bytes e = ReadBytes(errPath);
        o.err.assign(e.begin(), e.end());
        return o;
    }

    // The child's environment: its own settings folder and home.
    void PrepareEnvironment()
    {
        envText_ = {"XDG_CONFIG_HOME=" + (root_ / "config").string(), "HOME=" + (root_ / "home").string(),
                    "LC_ALL=C", "PATH=/usr/bin:/bin"};
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char* v = std::getenv(keep)) envText_.push_back(std::string(keep) + "=" + v);
        env_.clear();
        for (auto& s : envText_) env_.push_back(s.data());
        env_.push_back(nullptr);
    }

    fs::path root_;
    std::vector<std::string> envText_;
    std::vector<char*> env_;
};

struct Reader {
    const char* what;
    // Where the damaged file goes, under the sandbox's root.
    const char* file;
    // The sound file it is damaged from.
    std::function<Bytes(const fs::path& scratch)> sound;
    // The command line, with the damaged file's path and the output folder.
    std::function<std::vector<std::string>(const std::string& file, const std::string& out)> args;
    const char* command; // as the program names itself in its errors
    std::vector<Damage> damages;
    // A file it may make beside its input (a repaired copy goes there).
    const char* besideInput = "";
};

TEST_F(HostileFiles, EveryReaderFailsClearlyAndWritesOnlyIntoTheChosenFolder)
{
    const fs::path settingsFile = [&] {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        const std::string saved = old ? old : "";
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        fs::path p = app::UserSettingsFilePath();
        if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        return p;
    }();
    ASSERT_FALSE(settingsFile.empty());
    const std::string sound = (root_ / "in" / "sound.kst").string();
    WriteBytes(sound, SoundKst());

    const Reader readers[] = {
        {"deployment file", "in/plan.dep", SoundDep,
         [](const std::string& f, const std::string&) { return std::vector<std::string>{"plan", "--load", f}; },
         "plan", {Damage::Truncated, Damage::Oversized, Damage::Folder, Damage::Random}},
        {"deployment file for a repair", "in/plan.dep", SoundDep,
         [&](const std::string& f, const std::string& out) {
             return std::vector<std::string>{"convert", "--repair", "--plan", f, "-o", out, sound};
         },
         "convert", {Damage::Truncated, Damage::Oversized, Damage::Folder, Damage::Random}},
        {"data file", "in/run.kst", [](const fs::path&) { return SoundKst(); },
         [](const std::string& f, const std::string& out) { return std::vector<std::string>{"convert", "-o", out, f}; },
         // A data file cut short converts what it has; a long one is normal.
         "convert", {Damage::Folder, Damage::Random}},
        {"data file to repair", "in/run.kst", [](const fs::path&) { return SoundKst(); },
         [](const std::string& f, const std::string& out) {
             return std::vector<std::string>{"convert", "--repair", "-o", out, f};
         },
         "convert", {Damage::Folder, Damage::Random}, "in/run_rep.kst"},
        {"settings file", "", [](const fs::path&) { return SoundSettings(); },
         [&](const std::string&, const std::string& out) {
             return std::vector<std::string>{"convert", "--analog-scaling", "-o", out, sound};
         },
         // Lines it cannot read are skipped, as the desktop program's settings do.
         "convert", {Damage::Oversized, Damage::Folder}},
        // The simulated instrument takes what passes the file checks; an
        // oversized image is cut to the largest the instrument takes, by design.
        {"firmware image", "in/KESTRA_342.bin", [](const fs::path&) { return SoundFirmware(); },
         [](const std::string& f, const std::string&) {
             return std::vector<std::string>{"--port", "sim:", "firmware", "--yes", f};
         },
         "firmware", {Damage::Truncated, Damage::Folder, Damage::Random}},
        {"head configuration", "in/head.hcf", [](const fs::path&) { return SoundHeadConfig(); },
         [](const std::string& f, const std::string&) {
             return std::vector<std::string>{"--port", "sim:", "head-config", "--yes", f};
         },
         "head-config", {Damage::Truncated, Damage::Oversized, Damage::Folder, Damage::Random}},
        // Any text is commands to send; only a file that is none is an error.
        {"command file", "in/setup.txt", [](const fs::path&) { return SoundCommands(); },
         [](const std::string& f, const std::string&) {
             return std::vector<std::string>{"--port", "sim:", "terminal", "--commands", f};
         },
         "terminal", {Damage::Folder}},
    };
    PrepareEnvironment();
    for (const Reader& r : readers) {
        for (const Damage d : r.damages) {
            SCOPED_TRACE(std::string(r.what) + " (kestra " + r.command + "), " + Name(d));
            fs::remove_all(root_ / "out");
            fs::create_directories(root_ / "out");
            const fs::path target = r.file[0] != '\0' ? root_ / r.file : settingsFile;
            fs::remove_all(target);
            MakeDamaged(target, r.sound(root_ / "scratch"), d);

            const auto before = Snapshot(root_, root_ / "logs");
            const Outcome o = Run(r.args(target.string(), (root_ / "out").string()));
            const auto after = Snapshot(root_, root_ / "logs");

            EXPECT_EQ(o.status, 1) << o.err;
            // Clear: the program's own words, naming the command or the file.
            const bool namesCommand = o.err.rfind(std::string("kestra ") + r.command + ": ", 0) == 0;
            const bool namesFile = o.err.find(target.filename().string()) != std::string::npos;
            EXPECT_TRUE(namesCommand || namesFile) << o.err;
            EXPECT_EQ(o.err.find("Sanitizer"), std::string::npos) << o.err;
            EXPECT_EQ(o.err.find("terminate"), std::string::npos) << o.err;
            for (const auto& [path, hash] : after) {
                const auto was = before.find(path);
                if (was != before.end() && was->second == hash) continue;
                if (r.besideInput[0] != '\0' && path == (root_ / r.besideInput).string()) continue;
                EXPECT_EQ(path.rfind((root_ / "out").string(), 0), 0u) << "written outside the output folder: " << path;
            }
            for (const auto& [path, hash] : before)
                EXPECT_TRUE(after.count(path)) << "removed: " << path;
            fs::remove_all(target);
            if (r.besideInput[0] != '\0') fs::remove_all(root_ / r.besideInput);
        }
    }
}

} // namespace
} // namespace kestra
