/*
 * Checks how a font family is picked from an ordered list of candidates, and that the pick is made
 * once and then kept. Each cache is built from candidates, a placeholder and a callback that lists
 * the installed names, so made-up lists stand in for the machine's fonts. The matching rules run
 * through a table of cases, and the last test has two threads compete for the first lookup.
 */
#include "lookandfeel/FontFamilyCache.h"
#include "lookandfeel/Fonts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
TEST (FontFamilyCache, CandidatesStandInPriorityOrder)
{
    // StringArray equality covers order as well as content, so swapping two names fails here.
    EXPECT_EQ (tovrin::monoCandidates(), juce::StringArray ({ "JetBrains Mono", "Cascadia Mono", "Consolas", "DejaVu Sans Mono",
                                                              "Liberation Mono", "Courier New", "Menlo", "Monaco" }));
    EXPECT_EQ (tovrin::sansCandidates(), juce::StringArray ({ "Inter", "Segoe UI", "Roboto", "Helvetica Neue", "Arial",
                                                              "DejaVu Sans", "Liberation Sans" }));
}

TEST (FontFamilyCache, ChoosesTheFirstCandidateInstalledUnderExactlyItsName)
{
    struct Case
    {
        const char* name;
        bool mono;
        juce::StringArray installed;
        juce::String expected;
    };
    // With Courier New, Consolas and Arial installed, Consolas stands third among the mono
    // candidates and Courier New sixth, so Consolas wins.
    const Case cases[] = {
        { "the earliest installed candidate wins", true, { "Courier New", "Consolas", "Arial" }, "Consolas" },
        { "installed order does not matter", true, { "Courier New", "Consolas", "Cascadia Mono" }, "Cascadia Mono" },
        { "a case-only difference is no match", true, { "consolas", "CASCADIA MONO", "Courier New" }, "Courier New" },
        { "part of a name is no match", true, { "JetBrains Mono NL", "Monaco Nerd Font" }, "<Monospaced>" },
        { "none installed gives the placeholder", false, {}, "<Sans-Serif>" },
        { "lower-case inter does not win", false, { "Liberation Sans", "DejaVu Sans", "inter" }, "DejaVu Sans" },
        { "the first candidate wins from the end of the list", false, { "Arial", "Liberation Sans", "Inter" }, "Inter" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto placeholder = c.mono ? juce::Font::getDefaultMonospacedFontName() : juce::Font::getDefaultSansSerifFontName();
        // A new cache for each case, since a cache keeps its first answer.
        tovrin::FontFamilyCache cache (c.mono ? tovrin::monoCandidates() : tovrin::sansCandidates(), placeholder,
                                       [&c]
                                       { return c.installed; });
        EXPECT_EQ (cache.getFamily(), c.expected);
    }
}

TEST (FontFamilyCache, AsksForTheInstalledNamesOnceEvenFromTwoThreads)
{
    std::atomic<int> listings { 0 };
    tovrin::FontFamilyCache cache (tovrin::monoCandidates(), juce::Font::getDefaultMonospacedFontName(), [&listings]
                                   {
                                       ++listings;
                                       std::this_thread::sleep_for (std::chrono::milliseconds (20)); // the slow scan
                                       return juce::StringArray { "Menlo", "Liberation Mono" }; });
    // Constructing the cache must not search; the first getFamily() does.
    EXPECT_EQ (cache.getNumSearches(), 0);

    // Sized beforehand so that each thread writes only its own element, without a lock.
    std::vector<juce::String> seen (2);
    std::thread other ([&]
                       { seen[0] = cache.getFamily(); });
    seen[1] = cache.getFamily();
    // The join must come before seen[0] is read.
    other.join();

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (cache.getFamily(), "Liberation Mono");

    EXPECT_EQ (seen[0], "Liberation Mono");
    EXPECT_EQ (seen[1], "Liberation Mono");
    // Twelve lookups in all, yet one run of the callback.
    EXPECT_EQ (listings.load(), 1);
    EXPECT_EQ (cache.getNumSearches(), 1);
}
} // namespace
