/*
 * Prints the serial ports given, one per line: the path, then the USB vendor and product ids,
 * manufacturer, product and serial number, each only when known. An empty list gets one line
 * saying so, and the exit code is success either way.
 */
#include "cli/PortsCommand.h"

#include "link/SystemPort.h"

#include <iostream>

namespace kestra::cli {

int RunPortsCommand(const std::vector<SerialPortDetails>& ports, std::ostream& out)
{
    if (ports.empty()) {
        out << "No serial ports found.\n";
        return kExitOk;
    }
    for (const SerialPortDetails& p : ports) {
        out << p.path;
        if (!p.vendorId.empty()) out << "  USB " << p.vendorId << ':' << p.productId;
        for (const std::string* text : {&p.manufacturer, &p.product})
            if (!text->empty()) out << "  " << *text;
        if (!p.serial.empty()) out << "  serial " << p.serial;
        out << '\n';
    }
    return kExitOk;
}

void RegisterPortsCommand(CLI::App& app, int& exitCode)
{
    CLI::App* cmd = app.add_subcommand("ports", "List the serial ports, with the USB adapter behind each");
    // The ports are read when the subcommand runs, not when it is registered.
    cmd->callback([&exitCode] { exitCode = RunPortsCommand(SystemSerialPortDetails(), std::cout); });
}

} // namespace kestra::cli
