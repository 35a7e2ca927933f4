// The texts of a record kept in one buffer: places in the source, copies after it, compaction and
// the separate strings past 64 KiB. Every case is checked against plain strings.

#include "common/internal/packedtexts.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Texts = fax::records::PackedTexts<3>;

// What the object must read back: the source and the three texts.
struct Model {
    std::string source;
    std::array<std::string, 3> texts;
};

void expectSame(const Texts& packed, const Model& model) {
    EXPECT_EQ(packed.source(), model.source);
    for (std::size_t i = 0; i < model.texts.size(); ++i) {
        SCOPED_TRACE("text " + std::to_string(i));
        EXPECT_EQ(packed.view(i), model.texts[i]);
    }
}

// Sets text 0 often enough that the values after the source are compacted more than once.
void churn(Texts& packed, Model& model) {
    for (int round = 0; round < 300; ++round) {
        const std::string value(50 + round % 11, static_cast<char>('a' + round % 26));
        packed.set(0, value);
        model.texts[0] = value;
    }
}

struct PackedCase {
    const char* name;
    std::function<void(Texts&, Model&)> run;  // changes both sides the same way
};

class PackedTextsCase : public ::testing::TestWithParam<PackedCase> {};

TEST_P(PackedTextsCase, ReadsBackWhatWasSet) {
    Texts packed;
    Model model;
    packed.reset({});
    GetParam().run(packed, model);
    expectSame(packed, model);
    // Values survive giving back the room and a later compaction.
    packed.shrink();
    expectSame(packed, model);
    churn(packed, model);
    expectSame(packed, model);
}

const std::string kLine = "alpha\tbeta\t\xE4\xBC\xA0\xE7\x9C\x9F\tgamma";

