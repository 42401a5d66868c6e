/*
 * Creates a channel through the module's factory and exits 0 only if it names its protocol LAN and
 * refuses GetCWD with NOT_CONNECTED, no connect having been made.
 */
#include <OstrelLAN/NetChannel.h>

#include <iostream>
#include <memory>

int main()
{
    std::unique_ptr<KelmOstrel::NetChannel> channel(createNetChannel());
    std::string protocol;
    channel->GetProtocolName(protocol);
    try {
        Kelm::URI cwd;
        channel->GetCWD(cwd);
        return 1;
    } catch (const KelmOstrel::OstrelException& error) {
        std::cout << protocol << " " << KelmOstrel::errorCategoryName(error.category) << "\n";
        return protocol == "LAN" && error.category == KelmOstrel::NOT_CONNECTED ? 0 : 1;
    }
}
