#include "host/ClientApp.h"
#include "host/system/Console.h"
#include "host/system/ProcessEnvironment.h"

#include <iostream>

int main(int argc, char** argv)
{
    OstrelClient::prepareStandardStreams();
    // Progress goes to standard error from the main thread while the channel's worker
    // thread writes file contents to standard output: tied streams would flush each other.
    std::cerr.tie(nullptr);
    std::cin.tie(nullptr);
    return OstrelClient::runClient(OstrelClient::commandLineArguments(argc, argv));
}
