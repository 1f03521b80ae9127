/*
 * Checks the text a render shows its user: the progress line, the closing summary and the pieces
 * the summary is built from. The progress tests let ZR_Progress write to a temporary file and read
 * the raw bytes back, control sequences included. The summary tests call plain formatting
 * functions and compare whole strings, so even a moved comma fails them. ZR_formatCoding and
 * ZR_formatPlayback are tested apart from ZR_formatSummary, which takes such texts ready made as
 * arguments.
 */
#include "ZR_Progress.h"

#include "ZR_Options.h"
#include "ZR_Ordinal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

using Playback = GIF_CodingOptions::Playback;

// A stream that was written to needs a repositioning call before it can be read; rewind is that
// call, and it also goes back to the first byte.
std::string contents(std::FILE *file)
{
    std::rewind(file);
    std::string text;
    // c is an int because fgetc reports EOF outside the range of a byte; a char could take byte
    // 0xff for the end.
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += char(c);
    return text;
}

TEST(Progress, OffATerminalPrintsNothing)
{
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        // With one argument the object has to find out by itself that a temporary file is no
        // terminal. The inner scope destroys it before the file is read, so output from its
        // destructor would count too.
        ZR_Progress progress(file);
        progress.capturing(1, 1, 48);
        progress.writing("zembra.gif");
        progress.finish();
    }
    EXPECT_EQ(contents(file), "");
    std::fclose(file);
}

// The second argument turns the line on although the file is no terminal. encoded(1) comes before
// the first capturing and prints nothing by itself, yet its count shows in the first line.
// encoded(2) rewrites that line with the new count, finish clears it, and encoded(48) after that
// must leave the file as it is.
TEST(Progress, RewritesOneLineAndClearsIt)
{
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ZR_Progress progress(file, true);
    progress.encoded(1);
    progress.capturing(12, 2, 48);
    progress.encoded(2);
    progress.writing("out.gif");
    progress.finish();
    progress.encoded(48);
    EXPECT_EQ(contents(file), "\r\033[Kcapturing frame 12 (2 of 48 read, 1 encoded)"
                              "\r\033[Kcapturing frame 12 (2 of 48 read, 2 encoded)"
                              "\r\033[Kwriting out.gif (2 of 48 encoded)\r\033[K")
        << "a count comes on the line that is shown, never on a cleared one";
    std::fclose(file);
}

TEST(Summary, NamesFramesRangeCanvasPlaybackBytesSecondsAndTheWaitAtTheEnd)
{
    // Seconds have two decimals: 0.8449 shows as 0.84 and 0.051 as 0.05. The step of 1, passed
    // after the range, is not mentioned.
    EXPECT_EQ(ZR_formatSummary("zembra.gif", 48, 1, 48, 1, 480, 270, "2.00 s at 24 fps, looping",
                               1234567, true, "", 0.8449, 0.051, ""),
              "zembra.gif: 48 frames (1 to 48), 480x270, 2.00 s at 24 fps, looping, 1234567 "
              "bytes, 0.84 s, 0.05 s after the last frame");
    // A single frame shows one number in place of a range, and both "frame" and "byte" lose their
    // plural.
    EXPECT_EQ(ZR_formatSummary("one.gif", 1, 1001, 1001, 1, 2, 3, "delay 0, once", 1, true, "",
                               12.0, 3.0, ""),
              "one.gif: 1 frame (1001), 2x3, delay 0, once, 1 byte, 12.00 s, 3.00 s after the "
              "last frame");
    EXPECT_EQ(
        ZR_formatSummary("neg.gif", 4, -2, 1, 1, 2, 3, "delay 0, once", 10, true, "", 0.0, 0.0, ""),
        "neg.gif: 4 frames (-2 to 1), 2x3, delay 0, once, 10 bytes, 0.00 s, 0.00 s after "
        "the last frame");
    // The flag after the byte count is false here, which drops the count from the text instead of
    // showing the 0.
    EXPECT_EQ(ZR_formatSummary("/dev/null", 2, 1, 2, 1, 2, 3, "delay 0, once", 0, false, "", 1.0,
                               0.0, ""),
              "/dev/null: 2 frames (1 to 2), 2x3, delay 0, once, 1.00 s, 0.00 s after the last "
              "frame");
    EXPECT_EQ(ZR_formatSummary("p.gif", 2, 1, 2, 1, 2, 3, "delay 0, once", 10, true, "", 1.0, 0.0,
                               "input \"srgb\" (file rule \"pngs\")"),
              "p.gif: 2 frames (1 to 2), 2x3, delay 0, once, 10 bytes, 1.00 s, 0.00 s after the "
              "last frame, input \"srgb\" (file rule \"pngs\")")
        << "the input space comes last, where the fields before it stay as they were";
    // 50 frames at a step of 2 from 1001 end at 1001 + 49 * 2 = 1099.
    EXPECT_EQ(ZR_formatSummary("s.gif", 50, 1001, 1099, 2, 2, 3, "4.17 s at 24 fps, looping", 10,
                               true, "", 1.0, 0.0, ""),
              "s.gif: 50 frames (1001 to 1099, every 2nd), 2x3, 4.17 s at 24 fps, looping, 10 "
              "bytes, 1.00 s, 0.00 s after the last frame");
    EXPECT_EQ(
        ZR_formatSummary("s.gif", 1, 7, 7, 5, 2, 3, "delay 0, once", 10, true, "", 1.0, 0.0, ""),
        "s.gif: 1 frame (7), 2x3, delay 0, once, 10 bytes, 1.00 s, 0.00 s after the last "
        "frame")
        << "a single frame has no step to tell";
    EXPECT_EQ(ZR_formatSummary("p.gif", 48, 1, 48, 1, 480, 270, "2.00 s at 24 fps, looping", 10,
                               true, "preview, quality 80", 1.0, 0.0, ""),
              "p.gif: 48 frames (1 to 48), 480x270, 2.00 s at 24 fps, looping, 10 bytes, preview, "
              "quality 80, 1.00 s, 0.00 s after the last frame");
    // The coding text normally follows the bytes; with no bytes to show it comes straight after
    // the playback, still ahead of the seconds.
    EXPECT_EQ(ZR_formatSummary("/dev/null", 2, 1, 2, 1, 2, 3, "delay 0, once", 0, false,
                               "preview, quality 1", 1.0, 0.0, ""),
              "/dev/null: 2 frames (1 to 2), 2x3, delay 0, once, preview, quality 1, 1.00 s, 0.00 "
              "s after the last frame");
}