INSTANTIATE_TEST_SUITE_P(
    Texts, PackedTextsCase,
    ::testing::ValuesIn(std::vector<PackedCase>{
        {"places_in_the_source",
         [](Texts& p, Model& m) {
             p.reset(kLine);
             p.set(1, p.source().substr(6, 4));
             p.set(2, p.source().substr(11, 6));  // a UTF-8 text
             m = {kLine, {"", "beta", "\xE4\xBC\xA0\xE7\x9C\x9F"}};
         }},
        {"copies_from_outside",
         [](Texts& p, Model& m) {
             p.reset(kLine, 16);
             const std::string outside = "outside";
             p.set(0, outside);
             p.set(1, std::string_view(kLine).substr(0, 5));  // same bytes, another string
             m = {kLine, {"outside", "alpha", ""}};
         }},
        {"zero_bytes_and_utf8",
         [](Texts& p, Model& m) {
             const std::string source("a\0b\tc", 5);
             const std::string zero("\0x\0", 3);
             p.reset(source);
             p.set(0, p.source().substr(0, 3));
             p.set(1, zero);
             p.set(2, "\xE4\xBC\xA0\xE7\x9C\x9F");
             m = {source, {std::string("a\0b", 3), zero, "\xE4\xBC\xA0\xE7\x9C\x9F"}};
         }},
        // Two texts read from one value: a change of either, or a compaction, must leave the
        // other whole.
        {"view_of_another_text",
         [](Texts& p, Model& m) {
             p.reset(kLine);
             p.set(0, std::string(300, 'v'));
             p.set(1, p.view(0));
             p.set(2, p.view(1).substr(100, 50));
             m = {kLine, {std::string(300, 'v'), std::string(300, 'v'), std::string(50, 'v')}};
         }},
        // Shared values that compaction used to copy separately, past the 64 KiB buffer.
        {"view_of_another_text_over_64k",
         [](Texts& p, Model& m) {
             p.set(0, std::string(40000, 'a'));
             p.set(1, p.view(0));
             p.set(2, std::string(30000, 'b'));
             m = {"", {std::string(40000, 'a'), std::string(40000, 'a'), std::string(30000, 'b')}};
         }},
        // A view that starts in the source and ends in a value after it.
        {"view_across_the_source_end",
         [](Texts& p, Model& m) {
             p.reset("src");
             p.set(0, "XYZ");
             p.set(1, std::string_view(p.source().data() + 1, 4));
             m = {"src", {"XYZ", "rcXY", ""}};
         }},
        {"texts_past_64k",
         [](Texts& p, Model& m) {
             p.reset(kLine);
             p.set(0, std::string(40000, 'r'));
             p.set(1, std::string(40000, 'c'));
             p.set(2, p.source().substr(0, 5));
             m = {kLine, {std::string(40000, 'r'), std::string(40000, 'c'), "alpha"}};
         }},
        {"source_past_64k_then_short_again",
         [](Texts& p, Model& m) {
             const std::string wide(70000, 'w');
             p.reset(wide);
             p.set(0, p.source().substr(10, 5));
             p.set(1, p.view(0));
             p.reset(kLine);
             p.set(2, p.source().substr(0, 5));
             m = {kLine, {"", "", "alpha"}};
         }},
        {"source_replaced_keeps_texts",
         [](Texts& p, Model& m) {
             p.reset(kLine);
             p.set(0, p.source().substr(0, 5));
             p.set(1, "copy");
             p.setSource("other line");
             m = {"other line", {"alpha", "copy", ""}};
         }},
        // A source read from the object itself is copied before the buffer is made again.
        {"source_from_own_text",
         [](Texts& p, Model& m) {
             p.reset(kLine);
             p.set(0, std::string(500, 'o'));
             p.reset(p.view(0));
             p.set(1, p.source().substr(0, 3));
             p.setSource(p.view(1));
             m = {"ooo", {"", "ooo", ""}};
         }},
        {"source_from_own_wide_text",
         [](Texts& p, Model& m) {
             p.set(0, std::string(70000, 'q'));
             p.setSource(p.view(0).substr(0, 10));
             m = {std::string(10, 'q'), {std::string(70000, 'q'), "", ""}};
         }},
        {"shrunk_then_set",
         [](Texts& p, Model& m) {
             p.reset(kLine, 100);
             p.set(0, "first");
             p.shrink();
             p.set(1, std::string(1000, 's'));
             p.set(0, "");
             m = {kLine, {"", std::string(1000, 's'), ""}};
         }},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Random changes against plain strings: sets from outside, from the source, from other texts and
// across the source's end, new sources, sizes crossing 64 KiB.
TEST(PackedTexts, RandomChangesMatchPlainStrings) {
    std::mt19937 random(18);
    const auto pick = [&random](std::size_t below) {
        return static_cast<std::size_t>(random() % below);
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Texts packed;
        Model model;
        packed.reset({});
        for (int step = 0; step < 60; ++step) {
            const std::size_t i = pick(3), j = pick(3);
            const std::size_t size = pick(8) == 0 ? 20000 + pick(30000) : pick(400);
            const std::string fresh(size, static_cast<char>(pick(256)));
            switch (pick(6)) {
                case 0:
                    packed.set(i, fresh);
                    model.texts[i] = fresh;
                    break;
                case 1: {
                    const std::size_t at = pick(model.source.size() + 1);
                    const std::size_t n = pick(model.source.size() - at + 1);
                    packed.set(i, packed.source().substr(at, n));
                    model.texts[i] = model.source.substr(at, n);
                    break;
                }
                case 2: {
                    const std::size_t at = pick(model.texts[j].size() + 1);
                    packed.set(i, packed.view(j).substr(at));
                    model.texts[i] = model.texts[j].substr(at);
                    break;
                }
                case 3:
                    packed.reset(fresh, pick(100));
                    model = {fresh, {}};
                    break;
                case 4:
                    packed.setSource(step % 2 ? packed.view(j) : std::string_view(fresh));
                    model.source = step % 2 ? model.texts[j] : fresh;
                    break;
                default:
                    packed.shrink();
                    break;
            }
            expectSame(packed, model);
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
