#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct SeededDefect {
    const char* name;
    const char* what;
};

// Each is an engine built with one deliberate fault (see CMakeLists.txt); the explorer must
// catch every one.
const SeededDefect kSeededDefects[] = {
    {"wake_one_waiter", "the monitor's Signal wakes one waiter instead of all"},
    {"no_recheck_loop", "a waiting submitter waits once instead of re-checking its request's end"},
    {"clear_before_final", "the current request is cleared before a waiting request's final notification"},
    {"end_before_leaving", "the unload trusts a worker's signalled end and does not join it, so the worker may "
                           "still be leaving the module"},
    {"no_join_of_previous", "an ended worker does not join the one that ended before it"},
    {"abort_waits_once", "an aborter waits once for the start instead of re-checking it"},
    {"worker_waits_once", "the worker waits once for a request instead of re-checking"},
    {"no_wait_for_callers", "the worker destroys the engine without waiting for the callers still inside"},
    {"sleeps_after_signal", "a waiter whose watch ended sleeps without looking whether a signal came meanwhile"},
};

// The defects built (CMakeLists.txt) and the rows here are the same list.
TEST(SeededDefectTable, NamesEveryDefectBuilt)
{
    const std::string built = OSTREL_SCHEDULE_DEFECTS;
    std::string listed = ",";
    for (const SeededDefect& defect : kSeededDefects) {
        EXPECT_NE(built.find(std::string(",") + defect.name + ","), std::string::npos)
            << defect.name << " has a row here but no probe is built for it";
        listed += std::string(defect.name) + ",";
    }
    EXPECT_EQ(listed.size(), built.size()) << "built: " << built << "\nlisted: " << listed;
}

class SeededDefectTest : public ::testing::TestWithParam<SeededDefect> {};

TEST_P(SeededDefectTest, IsCaughtOnSomeSchedule)
{
    const SeededDefect& defect = GetParam();
    const std::string probe = std::string(OSTREL_SCHEDULE_PROBES) + "/schedule_defect_" + defect.name;
    if (std::string(OSTREL_SCHEDULE_STALE_DEFECTS).find(std::string(",") + defect.name + ",") != std::string::npos)
        FAIL() << defect.name << ": its mutation no longer matches the engine's source; update the table in "
               << "tests/schedule/CMakeLists.txt";
    // A defect that makes the engine crash is caught when it crashes; under the sanitizers a
    // report must end in a signal for the probe to print the schedule that led to it.
    const std::string command = "UBSAN_OPTIONS=\"$UBSAN_OPTIONS:abort_on_error=1\" "
                                "ASAN_OPTIONS=\"$ASAN_OPTIONS:abort_on_error=1\" " +
                                probe + " 2>&1";
    FILE* output = popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr) << probe;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, output))
        text += buffer;
    const int status = pclose(output);
    std::printf("[ defect   ] %s (%s):\n%s", defect.name, defect.what, text.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << defect.name << " was not caught:\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Engine, SeededDefectTest, ::testing::ValuesIn(kSeededDefects),
                         [](const ::testing::TestParamInfo<SeededDefect>& info) { return info.param.name; });

} // namespace