// The second argument is a byte limit, with 0 for none. It changes the text for the preview method
// alone: classic stays empty even with a limit of 2000000.
TEST(Summary, NamesThePreviewMethodAndItsQuality)
{
    GIF_CodingOptions coding;
    EXPECT_EQ(ZR_formatCoding(coding, 0), "") << "classic, as the summary always was";
    EXPECT_EQ(ZR_formatCoding(coding, 2000000), "");
    coding.method = GIF_CodingOptions::Method::preview;
    coding.quality = 80;
    EXPECT_EQ(ZR_formatCoding(coding, 0), "preview, quality 80");
    coding.quality = 63;
    EXPECT_EQ(ZR_formatCoding(coding, 2000000), "preview, quality 63 to fit 2000000 bytes");
}

// The last digit picks the ending, except for 11, 12 and 13. 111 and 112 show that the last two
// digits decide this in larger numbers, while 101 still takes "st".
TEST(Summary, StepsAreOrdinals)
{
    for (const auto &[n, word] :
         std::vector<std::pair<int64_t, const char *>>{{1, "1st"},
                                                       {2, "2nd"},
                                                       {3, "3rd"},
                                                       {4, "4th"},
                                                       {10, "10th"},
                                                       {11, "11th"},
                                                       {12, "12th"},
                                                       {13, "13th"},
                                                       {21, "21st"},
                                                       {22, "22nd"},
                                                       {23, "23rd"},
                                                       {101, "101st"},
                                                       {111, "111th"},
                                                       {112, "112th"},
                                                       {2147483647, "2147483647th"}})
        EXPECT_EQ(ZR_ordinal(n), word);
}

// step and fromFiles stand last and have defaults, so a row that needs neither can stop at the
// expected text.
struct PlaybackCase {
    const char *name;
    Playback playback;
    // The sum of the delays the node wrote, and whether it capped one.
    int64_t hundredths;
    bool capped;
    double fps;
    const char *shown;
    int step = 1;
    bool fromFiles = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const PlaybackCase &c, std::ostream *os) { *os << c.name; }

class SummaryPlayback : public ::testing::TestWithParam<PlaybackCase> {};

TEST_P(SummaryPlayback, SaysHowLongTheFilePlaysAndHow)
{
    const PlaybackCase &c = GetParam();
    EXPECT_EQ(ZR_formatPlayback(c.playback, c.hundredths, c.capped, c.step, c.fps, c.fromFiles),
              c.shown);
}

// The rate shown is capped so that the frames kept play at 50 a second at most. 60 fps therefore
// shows as 50, but with a step of 2 only 30 frames a second are left and 60 stays. 240 fps with a
// step of 2 would need 120 a second, so it shows 50 * 2 = 100. In CappedDelays three delays of
// 65535 hundredths add up to 1966.05 s.
INSTANTIATE_TEST_SUITE_P(
    Rates, SummaryPlayback,
    ::testing::Values(
        PlaybackCase{"Loop24", Playback::loop, 200, false, 24.0, "2.00 s at 24 fps, looping"},
        PlaybackCase{"Once30", Playback::once, 150, false, 30.0, "1.50 s at 30 fps, once"},
        PlaybackCase{"Film", Playback::loop, 100, false, 23.976, "1.00 s at 23.976 fps, looping"},
        PlaybackCase{"AboveFiftyPlaysAtFifty", Playback::loop, 120, false, 60.0,
                     "1.20 s at 50 fps, looping"},
        PlaybackCase{"HundredthsUnrounded", Playback::once, 7, false, 24.0,
                     "0.07 s at 24 fps, once"},
        PlaybackCase{"CappedDelays", Playback::loop, 3 * 65535, true, 0.001,
                     "1966.05 s at 0.001 fps, looping, delays capped at 655.35 s"},
        PlaybackCase{"None", Playback::none, 0, false, 24.0, "delay 0, once"},
        PlaybackCase{"RateFromTheFiles", Playback::loop, 150, false, 30.0,
                     "1.50 s at 30 fps, from the files, looping", 1, true},
        PlaybackCase{"EverySecondFrame", Playback::once, 417, false, 24.0, "4.17 s at 24 fps, once",
                     2},
        PlaybackCase{"EverySecondAtSixtyIsThirtyAFrame", Playback::loop, 100, false, 60.0,
                     "1.00 s at 60 fps, looping", 2},
        PlaybackCase{"EverySecondAboveAHundredPlaysAtFifty", Playback::loop, 100, false, 240.0,
                     "1.00 s at 100 fps, from the files, looping", 2, true},
        PlaybackCase{"NoneWithAStep", Playback::none, 0, false, 24.0, "delay 0, once", 3}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
