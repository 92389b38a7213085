/*
 * Entry point of the report tool: installs interrupt cleanup, runs runReportCommand on the
 * arguments after the program name, and exits with its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/report_command.h"
#include "platform/interrupt_cleanup.h"

int main(int argc, char** argv) {
    tonequill::installInterruptCleanup();
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = tonequill::runReportCommand(args, std::cout);
    std::cout.flush();
    return status;
}
