#include "lan/LANNetChannelProcessor.h"

#include "contract/RaiseError.h"

namespace KelmOstrel {

LANNetChannelProcessor::LANNetChannelProcessor(NetChannel* owner)
    : RequestProcessor<LANNetChannel, LANNetChannel, OstrelException>(owner)
{
}

LANNetChannelProcessor::~LANNetChannelProcessor() = default;

void LANNetChannelProcessor::GetDisplayLocation(std::string& text)
{
    // Runs on a host thread, possibly while the worker moves the working directory.
    Kelm::URI shown;
    {
        std::lock_guard<std::mutex> lock(workingDirectoryMutex);
        shown = workingDirectory;
    }
    text = withoutCredentials(shown).ToString(false);
}

void LANNetChannelProcessor::GetProtocolName(std::string& name)
{
    name = "LAN";
}

} // namespace KelmOstrel
