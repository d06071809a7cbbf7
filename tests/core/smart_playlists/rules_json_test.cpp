/*
 * Checks the JSON form of smart playlist rules in both directions: exact text when written, and a
 * reader that tolerates other key orders, unknown keys, array forms and flat rule keys but names
 * what it refuses. Descriptions go through read_rules, bare rule sets through read_custom_rules,
 * and parse_custom_rules and is_custom_rules sit on top for stored text that may be absent. Most
 * tests are tables of input and expected text; where a value is read and written again, the result
 * must be the canonical form. The last tests leave JSON and check the limit and the time
 * dependence of rule trees.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/smart_playlists/rules_json.hpp"

namespace larkspin::smart_playlists {
namespace {

// Gives a bare Predicate that callers wrap in RuleNode::leaf. The members it does not set keep
// their defaults, which the comparisons with trees from the reader rely on.
Predicate integer_leaf(PredicateKind kind, std::int64_t value) {
    Predicate p;
    p.kind = kind;
    p.integer = value;
    return p;
}

Predicate text_leaf(PredicateKind kind, std::string value) {
    Predicate p;
    p.kind = kind;
    p.text = std::move(value);
    return p;
}

// The text is the expected output in the byte for byte test, but only an input for the array
// forms, which are not the form the writer uses.
struct StoredCase {
    SmartPlaylistRules rules;
    std::string text;
};

// Sets both sort and limit, so that their written values are covered; calm_mood leaves them unset
// and covers the two nulls.
Custom liked_since_1990() {
    Custom c;
    c.rules.tree = RuleNode::all({RuleNode::leaf(integer_leaf(PredicateKind::YearMin, 1990)),
                                  RuleNode::leaf(Predicate{PredicateKind::Liked})});
    c.rules.sort = CustomSort::YearDesc;
    c.rules.limit = 100;
    return c;
}

Custom calm_mood() {
    Predicate p;
    p.kind = PredicateKind::TagContains;
    p.key = "mood";
    p.text = "calm";
    Custom c;
    c.rules.tree = RuleNode::leaf(p);
    return c;
}

TEST(SmartRulesJson, StoredTextsAreWrittenByteForByteAndReadBack) {
    const StoredCase cases[] = {
        {DailyMix{2, false}, R"({"kind":"daily_mix","slot":2,"album_mode":false})"},
        {OnRepeat{}, R"({"kind":"on_repeat"})"},
        {GenreMix{7}, R"({"kind":"genre_mix","genre_id":7})"},
        {DecadeMix{1990}, R"({"kind":"decade_mix","decade":1990})"},
        {ArtistMix{-4}, R"({"kind":"artist_mix","artist_id":-4})"},
        {ReleaseRadar{}, R"({"kind":"release_radar"})"},
        {liked_since_1990(),
         R"({"kind":"custom","rules":{"tree":{"type":"all","children":[{"type":"leaf","predicate":{"kind":"year_min","value":1990}},{"type":"leaf","predicate":{"kind":"liked"}}]},"sort":"year_desc","limit":100}})"},
        {calm_mood(),
         R"({"kind":"custom","rules":{"tree":{"type":"leaf","predicate":{"kind":"tag_contains","key":"mood","value":"calm"}},"sort":null,"limit":null}})"},
    };
    for (const auto& c : cases) {
        // The writer is checked against the literal first, then the reader gets that same literal.
        // A mistake shared by both sides therefore can't cancel out, as it could if the writer's
        // own output were read back.
        EXPECT_EQ(to_json(c.rules), c.text);
        auto read = read_rules(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error();
        EXPECT_EQ(*read, c.rules) << c.text;
    }
}

TEST(SmartRulesJson, EveryPredicateRoundTripsWithItsValueMembers) {
    std::vector<RuleNode> leaves;
    // Walks the enumeration by number and takes TagContains as its last member. A predicate
    // declared after it would not be tested until this bound is moved.
    for (int k = 0; k <= static_cast<int>(PredicateKind::TagContains); ++k) {
        Predicate p;
        p.kind = static_cast<PredicateKind>(k);
        // Fills only the members that the predicate's JSON form carries. A value in another member
        // would not be written, so it would be lost on reading and the comparison below would
        // fail.
        switch (value_of(p.kind)) {
        // The quote and the backslash need escaping in JSON, and the accented letter is more than
        // one byte in UTF-8.
        case PredicateValue::Text: p.text = "t\"é\\"; break;
        // Beyond 32 bits and negative, so a narrower integer on the way would show.
        case PredicateValue::Integer: p.integer = -9'000'000'000; break;
        // Has no exact binary form, so the writer must give enough digits to read back the same
        // double.
        case PredicateValue::Real: p.real = 0.1; break;
        case PredicateValue::Key: p.key = "genre"; break;
        case PredicateValue::KeyAndText:
            p.key = "mood";
            p.text = "calm";
            break;
        case PredicateValue::None: break;
        }
        leaves.push_back(RuleNode::leaf(p));
    }
    Custom custom;
    // Puts the leaves under all, not and any, so each kind of node takes part in the round trip.
    custom.rules.tree = RuleNode::any({RuleNode::negate(RuleNode::all(leaves))});
    custom.rules.sort = CustomSort::Random;
    const std::string text = to_json(custom);
    auto read = read_rules(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, SmartPlaylistRules{custom});
    // Writing the value just read must give the first text again, which also catches a difference
    // that equality might not see.
    EXPECT_EQ(to_json(*read), text);
}

TEST(SmartRulesJson, WholeNumbersKeepAFractionAndNonFiniteIsNull) {
    Predicate bpm;
    bpm.kind = PredicateKind::BpmMin;
    // A whole number in a real member is written as 120.0. The reader takes 120 as well as 120.0
    // here, whereas integer members refuse a number with a fraction part, even 1990.0.
    bpm.real = 120;
    CustomRules rules{RuleNode::leaf(bpm), std::nullopt, std::nullopt};
    EXPECT_EQ(to_json(rules), R"({"tree":{"type":"leaf","predicate":{"kind":"bpm_min","value":120.0}},"sort":null,"limit":null})");
    // This text also leaves out sort and limit, which read the same as null, so both rule sets are
    // written alike below.
    auto read = read_custom_rules(R"({"tree":{"type":"leaf","predicate":{"kind":"bpm_min","value":120}}})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->tree.predicate.real, 120.0);
    EXPECT_EQ(to_json(*read), to_json(rules));
}

TEST(SmartRulesJson, ReaderIsLenientAboutOrderAndUnknownMembers) {
    auto mix = read_rules(R"( {"album_mode":true,"extra":[1,{"x":2}],"slot":3,"kind":"daily_mix"} )");
    ASSERT_TRUE(mix) << mix.error();
    // The extra parentheses are for the preprocessor: braces do not protect a comma inside a macro
    // argument, so without them EXPECT_EQ would see three arguments.
    EXPECT_EQ(*mix, SmartPlaylistRules{(DailyMix{3, true})});

    // What the generators' LIKE patterns rely on: "kind" first, no space, a
    // dropped foreign key, a slot of 0 and an On Repeat whatever else it holds.
    const std::pair<const char*, const char*> rewritten[] = {
        {R"({"slot":0,"kind":"daily_mix"})", R"({"kind":"daily_mix","slot":0,"album_mode":false})"},
        {R"({"genre_id":3,"note":"x","kind":"genre_mix"})", R"({"kind":"genre_mix","genre_id":3})"},
        {R"({"kind":"on_repeat","rules":{"tree":7}})", R"({"kind":"on_repeat"})"},
        // A key the record does not have may even come twice.
        {R"({"kind":"daily_mix","slot":1,"x":1,"x":2})", R"({"kind":"daily_mix","slot":1,"album_mode":false})"},
        {R"({"kind":"custom","rules":{"tree":{"type":"leaf","predicate":{"kind":"hi_res","value":1,"value":2}},)"
         R"("note":0,"note":1}})",
         R"({"kind":"custom","rules":{"tree":{"type":"leaf","predicate":{"kind":"hi_res"}},"sort":null,"limit":null}})"},
    };
    for (const auto& [text, written] : rewritten) {
        auto read = read_rules(text);
        ASSERT_TRUE(read) << text << ": " << read.error();
        EXPECT_EQ(to_json(*read), written) << text;
    }

    // album_mode may be left out and is then false, while slot has no default and must be there.
    auto no_mode = read_rules(R"({"kind":"daily_mix","slot":1})");
    ASSERT_TRUE(no_mode) << no_mode.error();
    EXPECT_EQ(*no_mode, SmartPlaylistRules{(DailyMix{1, false})});

    auto empty_custom = read_rules(R"({"kind":"custom","rules":{}})");
    ASSERT_TRUE(empty_custom) << empty_custom.error();
    const auto& rules = std::get<Custom>(*empty_custom).rules;
    // Without a tree and without flat keys the result is an all group with no children, which
    // selects all available tracks and not none.
    EXPECT_EQ(rules.tree, RuleNode::all());
    EXPECT_FALSE(rules.sort);
    EXPECT_FALSE(rules.limit);
    EXPECT_EQ(to_json(*empty_custom), R"({"kind":"custom","rules":{"tree":{"type":"all","children":[]},"sort":null,"limit":null}})");
}

TEST(SmartRulesJson, UnreadableTextsNameWhatIsWrong) {
    // A slot is an unsigned 8-bit number, so 256 and -1 are just outside its range. Kinds are
    // matched with their case, which makes Daily_mix unknown. A repeated key is refused for the
    // keys a record reads, even with an unknown key between the two. Numbers in quotes are not
    // converted: genre_id "7" is an invalid type.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"kind":"daily_mix","album_mode":true})", "missing field `slot`"},
        {R"({"kind":"mystery"})", "unknown variant `mystery`"},
        {R"({"kind":"custom"})", "missing field `rules`"},
        {R"({"slot":1})", "missing field `kind`"},
        {R"({"kind":"daily_mix","slot":256})", "u8"},
        {R"({"kind":"daily_mix","slot":-1})", "u8"},
        {R"({"kind":"daily_mix","slot":2.5})", "invalid type"},
        {R"({"kind":"Daily_mix","slot":1})", "unknown variant `Daily_mix`"},
        {R"({"kind":"DAILY_MIX","slot":1})", "unknown variant `DAILY_MIX`"},
        {R"({"kind":"on_repeat","kind":"on_repeat"})", "duplicate field `kind`"},
        {R"({"kind":"daily_mix","slot":1,"x":0,"slot":2})", "duplicate field `slot`"},
        {R"({"kind":"custom","rules":{"limit":1,"limit":2}})", "duplicate field `limit`"},
        {R"({"kind":"custom","rules":{"tree":{"type":"leaf","predicate":{"kind":"year_min","value":1,"value":2}}}})",
         "duplicate field `value`"},
        {R"(42)", "expected internally tagged enum SmartPlaylistRules"},
        {R"({"kind":"genre_mix","genre_id":1.5})", "i64"},
        {R"({"kind":"genre_mix","genre_id":"7"})", "invalid type"},
        {R"({"kind":"on_repeat"} x)", "trailing"},
        {R"({"kind":"custom","rules":{"tree":{"type":"leaf"}}})", "missing field `predicate`"},
        {R"({"kind":"custom","rules":{"tree":{"type":"leaf","predicate":{"kind":"year_min"}}}})", "missing field `value`"},
        {R"({"kind":"custom","rules":{"sort":"newest"}})", "unknown variant `newest`"},
        {R"({"kind":"custom","rules":{"tree":{"type":"not","child":{"type":"maybe"}}}})", "unknown variant `maybe`"},
        {"", "EOF"},
    };
    for (const auto& [text, wanted] : cases) {
        auto read = read_rules(text);
        ASSERT_FALSE(read) << text;
        // Looks for the wanted words anywhere in the message, so the text around them may change
        // without breaking this table.
        EXPECT_NE(read.error().find(wanted), std::string::npos) << text << " gave: " << read.error();
    }
}

TEST(SmartRulesJson, ArrayFormsReadByPosition) {
    Predicate mood;
    mood.kind = PredicateKind::TagContains;
    // Upper case on purpose: the reader keeps the key as given, and matching it against stored
    // tags is left to evaluation.
    mood.key = "MOOD";
    mood.text = "calm";
    // Hides the function of the same name within this test. Unlike that function's result it has
    // no sort or limit, because its text gives only a tree.
    Custom liked_since_1990;
    liked_since_1990.rules.tree = RuleNode::all({RuleNode::leaf(integer_leaf(PredicateKind::YearMin, 1990)),
                                                 RuleNode::leaf(Predicate{PredicateKind::Liked})});
    Custom calm_not_hi_res;
    calm_not_hi_res.rules.tree =
        RuleNode::any({RuleNode::leaf(mood), RuleNode::negate(RuleNode::leaf(Predicate{PredicateKind::HiRes}))});
    calm_not_hi_res.rules.sort = CustomSort::TitleAsc;
    calm_not_hi_res.rules.limit = 5;
    // The fourth position of a rule set is title_contains, after tree, sort and limit. With the
    // tree null the flat value counts, and its spaces are trimmed.
    Custom flat_title;
    flat_title.rules.tree = RuleNode::all({RuleNode::leaf(text_leaf(PredicateKind::TitleContains, "rock"))});
    const StoredCase cases[] = {
        {liked_since_1990, R"(["custom",{"tree":["all",[["leaf",["year_min",1990]],["leaf",["liked"]]]]}])"},
        {calm_not_hi_res,
         R"({"kind":"custom","rules":[["any",[["leaf",["tag_contains","MOOD","calm"]],["not",["leaf",["hi_res"]]]]],"title_asc",5]})"},
        // Positions left off are absent, and null counts as absent.
        {flat_title, R"(["custom",[null,null,null,"  rock "]])"},
        {Custom{}, R"(["custom",[]])"},
        {DailyMix{3, false}, R"(["daily_mix",3])"},
        {DailyMix{3, true}, R"(["daily_mix",3,true])"},
        {OnRepeat{}, R"(["on_repeat"])"},
        {GenreMix{7}, R"(["genre_mix",7])"},
    };
    for (const auto& c : cases) {
        auto read = read_rules(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error();
        EXPECT_EQ(*read, c.rules) << c.text;
    }
}

TEST(SmartRulesJson, ArraysOfTheWrongLengthNameWhatTheyShouldHold) {
    // Wraps a tree in the smallest description that holds it, so that the table shows only the
    // part that differs.
    const auto custom = [](const std::string& tree) { return R"({"kind":"custom","rules":{"tree":)" + tree + "}}"; };
    // When an array starts with a name, the reported length counts what follows it: ["all"] has
    // length 0, and ["year_min",1990,1] has length 2. A rule set has no leading name and is
    // counted whole. It takes 17 positions, tree, sort, limit and the 14 flat keys, so 18 nulls
    // are one too many.
    const std::pair<std::string, std::string> cases[] = {
        {custom(R"(["all"])"), "invalid length 0, expected struct variant RuleNode::All with 1 element"},
        {custom(R"(["all",[],[]])"), "invalid length 2, expected fewer elements in array"},
        {custom(R"(["leaf",["hi_res",1]])"), "invalid length 1, expected unit variant Predicate::HiRes"},
        {custom(R"(["leaf",["year_min"]])"), "invalid length 0, expected struct variant Predicate::YearMin with 1 element"},
        {custom(R"(["leaf",["year_min",1990,1]])"), "invalid length 2, expected fewer elements in array"},
        {custom(R"(["leaf",["tag_contains","MOOD"]])"),
         "invalid length 1, expected struct variant Predicate::TagContains with 2 elements"},
        {custom(R"([])"), "missing field `type`"},
        {custom(R"(["leaf",[]])"), "missing field `kind`"},
        {custom(R"(["leaf",["Liked"]])"), "unknown variant `Liked`"},
        {custom(R"(["leaf",["year_min",1990.5]])"), "invalid type: floating point `1990.5`, expected i64"},
        {R"([])", "missing field `kind`"},
        {R"(["daily_mix"])", "invalid length 0, expected struct variant SmartPlaylistRules::DailyMix with 2 elements"},
        {R"(["on_repeat",1])", "invalid length 1, expected unit variant SmartPlaylistRules::OnRepeat"},
        {R"(["custom",[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]])",
         "invalid length 18, expected fewer elements in array"},
        // A daily mix's album mode may be left out, but not given as null.
        {R"(["daily_mix",1,null])", "invalid type: null, expected a boolean"},
        {R"({"kind":"daily_mix","slot":1,"album_mode":null})", "invalid type: null, expected a boolean"},
        {R"("custom")", "invalid type: string \"custom\", expected internally tagged enum SmartPlaylistRules"},
        {custom("7"), "invalid type: integer `7`, expected internally tagged enum RuleNode"},
    };
    for (const auto& [text, wanted] : cases) {
        auto read = read_rules(text);
        ASSERT_FALSE(read) << text;
        // The message must begin with the wanted text and also give a position. The line is 1
        // throughout because none of the inputs contains a line break.
        EXPECT_TRUE(read.error().starts_with(wanted) && read.error().find(" at line 1 column ") != std::string::npos)
            << text << " gave: " << read.error();
    }
}

// Each predicate and node read as a rule set's tree and written back: the form
// written, or the start of the reader's error.
TEST(SmartRulesJson, PredicatesAndNodesReadAndWriteAsTheirRecordsSay) {
    // Builds the input, which leaves out sort and limit; written and written_leaf build the
    // output, where both stand as null. A successful case thus also shows that absent members are
    // filled in.
    const auto leaf = [](const std::string& predicate) {
        return R"({"tree":{"type":"leaf","predicate":)" + predicate + "}}";
    };
    const auto written = [](const std::string& tree) { return R"({"tree":)" + tree + R"(,"sort":null,"limit":null})"; };
    const auto written_leaf = [&](const std::string& predicate) {
        return written(R"({"type":"leaf","predicate":)" + predicate + "}");
    };
    // Members that a record does not use are dropped, not refused: liked loses its value, and
    // tag_present keeps only its key, in the case it was given. Members it does use are strict
    // about their type, with one exception: an integer is accepted for a real number.
    // 9223372036854775808 is one more than the largest signed 64-bit value and is refused instead
    // of wrapping. An object given as a sort must hold a single key, so both none and two are
    // errors.
    const std::pair<std::string, std::string> cases[] = {
        {leaf(R"({"value":"live","kind":"title_contains"})"), written_leaf(R"({"kind":"title_contains","value":"live"})")},
        {leaf(R"({"kind":"title_contains"})"), "missing field `value`"},
        {leaf(R"({"kind":"title_contains","value":null})"), "invalid type: null, expected a string"},
        {leaf(R"({"kind":"title_contains","value":5})"), "invalid type: integer `5`, expected a string"},
        {leaf(R"({"kind":"year_min","value":1990.0})"), "invalid type: floating point `1990.0`, expected i64"},
        {leaf(R"({"kind":"year_min","value":-5})"), written_leaf(R"({"kind":"year_min","value":-5})")},
        {leaf(R"({"kind":"year_min","value":9223372036854775808})"), "invalid value"},
        {leaf(R"({"kind":"bpm_min","value":120})"), written_leaf(R"({"kind":"bpm_min","value":120.0})")},
        {leaf(R"({"kind":"liked","value":true})"), written_leaf(R"({"kind":"liked"})")},
        {leaf(R"({"kind":"tag_present","key":"MOOD","value":"calm"})"), written_leaf(R"({"kind":"tag_present","key":"MOOD"})")},
        {leaf(R"({"kind":"Liked"})"), "unknown variant `Liked`"},
        {leaf(R"({"kind":"liked","kind":"liked"})"), "duplicate field `kind`"},
        // Only a key the record reads may not stand twice; other keys are skipped however often they come.
        {leaf(R"({"kind":"title_contains","value":"a","value":"b"})"), "duplicate field `value`"},
        {leaf(R"({"kind":"liked","value":1,"note":"x","note":[2]})"), written_leaf(R"({"kind":"liked"})")},
        {R"({"tree":{"type":"all","children":[],"x":1,"x":2},"y":0,"y":0})", written(R"({"type":"all","children":[]})")},
        {R"({"tree":{"type":"all","children":[]},"limit":1,"limit":2})", "duplicate field `limit`"},
        {leaf(R"("liked")"), "invalid type: string \"liked\", expected internally tagged enum Predicate"},
        {R"({"tree":{"children":[],"type":"all"}})", written(R"({"type":"all","children":[]})")},
        {R"({"tree":{"type":"all"}})", "missing field `children`"},
        {R"({"tree":{"type":"not","children":[]}})", "missing field `child`"},
        {R"({"tree":{"type":"leaf","predicate":{"kind":"liked"},"comment":"x"}})", written_leaf(R"({"kind":"liked"})")},
        {R"({"tree":{"type":"AND","children":[]}})", "unknown variant `AND`"},
        {R"({"tree":{"type":"all","children":[]},"sort":"added_desc"})",
         R"({"tree":{"type":"all","children":[]},"sort":"added_desc","limit":null})"},
        {R"({"tree":{"type":"all","children":[]},"sort":"ADDED_DESC"})", "unknown variant `ADDED_DESC`"},
        // A sort may also come as an object whose one key names it.
        {R"({"tree":{"type":"all","children":[]},"sort":{"random":null}})",
         R"({"tree":{"type":"all","children":[]},"sort":"random","limit":null})"},
        {R"({"sort":{"newest":null}})", "unknown variant `newest`, expected one of `added_desc`, `added_asc`, "
                                        "`year_desc`, `year_asc`, `title_asc`, `artist_asc`, `random`"},
        {R"({"sort":{}})", "invalid value: map, expected map with a single key"},
        {R"({"sort":{"random":null,"added_asc":null}})", "invalid value: map, expected map with a single key"},
        {R"({"sort":5})", "invalid type: integer `5`, expected string or map"},
        {R"({"limit":10.0})", "invalid type: floating point `10.0`, expected i64"},
        {R"("rules")", "invalid type: string \"rules\", expected struct RawCustomRules"},
    };
    for (const auto& [text, want] : cases) {
        auto read = read_custom_rules(text);
        // The expected text itself selects the check: written JSON starts with a brace, while none
        // of the error messages in the table does. A new error that began with a brace would be
        // taken for JSON.
        if (want.starts_with("{")) {
            ASSERT_TRUE(read) << text << ": " << read.error();
            EXPECT_EQ(to_json(*read), want) << text;
        } else {
            ASSERT_FALSE(read) << text;
            EXPECT_TRUE(read.error().starts_with(want)) << text << " gave: " << read.error();
        }
    }
}

TEST(SmartRulesJson, FlatRulesBecomeTheirTreeUnlessATreeIsGiven) {
    // Only keys that restrict something become leaves. The false hi_res_only, the rating_min of 0
    // and the null formats add nothing, the title is trimmed, and the two genre ids become an any
    // group, so a track needs just one of them.
    auto flat = read_custom_rules(
        R"({"title_contains":"  love ","genre_ids":[3,5],"hi_res_only":false,"rating_min":0,"formats":null})");
    ASSERT_TRUE(flat) << flat.error();
    const RuleNode expected = RuleNode::all(
        {RuleNode::leaf(text_leaf(PredicateKind::TitleContains, "love")),
         RuleNode::any({RuleNode::leaf(integer_leaf(PredicateKind::GenreIs, 3)),
                        RuleNode::leaf(integer_leaf(PredicateKind::GenreIs, 5))})});
    EXPECT_EQ(flat->tree, expected);

    // The blank artist_contains gives no leaf. bpm_min is written as 100 and becomes the real
    // 100.0, while the list of formats turns into an any group within the all group.
    auto every_key = read_custom_rules(
        R"({"artist_contains":" ","album_contains":"x","year_min":1990,"year_max":1999,"bpm_min":100,"bpm_max":130.5,)"
        R"("duration_min_ms":1,"duration_max_ms":2,"formats":["FLAC",""],"hi_res_only":true,"liked_only":true,"rating_min":3,"limit":7})");
    ASSERT_TRUE(every_key) << every_key.error();
    EXPECT_EQ(every_key->tree,
                  RuleNode::all({
                      RuleNode::leaf(text_leaf(PredicateKind::AlbumContains, "x")),
                      RuleNode::leaf(integer_leaf(PredicateKind::YearMin, 1990)),
                      RuleNode::leaf(integer_leaf(PredicateKind::YearMax, 1999)),
                      RuleNode::leaf(Predicate{PredicateKind::BpmMin, {}, {}, 0, 100.0}),
                      RuleNode::leaf(Predicate{PredicateKind::BpmMax, {}, {}, 0, 130.5}),
                      RuleNode::leaf(integer_leaf(PredicateKind::DurationMinMs, 1)),
                      RuleNode::leaf(integer_leaf(PredicateKind::DurationMaxMs, 2)),
                      RuleNode::any({RuleNode::leaf(text_leaf(PredicateKind::Format, "FLAC")),
                                     RuleNode::leaf(text_leaf(PredicateKind::Format, ""))}),
                      RuleNode::leaf(Predicate{PredicateKind::HiRes}),
                      RuleNode::leaf(Predicate{PredicateKind::Liked}),
                      RuleNode::leaf(integer_leaf(PredicateKind::RatingMin, 3)),
                  }));
    // The limit stays beside the tree and does not become a predicate.
    EXPECT_EQ(every_key->limit, 7);

    // A given tree replaces the flat keys altogether; they are not merged. This holds even for an
    // any group without children, which selects nothing, so liked_only is lost here.
    auto tree_wins = read_custom_rules(R"({"liked_only":true,"tree":{"type":"any","children":[]}})");
    ASSERT_TRUE(tree_wins) << tree_wins.error();
    EXPECT_EQ(tree_wins->tree, RuleNode::any());

    // A null tree counts as not given, so the flat keys apply again.
    auto null_tree = read_custom_rules(R"({"liked_only":true,"tree":null})");
    ASSERT_TRUE(null_tree) << null_tree.error();
    EXPECT_EQ(null_tree->tree, RuleNode::all({RuleNode::leaf(Predicate{PredicateKind::Liked})}));
}

// A tree is bounded by the reader's nesting limit alone (127 levels, the
// description's two wrapping objects and the leaf's predicate among them).
TEST(SmartRulesJson, DeepTreesAreBoundedByTheNestingLimitOnly) {
    // Depth counts the nodes of the tree: depth - 1 not nodes around one leaf. The first loop
    // opens those objects, and the second closes them before the two outer braces are added.
    auto nested_not = [](int depth) {
        std::string text = R"({"kind":"custom","rules":{"tree":)";
        for (int i = 1; i < depth; ++i)
            text += R"({"type":"not","child":)";
        text += R"({"type":"leaf","predicate":{"kind":"liked"}})";
        for (int i = 1; i < depth; ++i)
            text += '}';
        text += "}}";
        return text;
    };
    // At 124 the levels are used up exactly: 2 wrapping objects, 124 nodes and the predicate make
    // 127. One more node gives 128, which is refused below.
    for (const int depth : {65, 124}) {
        auto deep = read_rules(nested_not(depth));
        ASSERT_TRUE(deep) << depth << ": " << deep.error();
        // Also walks the whole tree, so the depths that the reader lets through have to be
        // manageable for the recursive methods on RuleNode as well.
        EXPECT_FALSE(std::get<Custom>(*deep).rules.tree.depends_on_time());
    }

    auto too_deep = read_rules(nested_not(125));
    ASSERT_FALSE(too_deep);
    // rfind with position 0 can match only at the start, so this tests for a prefix; the position
    // in the text may follow.
    EXPECT_EQ(too_deep.error().rfind("recursion limit exceeded", 0), 0u) << too_deep.error();

    // Far past the limit the reader must still return an error, and must not descend until the
    // stack runs out.
    EXPECT_FALSE(read_rules(nested_not(10'000)));
}

TEST(SmartRulesJson, StoredCustomRulesForACommand) {
    const std::string generated =
        "playlist is a generated smart playlist (Daily Mix, On Repeat, a genre or decade mix), not a custom one";
    // Three kinds of failure have messages of their own: no stored text, text the reader refuses,
    // whose error follows a fixed prefix, and a valid description of a generated playlist.
    EXPECT_EQ(parse_custom_rules(std::nullopt).error(), "smart_rules column is empty");
    EXPECT_EQ(parse_custom_rules("{}").error().rfind("invalid smart_rules JSON: missing field `kind`", 0), 0u);
    EXPECT_EQ(parse_custom_rules(R"({"kind":"daily_mix","slot":1})").error(), generated);
    // Flat keys are turned into a tree here as well, so callers only have to deal with the tree.
    auto custom = parse_custom_rules(R"({"kind":"custom","rules":{"liked_only":true}})");
    ASSERT_TRUE(custom) << custom.error();
    EXPECT_EQ(custom->tree, RuleNode::all({RuleNode::leaf(Predicate{PredicateKind::Liked})}));

    EXPECT_TRUE(is_custom_rules(R"({"kind":"custom","rules":{}})"));
    // Missing text, unreadable text and a generated kind all give a plain false, so a caller that
    // needs the reason has to use parse_custom_rules.
    for (const std::optional<std::string>& text :
         {std::optional<std::string>{}, std::optional<std::string>{"not json"}, std::optional<std::string>{R"({"kind":"on_repeat"})"}})
        EXPECT_FALSE(is_custom_rules(text));
}

TEST(SmartRules, EffectiveLimitAndKeptCount) {
    // The limit is brought into the range 1 to 5000, and an unset one means 5000. Zero and
    // negative limits therefore keep one track; they mean neither none nor unlimited.
    const std::pair<std::optional<std::int64_t>, std::int64_t> cases[] = {
        {std::nullopt, 5000}, {-3, 1}, {0, 1}, {1, 1}, {250, 250}, {5000, 5000}, {9999, 5000}};
    for (const auto& [limit, effective] : cases) {
        CustomRules rules;
        rules.limit = limit;
        // The -999 only labels the unset limit in a failure message.
        EXPECT_EQ(rules.effective_limit(), effective) << limit.value_or(-999);
    }
    CustomRules ten;
    ten.limit = 10;
    // The kept count is the smaller of the matches and the effective limit: 12 matches are cut to
    // 10, and 4 stay 4.
    EXPECT_EQ(ten.kept_count(12), 10);
    EXPECT_EQ(ten.kept_count(4), 4);
}

// The answer decides whether an earlier evaluation may be reused, so a day predicate must be found
// at any depth, under not and beside other leaves. A year is compared with a fixed number and does
// not count as time dependent.
TEST(SmartRules, TimeDependenceFollowsTheRelativeDayPredicates) {
    const auto played = RuleNode::leaf(integer_leaf(PredicateKind::PlayedInLastDays, 30));
    const auto added = RuleNode::leaf(integer_leaf(PredicateKind::AddedInLastDays, 7));
    const auto liked = RuleNode::leaf(Predicate{PredicateKind::Liked});
    EXPECT_TRUE(RuleNode::negate(RuleNode::negate(played)).depends_on_time());
    EXPECT_FALSE(RuleNode::all().depends_on_time());
    EXPECT_TRUE(RuleNode::any({liked, added}).depends_on_time());
    EXPECT_FALSE(RuleNode::any({liked, RuleNode::leaf(integer_leaf(PredicateKind::YearMin, 1))}).depends_on_time());
}

}  // namespace
}  // namespace larkspin::smart_playlists
