// The about box's places at a dpi, from its texts' measured sizes.
#include "ui/about/AboutLayout.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

// Texts that fit the design's places at `dpi` with room to spare.
AboutTexts SmallTexts(int dpi) {
    const int line = 13 * dpi / 96;
    return {{40 * dpi / 96, line},
            {100 * dpi / 96, line},
            {100 * dpi / 96, line},
            {12 * dpi / 96, line},
            {60 * dpi / 96, line}};
}

void ExpectInside(const AboutPlace& inner, const AboutPlace& outer, const char* what) {
    EXPECT_GE(inner.x, outer.x) << what;
    EXPECT_GE(inner.y, outer.y) << what;
    EXPECT_LE(inner.Right(), outer.Right()) << what;
    EXPECT_LE(inner.Bottom(), outer.Bottom()) << what;
}

bool Overlap(const AboutPlace& a, const AboutPlace& b) {
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

TEST(AboutLayout, TextsThatFitKeepTheDesignPlacesAtEveryDpi) {
    // At 96 dpi the design's pixels; elsewhere its twips at that dpi.
    const AboutLayout at96 = LayOutAboutBox(96, SmallTexts(96));
    EXPECT_EQ(at96.icon, (AboutPlace{16, 16, 32, 32}));
    EXPECT_EQ(at96.title, (AboutPlace{64, 16, 201, 25}));
    EXPECT_EQ(at96.copyright, (AboutPlace{64, 48, 201, 25}));
    EXPECT_EQ(at96.version, (AboutPlace{64, 80, 201, 17}));
    EXPECT_EQ(at96.ok, (AboutPlace{280, 16, 105, 23}));
    EXPECT_EQ(at96.systemInfo, (AboutPlace{280, 48, 105, 23}));
    EXPECT_EQ(at96.innerWidth, 401);
    EXPECT_EQ(at96.innerHeight, 113);

    const AboutLayout at192 = LayOutAboutBox(192, SmallTexts(192));
    EXPECT_EQ(at192.icon, (AboutPlace{32, 32, 64, 64}));
    EXPECT_EQ(at192.copyright, (AboutPlace{128, 96, 402, 50}));
    EXPECT_EQ(at192.systemInfo, (AboutPlace{560, 96, 210, 46}));
    EXPECT_EQ(at192.innerWidth, 802);
    EXPECT_EQ(at192.innerHeight, 226);
    EXPECT_EQ(AboutLabelWrapWidth(96), 201);
    EXPECT_EQ(AboutLabelWrapWidth(192), 402);
}

TEST(AboutLayout, AControlGrowsToItsTextAndMovesWhatFollows) {
    // The copyright wrapped onto two lines of 13 px (26 > 25), and a caption of 108 px in
    // buttons of 105: the measured texts of the 96 dpi box.
    AboutTexts texts = SmallTexts(96);
    texts.copyright = {195, 26};
    texts.systemInfo = {108, 13};
    const AboutLayout l = LayOutAboutBox(96, texts);
    EXPECT_EQ(l.copyright, (AboutPlace{64, 48, 201, 26}));
    EXPECT_EQ(l.version.y, 81) << "the design's 7 px under the taller copyright";
    EXPECT_EQ(l.ok, (AboutPlace{280, 16, 120, 23})) << "both buttons as wide as the wider";
    EXPECT_EQ(l.systemInfo, (AboutPlace{280, 48, 120, 23}));
    EXPECT_EQ(l.innerWidth, 416) << "the design's 16 px right of the buttons";
    EXPECT_EQ(l.innerHeight, 114) << "the design's 16 px under the version";

    // A label wider than its column pushes the buttons right; a taller caption makes both
    // buttons taller and moves the second down.
    texts.title = {300, 13};
    texts.ok = {12, 30};
    const AboutLayout wide = LayOutAboutBox(96, texts);
    EXPECT_EQ(wide.title.width, 300);
    EXPECT_EQ(wide.copyright.width, 300);
    EXPECT_EQ(wide.ok.x, 64 + 300 + 15);
    EXPECT_EQ(wide.ok.height, 40);
    EXPECT_EQ(wide.systemInfo.y, 16 + 40 + 9);
    EXPECT_EQ(wide.innerWidth, wide.ok.Right() + 16);
}

TEST(AboutLayout, NothingOverlapsOrLeavesTheBoxWhateverTheTexts) {
    for (const int dpi : {96, 120, 144, 192, 288}) {
        for (const int grow : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << dpi << " dpi, texts x" << grow + 1);
            AboutTexts t = SmallTexts(dpi);
            for (TextSize* s : {&t.title, &t.copyright, &t.version, &t.ok, &t.systemInfo}) {
                s->width *= grow + 1;
                s->height *= grow + 1;
            }
            const AboutLayout l = LayOutAboutBox(dpi, t);
            const AboutPlace box{0, 0, l.innerWidth, l.innerHeight};
            const AboutPlace* all[] = {&l.icon,    &l.title, &l.copyright,
                                       &l.version, &l.ok,    &l.systemInfo};
            for (const AboutPlace* p : all) ExpectInside(*p, box, "inside the box");
            for (size_t i = 0; i < std::size(all); ++i)
                for (size_t j = i + 1; j < std::size(all); ++j)
                    EXPECT_FALSE(Overlap(*all[i], *all[j])) << i << " and " << j;
            EXPECT_GE(l.title.width, t.title.width);
            EXPECT_GE(l.copyright.height, t.copyright.height);
            EXPECT_GE(l.systemInfo.width, t.systemInfo.width);
            EXPECT_GE(l.ok.height, t.ok.height);
        }
    }
}

}  // namespace
}  // namespace tavolin
