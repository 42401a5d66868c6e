#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

// The model sees only what goes through the thread layer and EngineAtomic. Synchronisation of
// the standard library anywhere else in the engine is outside it, so every such use must be
// one the model knows of (tests/schedule/README.md says how each is treated).
namespace {

std::string sourceOf(const std::string& file)
{
    std::ifstream in(std::string(OSTREL_SOURCE_ROOT) + "/" + file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ModelCoverageTest, TheEngineSynchronisesOnlyWhereTheModelKnows)
{
    // file: the standard synchronisation it may use, and why that is in order
    const std::map<std::string, std::set<std::string>> known = {
        {"private/include/private/EngineAtomic.h", {"std::atomic"}},   // the module's EngineAtomic itself
        {"private/include/private/ChannelMonitor.h", {"std::atomic"}}, // holder: compared with the reader's own id
    };
    const std::regex synchronisation(
        "std::(atomic|mutex|recursive_mutex|timed_mutex|shared_mutex|condition_variable(_any)?|thread|"
        "lock_guard|unique_lock|scoped_lock|call_once|promise|future|async)\\b");
    std::set<std::string> engineFiles;
    const std::filesystem::path root(OSTREL_SOURCE_ROOT);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "private"))
        if (entry.path().extension() == ".h" || entry.path().extension() == ".cpp")
            engineFiles.insert(entry.path().lexically_relative(root).generic_string());
    ASSERT_TRUE(engineFiles.count("private/include/private/RequestProcessor.h"))
        << "the engine's sources were not found";
    for (const std::string& file : engineFiles) {
        const std::string source = sourceOf(file);
        const auto allowed = known.find(file);
        for (std::sregex_iterator use(source.begin(), source.end(), synchronisation), end; use != end; ++use) {
            const bool isKnown = allowed != known.end() && allowed->second.count(use->str());
            EXPECT_TRUE(isKnown) << file << " uses " << use->str()
                                 << " outside the thread layer: move it behind the layer or EngineAtomic, "
                                    "or model it and name it in tests/schedule/README.md and here";
        }
    }
}

} // namespace
