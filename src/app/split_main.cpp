/*
 * Entry point of tonequill-split: runSplitCommand gets the arguments after the program name, with
 * its listing on standard output and its errors on standard error.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/split_command.h"
#include "platform/interrupt_cleanup.h"

int main(int argc, char** argv) {
    tonequill::installInterruptCleanup();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = tonequill::runSplitCommand(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
