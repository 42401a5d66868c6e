/*
 * Sorts an error code into one of the program's categories by looking for the first matching
 * portable condition in a table.
 */
#include "host/system/SystemError.h"

namespace OstrelClient {

// A code that matches no row, a success value included, comes out as IO_ERROR, so call this only
// for a real failure.
KelmOstrel::ErrorCategory categoryOfCondition(const std::error_code& error)
{
    struct Row {
        std::errc condition;
        KelmOstrel::ErrorCategory category;
    };
    static const Row rows[] = {
        {std::errc::no_such_file_or_directory, KelmOstrel::NOT_FOUND},
        {std::errc::permission_denied, KelmOstrel::PERMISSION_DENIED},
        {std::errc::operation_not_permitted, KelmOstrel::PERMISSION_DENIED},
        {std::errc::read_only_file_system, KelmOstrel::PERMISSION_DENIED},
        {std::errc::file_exists, KelmOstrel::ALREADY_EXISTS},
        {std::errc::is_a_directory, KelmOstrel::NOT_A_FILE},
        {std::errc::not_a_directory, KelmOstrel::NOT_A_DIRECTORY},
        {std::errc::directory_not_empty, KelmOstrel::DIRECTORY_NOT_EMPTY},
        {std::errc::no_space_on_device, KelmOstrel::NO_SPACE},
        {std::errc::file_too_large, KelmOstrel::NO_SPACE},
        {std::errc::filename_too_long, KelmOstrel::INVALID_PATH},
        {std::errc::invalid_argument, KelmOstrel::INVALID_PATH},
        {std::errc::too_many_files_open, KelmOstrel::OUT_OF_RESOURCES},
        {std::errc::not_enough_memory, KelmOstrel::OUT_OF_RESOURCES},
        {std::errc::device_or_resource_busy, KelmOstrel::IN_USE},
        {std::errc::text_file_busy, KelmOstrel::IN_USE},
    };
    for (const Row& row : rows)
        if (error == row.condition)
            return row.category;
    return KelmOstrel::IO_ERROR;
}

} // namespace OstrelClient
