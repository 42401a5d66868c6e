#ifndef OSTREL_TESTS_LAN_FILEOPSFIXTURE_H
#define OSTREL_TESTS_LAN_FILEOPSFIXTURE_H

#include "support/ChannelFixture.h"
#include "support/SeededBytes.h"
#include "support/TempFolder.h"

namespace OstrelTest {

using FileOpsTest = ConnectedChannelTest;

} // namespace OstrelTest

#endif
