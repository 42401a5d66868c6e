#ifndef OSTREL_HOST_PROGRESSMETER_H
#define OSTREL_HOST_PROGRESSMETER_H

#include <chrono>
#include <ostream>
#include <string>

namespace OstrelClient {

// What the progress figures of an operation count.
enum class ProgressUnits {
    Bytes,        // done and total are bytes
    CopiedBytes,  // bytes counted twice, once read and once written (RemoteCopy)
    Entries       // a listing: each progress notification is one entry
};

// The one-line progress display on standard error: a bar with bytes done and total, rate
// and time left; a spinner with bytes done (or entries) while the total is unknown. It is
// redrawn at most five times a second and, unless forced, appears only once an operation has
// run long enough to be worth showing.
class ProgressMeter {
public:
    using Clock = std::chrono::steady_clock;

    // `enabled` false draws nothing at all; `immediate` shows the line from the start. The
    // label may hold names: what is unsafe to print in it is shown escaped (visibleText).
    ProgressMeter(std::ostream& out, bool enabled, bool immediate, int columns, std::string label,
                  ProgressUnits units, Clock::time_point started = Clock::now());

    // Figures as GetProgress gives them, and the number of progress notifications so far.
    void update(double done, double total, unsigned long notifications, Clock::time_point now);
    // Ends the line, if one was drawn, with the final figures.
    void finish(Clock::time_point now);

    // The line for these figures, without the leading "\r": for tests of the layout too.
    std::string line(Clock::time_point now) const;

private:
    void draw(Clock::time_point now);

    std::ostream& out;
    bool enabled;
    bool immediate;
    int columns;
    std::string label;
    ProgressUnits units;
    Clock::time_point started;
    Clock::time_point lastDrawn;
    bool drawn = false;
    double done = 0.0;
    double total = -1.0;
    unsigned long notifications = 0;
    std::string::size_type lastLength = 0;
};

// "1.5 MiB", "512 B".
std::string byteCount(double bytes);

} // namespace OstrelClient

#endif
