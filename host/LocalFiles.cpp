#include "host/LocalFiles.h"

#include "host/ErrorReport.h"
#include "host/LocalPath.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace OstrelClient {

namespace {

// 64 bits nobody can guess, as 16 hexadecimal digits.
std::string randomSuffix()
{
    static std::random_device device;
    std::uint64_t value = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    // Mixed with the clock in case the random device is a poor one.
    value ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (char& digit : text) {
        digit = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// "NAME.<random>.ostrel-partial" beside the destination; a generic name where NAME is so long
// that the addition would pass the file system's limit of a name.
std::filesystem::path partialPath(const std::filesystem::path& destination)
{
    std::filesystem::path::string_type name = destination.filename().native();
    std::filesystem::path::string_type suffix = std::filesystem::path("." + randomSuffix() + ".ostrel-partial").native();
    if (name.size() + suffix.size() > 255)
        name = std::filesystem::path("ostrel").native();
    return destination.parent_path() / std::filesystem::path(name + suffix);
}

} // namespace

KelmOstrel::OstrelException localError(const std::string& what, const std::filesystem::path& path,
                                       const SystemError& error)
{
    return clientError(error.category, what + " " + utf8Path(path), error.text, error.code);
}

KelmOstrel::OstrelException localError(const std::string& what, const std::filesystem::path& path,
                                       const std::error_code& error)
{
    return localError(what, path, systemError(error));
}

LocalInput::LocalInput(const std::filesystem::path& path) : filePath(path)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    // Opening a folder for reading succeeds on POSIX; only the first read would fail.
    if (status.type() == std::filesystem::file_type::directory)
        throw localError("cannot read a local folder as a file:", path, std::make_error_code(std::errc::is_a_directory));
    if (!buffer.open(path))
        throw localError("cannot open local file", path, buffer.failure());
}

KelmOstrel::OstrelException LocalInput::readFailure() const
{
    return localError("cannot read local file", filePath, buffer.failure());
}

LocalOutput::LocalOutput(const std::filesystem::path& destination) : destinationPath(destination), file(&buffer)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(destination, error);
    if (status.type() == std::filesystem::file_type::directory)
        throw localError("cannot write over the local folder", destination,
                         std::make_error_code(std::errc::is_a_directory));
    bool inPlace = std::filesystem::exists(status) && status.type() != std::filesystem::file_type::regular;
    if (inPlace) {
        writtenPath = destination;
        error = buffer.openExisting(writtenPath);
    } else {
        // A name that is taken is someone else's: another name is tried, nothing replaced.
        for (int attempt = 0; attempt < 8; ++attempt) {
            writtenPath = partialPath(destination);
            error = buffer.createNew(writtenPath);
            if (error != std::errc::file_exists)
                break;
        }
    }
    if (error) {
        writtenPath.clear();
        throw localError("cannot create local file", destination, error);
    }
}

LocalOutput::~LocalOutput()
{
    if (committed)
        return;
    buffer.close();
    if (!writtenPath.empty() && writtenPath != destinationPath) {
        std::error_code ignored;
        std::filesystem::remove(writtenPath, ignored);
    }
}

void LocalOutput::commit()
{
    file.flush();
    std::error_code written = buffer.close();
    if (file.fail() || written)
        throw localError("cannot write local file", destinationPath,
                         written ? written : std::make_error_code(std::errc::io_error));
    if (writtenPath != destinationPath) {
        std::error_code error;
        std::filesystem::rename(writtenPath, destinationPath, error);
        if (error)
            throw localError("cannot give the received file its name", destinationPath, error);
    }
    committed = true;
}

KelmOstrel::OstrelException LocalOutput::writeFailure() const
{
    return localError("cannot write local file", destinationPath, buffer.writeError());
}

void ensureLocalFolder(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return;
    if (!std::filesystem::create_directory(path, error) || error) {
        if (!error)
            error = std::make_error_code(std::errc::file_exists);
        throw localError("cannot create local folder", path, error);
    }
}

} // namespace OstrelClient
