/*
 * Entry point of the kestra tool. It builds the CLI11 application, binds the global link options
 * into one LinkOptions, and registers the sub-commands, each of which receives that object and
 * exitCode by reference. Exactly one sub-command must be given, and parsing runs its callback,
 * which stores the command's result in exitCode. Help and version requests leave through CLI11's
 * own exit code. Any other parse error prints its message and returns kExitUsage.
 */
#include "cli/CliCommon.h"
#include "cli/CliDurations.h"
#include "cli/Utf8Arguments.h"
#include "formats/BuildVersion.h"

#include <iostream>

int main(int argc, char** argv)
{
    using namespace kestra::cli;
    CLI::App app{"kestra: plan, deploy, collect, download and convert for the Kestra velocimeter"};
    app.set_version_flag("--version", std::string("kestra ") + kestra::BuildVersion());
    app.require_subcommand(1);

    LinkOptions link;
    app.add_option("--port", link.port, "Serial port: a device path, or sim: for the simulated instrument");
    app.add_option("--baud", link.baud, "Baud rate of the serial line")->check(CLI::PositiveNumber);
    app.add_option("--timeout", link.timeoutSeconds, "Longest wait for an answer, seconds (at most a day)")
        ->check(CLI::PositiveNumber & CLI::Range(0.0, kLongestTimeoutSeconds));
    app.add_flag("--no-baud-search", link.noBaudSearch, "Do not search for the instrument's baud rate");

    int exitCode = kExitOk;
    RegisterCommands(app, link, exitCode);

    try {
        Utf8Arguments arguments(argc, argv);
        app.parse(arguments.Count(), arguments.Values());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }
    return exitCode;
}
