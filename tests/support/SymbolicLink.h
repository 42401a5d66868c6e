#ifndef OSTREL_TESTS_SUPPORT_SYMBOLICLINK_H
#define OSTREL_TESTS_SUPPORT_SYMBOLICLINK_H

#include <filesystem>
#include <string>

namespace OstrelTest {

// Makes `link` a symbolic link to `target` (relative to the link's folder, '/' separated)
// by the system's own means, not through the layer under test. False, with the reason in
// `whyNot`, where the system makes none: Wine 8 reports success from CreateSymbolicLinkW
// and makes nothing, and Windows itself may lack the privilege.
bool makeSymbolicLink(const std::filesystem::path& link, const std::string& target, bool toDirectory,
                      std::string& whyNot);

} // namespace OstrelTest

#endif
