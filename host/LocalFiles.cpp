#include "host/LocalFiles.h"

#include "host/ErrorReport.h"
#include "host/LocalPath.h"

namespace OstrelClient {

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
    if (!buffer.open(path, LocalFileBuffer::Mode::Read))
        throw localError("cannot open local file", path, buffer.failure());
}

KelmOstrel::OstrelException LocalInput::readFailure() const
{
    return localError("cannot read local file", filePath, buffer.failure());
}

LocalOutput::LocalOutput(const std::filesystem::path& destination) : destinationPath(destination)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(destination, error);
    if (status.type() == std::filesystem::file_type::directory)
        throw localError("cannot write over the local folder", destination,
                         std::make_error_code(std::errc::is_a_directory));
    bool inPlace = std::filesystem::exists(status) && status.type() != std::filesystem::file_type::regular;
    writtenPath = destination;
    if (!inPlace)
        writtenPath += ".ostrel-partial";
    if (!buffer.open(writtenPath, LocalFileBuffer::Mode::CreateOrTruncate))
        throw localError("cannot create local file", destination, buffer.failure());
}

LocalOutput::~LocalOutput()
{
    if (committed)
        return;
    buffer.close();
    if (writtenPath != destinationPath) {
        std::error_code ignored;
        std::filesystem::remove(writtenPath, ignored);
    }
}

void LocalOutput::commit()
{
    if (!buffer.close())
        throw writeFailure();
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
    return localError("cannot write local file", destinationPath, buffer.failure());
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
