/*
 * Draws a transfer's progress as one line of text that is overwritten in place. Each update stores
 * the latest figures and then decides whether enough time has passed to draw; finish draws once
 * more regardless of the interval and ends the line. The text is composed from the stored figures
 * and the given time alone, while drawing keeps the length and time of the last line for the next
 * update.
 */
#include "host/ProgressMeter.h"

#include "host/DisplayName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace OstrelClient {

namespace {

constexpr std::chrono::milliseconds kRedrawInterval{200};
// A transfer this short is not worth a line of its own.
constexpr std::chrono::milliseconds kQuietStart{300};
constexpr int kMinimumBarWidth = 10;
constexpr int kMaximumBarWidth = 24;

std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string twoDigits(long long value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// "1:05", "2:03:04".
std::string duration(double seconds)
{
    // Rounded up, so that 0.3 seconds left shows as 0:01 and 0:00 appears only when nothing is
    // left.
    long long whole = seconds > 0.0 ? static_cast<long long>(std::ceil(seconds)) : 0;
    long long hours = whole / 3600;
    if (hours)
        return std::to_string(hours) + ":" + twoDigits(whole / 60 % 60) + ":" + twoDigits(whole % 60);
    return std::to_string(whole / 60) + ":" + twoDigits(whole % 60);
}

std::string padLeft(const std::string& text, std::string::size_type width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// The last `keep` bytes of `text`, not starting inside a UTF-8 sequence.
std::string tail(const std::string& text, std::string::size_type keep)
{
    std::string::size_type start = text.size() > keep ? text.size() - keep : 0;
    // Bytes of the form 10xxxxxx continue a character; skipping them can make the result up to
    // three bytes shorter than asked for valid UTF-8.
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        ++start;
    return text.substr(start);
}

} // namespace

std::string byteCount(double bytes)
{
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    // 1536 gives "1.5 KiB". The index stops at 4, so larger amounts stay in TiB.
    while (bytes >= 1024.0 && unit < 4) {
        bytes /= 1024.0;
        ++unit;
    }
    return unit == 0 ? fixed(bytes, 0) + " B" : fixed(bytes, 1) + " " + units[unit];
}

// The stream must outlive the meter. At least 20 columns are assumed, whatever the terminal
// reports.
ProgressMeter::ProgressMeter(std::ostream& out, bool enabled, bool immediate, int columns, std::string label,
                             ProgressUnits units, Clock::time_point started)
    : out(out), enabled(enabled), immediate(immediate), columns(std::max(columns, 20)), label(visibleText(label)),
      units(units), started(started), lastDrawn(started)
{
}

void ProgressMeter::update(double newDone, double newTotal, unsigned long newNotifications, Clock::time_point now)
{
    // Stored before any early return, so that finish shows the latest figures even when this
    // update draws nothing.
    done = newDone;
    total = newTotal;
    notifications = newNotifications;
    if (!enabled)
        return;
    if (!drawn && !immediate && now - started < kQuietStart)
        return;
    if (drawn && now - lastDrawn < kRedrawInterval)
        return;
    draw(now);
}

void ProgressMeter::finish(Clock::time_point now)
{
    // A transfer that ended before its first drawing leaves no trace, not even an empty line,
    // unless drawing was to start at once.
    if (!enabled || (!drawn && !immediate))
        return;
    draw(now);
    out << '\n';
    out.flush();
}

std::string ProgressMeter::line(Clock::time_point now) const
{
    // For a copy both figures are halved: 3000 done of 4000 shows as 1500 of 2000.
    double scale = units == ProgressUnits::CopiedBytes ? 0.5 : 1.0;
    double shownDone = done * scale;
    // A source that grows during the copy passes its first size: the total grows with it.
    double shownTotal = total < 0.0 ? -1.0 : std::max(total * scale, shownDone);
    double seconds = std::chrono::duration<double>(now - started).count();
    double rate = seconds > 0.0 ? shownDone / seconds : 0.0;
    // A negative total means that the size is unknown; then there is neither bar nor time left.
    bool withBar = units != ProgressUnits::Entries && shownTotal >= 0.0;
    // An empty source has a total of 0 and counts as complete, which also avoids dividing by zero.
    double fraction = shownTotal > 0.0 ? std::min(shownDone / shownTotal, 1.0) : 1.0;

    // The figures always show; the label and the bar share what room is left.
    static const char spinner[] = "|/-\\";
    std::string figures;
    if (units == ProgressUnits::Entries) {
        figures = std::string(1, spinner[notifications % 4]) + " " + std::to_string(notifications) + " entries";
    } else if (!withBar) {
        // The elapsed time turns the spinner five steps a second, so it can move between
        // notifications too.
        figures = std::string(1, spinner[(notifications + static_cast<unsigned long>(seconds * 5)) % 4]) + " "
            + byteCount(shownDone) + "  " + byteCount(rate) + "/s";
    } else {
        // Fixed widths, so that the bar keeps its length from one redraw to the next.
        std::string left = rate > 0.0 ? duration((shownTotal - shownDone) / rate) : "--:--";
        figures = padLeft(fixed(fraction * 100.0, 0), 3) + "%  " + padLeft(byteCount(shownDone), 10) + " / "
            + byteCount(shownTotal) + "  " + padLeft(byteCount(rate), 10) + "/s  " + padLeft(left, 5) + " left";
    }

    // The last column stays free: a line that wrapped could not be overwritten by a carriage
    // return.
    const int room = columns - 1;
    const int figuresWidth = static_cast<int>(figures.size());
    const int barFrame = 3; // "[", "]" and the space after them
    // The 2 is for the spaces after the label. With 80 columns and figures of 53 bytes, 79 - 53 -
    // 13 - 2 leaves 11: a label up to 11 bytes shows whole, a longer one as "..." and at most its
    // last 8 bytes.
    int labelRoom = room - figuresWidth - (withBar ? kMinimumBarWidth + barFrame : 0) - 2;
    std::string shownLabel;
    if (labelRoom >= static_cast<int>(label.size()))
        shownLabel = label;
    else if (labelRoom >= 8)
        shownLabel = "..." + tail(label, static_cast<std::string::size_type>(labelRoom - 3));

    std::string text = shownLabel.empty() ? "" : shownLabel + "  ";
    if (withBar) {
        // The bar takes what the label left, up to 24 cells: in the same example a full 11-byte
        // label leaves 79 - 53 - 3 - 13 = 10, just the minimum. With less room the bar is dropped.
        int barWidth = std::min(kMaximumBarWidth, room - figuresWidth - barFrame - static_cast<int>(text.size()));
        if (barWidth >= kMinimumBarWidth) {
            // Truncated, so the last cell fills only at the full fraction.
            int filled = static_cast<int>(fraction * barWidth);
            text += "[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "] ";
        }
    }
    text += figures;
    return static_cast<int>(text.size()) > room ? text.substr(0, static_cast<std::string::size_type>(room)) : text;
}

void ProgressMeter::draw(Clock::time_point now)
{
    std::string text = line(now);
    // Spaces, not a terminal escape, wipe what a longer line left: this also reads in a log.
    std::string::size_type length = text.size();
    // After a line of 60 bytes, one of 52 gets 8 spaces. The length kept below is without them, as
    // they have already wiped the rest.
    if (length < lastLength)
        text.append(lastLength - length, ' ');
    out << '\r' << text;
    out.flush();
    lastLength = length;
    lastDrawn = now;
    drawn = true;
}

} // namespace OstrelClient
