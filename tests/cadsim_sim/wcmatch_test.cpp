#include <gtest/gtest.h>

#include <string>

#include "cadsim/sim_filter.h"

namespace quernel::cadsim {
namespace {

struct WcCase {
    const char16_t* string;
    const char16_t* pattern;
    bool sensitive;    // wcmatch as AutoLISP has it
    bool insensitive;  // as a selection filter on entity types uses it
};

class WcmatchTable : public ::testing::TestWithParam<WcCase> {};

TEST_P(WcmatchTable, MatchesAsAutoCadDoes) {
    const WcCase& c = GetParam();
    EXPECT_EQ(wcmatch(c.string, c.pattern), c.sensitive)
        << toUtf8(c.string) << " ~ " << toUtf8(c.pattern);
    EXPECT_EQ(wcmatch(c.string, c.pattern, MatchCase::Insensitive), c.insensitive)
        << toUtf8(c.string) << " ~ " << toUtf8(c.pattern) << " (case-insensitive)";
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, WcmatchTable,
    ::testing::Values(
        // The acquisition's filter: "*LINE" lets every type ending in LINE through.
        WcCase{u"LINE", u"TEXT,*LINE", true, true},
        WcCase{u"LWPOLYLINE", u"TEXT,*LINE", true, true},
        WcCase{u"SPLINE", u"TEXT,*LINE", true, true}, WcCase{u"TEXT", u"TEXT,*LINE", true, true},
        WcCase{u"MTEXT", u"TEXT,*LINE", false, false},
        WcCase{u"LINEAR", u"TEXT,*LINE", false, false}, WcCase{u"text", u"TEXT,*LINE", false, true},
        WcCase{u"Polyline", u"TEXT,*LINE", false, true},
        // Literal, empty, ? and *.
        WcCase{u"", u"", true, true}, WcCase{u"a", u"", false, false},
        WcCase{u"", u"*", true, true}, WcCase{u"abc", u"a?c", true, true},
        WcCase{u"ac", u"a?c", false, false}, WcCase{u"abcabd", u"*ab?", true, true},
        WcCase{u"aXbYc", u"a*b*c", true, true}, WcCase{u"aXbY", u"a*b*c", false, false},
        // # digit, @ letter, . neither.
        WcCase{u"A1", u"@#", true, true}, WcCase{u"1A", u"@#", false, false},
        WcCase{u"A-", u"@.", true, true}, WcCase{u"AB", u"@.", false, false},
        WcCase{u"A ", u"@.", true, true}, WcCase{u"\u00e9", u".", true, true},
        WcCase{u"\u00e9", u"@", false, false},
        // ~ negates the pattern it starts, and only that one.
        WcCase{u"abc", u"~abc", false, false}, WcCase{u"abd", u"~abc", true, true},
        WcCase{u"ABC", u"~abc", true, false}, WcCase{u"x", u"~*,x", true, true},
        WcCase{u"", u"~", false, false}, WcCase{u"a", u"~", true, true},
        WcCase{u"a~", u"a~", true, true},
        // Classes, ranges and their literal members.
        WcCase{u"b", u"[abc]", true, true}, WcCase{u"d", u"[abc]", false, false},
        WcCase{u"d", u"[~abc]", true, true}, WcCase{u"a", u"[~abc]", false, false},
        WcCase{u"m", u"[a-z]", true, true}, WcCase{u"M", u"[a-z]", false, true},
        WcCase{u"7", u"[4-69]", false, false}, WcCase{u"9", u"[4-69]", true, true},
        WcCase{u"]", u"[]a]", true, true}, WcCase{u"]", u"[~]a]", false, false},
        WcCase{u"-", u"[a-]", true, true}, WcCase{u"-", u"[-a]", true, true},
        WcCase{u"~", u"[a~]", true, true}, WcCase{u",", u"[,]", true, true},
        WcCase{u"*", u"[*]", true, true}, WcCase{u"x", u"[*]", false, false},
        // The reverse quote escapes, also the comma.
        WcCase{u",", u"`,", true, true}, WcCase{u"Na,me", u"*`,*", true, true},
        WcCase{u"Name", u"*`,*", false, false}, WcCase{u"*", u"`*", true, true},
        WcCase{u"x", u"`*", false, false}, WcCase{u"#", u"`#", true, true},
        // Malformed patterns match nothing, negated or not; a good neighbour still can.
        WcCase{u"[", u"[abc", false, false}, WcCase{u"a", u"a`", false, false},
        WcCase{u"x", u"~[abc", false, false}, WcCase{u"x", u"[abc,x", false, false},
        WcCase{u"x", u"a`,x", false, false}, WcCase{u"x", u"[ab,x", false, false},
        WcCase{u"x", u"x,[ab", true, true},
        // Characters are code points: ? takes a whole surrogate pair.
        WcCase{u"\U0002000B", u"?", true, true}, WcCase{u"\U0002000B", u"??", false, false}));

TEST(Wcmatch, ManyStarsOnALongStringFinishQuicklyAndCorrectly) {
    const Text s = Text(5000, u'a') + u"b";
    EXPECT_FALSE(wcmatch(s, u"*a*a*a*a*a*a*a*a*c"));
    EXPECT_TRUE(wcmatch(s, u"*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
}  // namespace quernel::cadsim
