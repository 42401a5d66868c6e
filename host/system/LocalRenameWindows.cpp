/*
 * Renames through the standard library's overload that returns a failure instead of throwing it.
 */
#include "host/system/LocalRename.h"

namespace OstrelClient {

std::error_code renameLocal(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
}

} // namespace OstrelClient
