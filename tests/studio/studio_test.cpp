// The studio's parts without a browser: the catalogue's search, the formula pane's requests,
// the request checks of the server, and the frame feed of the show pane.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "cli/ShowConsole.h"
#include "studio/RequestGuard.h"
#include "studio/StudioFormulas.h"
#include "studio/StudioShow.h"
#include "zrhost/CatalogueKeywords.h"

using namespace zrsignal;
using zrhost::Json;
using zrhost::jsonText;
using zrshow::DmxSlots;

namespace {

std::vector<std::string> symbolsOf(const Json& answer)
{
    std::vector<std::string> symbols;
    for (const Json& row : answer.at("rows"))
        symbols.push_back(row.at("symbol").get<std::string>());
    return symbols;
}

bool contains(const std::vector<std::string>& items, const std::string& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

FormulaRequest requestFor(std::vector<std::string> formulas, std::optional<std::uint64_t> frames)
{
    FormulaRequest request;
    request.formulas = std::move(formulas);
    request.frames = frames;
    return request;
}

} // namespace

TEST(FormulaCatalogue, SearchPutsTheNameFoundBeforeWordsOfDescriptions)
{
    const StudioCatalogue catalogue;
    const auto counter = symbolsOf(catalogue.json("counter"));
    ASSERT_FALSE(counter.empty());
    EXPECT_EQ(counter.front(), "counter");
    EXPECT_TRUE(contains(counter, "pingcounter"));
    EXPECT_FALSE(contains(counter, "__sin"));
    EXPECT_TRUE(contains(symbolsOf(catalogue.json("hyperbolic sine")), "sinh")) << "words of the description";
    EXPECT_EQ(catalogue.json("no such words here"), Json::parse(R"({"frames":120,"fps":40,"rows":[]})"));
}

TEST(StudioFormulas, RequestsBeyondTheLimitsAreRefusedUnevaluated)
{
    const FormulaRequest refused[] = {
        requestFor({std::string(MAX_FORMULA_LENGTH + 1, '1')}, 10),
        requestFor(std::vector<std::string>(MAX_FORMULAS + 1, "1"), 10),
        requestFor({"1"}, MAX_FRAMES + 1),
        requestFor({"1"}, 0),
        requestFor({}, 10),
    };
    for (const FormulaRequest& r : refused)
        EXPECT_TRUE(evaluateFormulas(r).contains("inputError")) << jsonText(evaluateFormulas(r)).substr(0, 100);
    const FormulaRequest largest =
        requestFor(std::vector<std::string>(MAX_FORMULAS, std::string(MAX_FORMULA_LENGTH, '1')), MAX_FRAMES);
    EXPECT_FALSE(evaluateFormulas(largest).contains("inputError"));
}

TEST(StudioFormulas, ARefusedFormulaIsAnsweredInThePagesWords)
{
    FormulaRequest request = requestFor({"level * 2", "1 + sni(1)"}, 3);
    request.variables = {"speed=1"};
    const Json answer = evaluateFormulas(request);
    const Json& level = answer.at("results").at(0).at("error");
    const std::string hint = level.at("hints").at(0).get<std::string>();
    EXPECT_NE(hint.find("under Variables"), std::string::npos) << hint;
    EXPECT_EQ(hint.find("--"), std::string::npos) << "the page has no options: " << hint;
    EXPECT_EQ(level.at("column"), 0);
    const Json& typo = answer.at("results").at(1).at("error");
    EXPECT_EQ(typo.at("name"), "sni");
    EXPECT_EQ(typo.at("suggestions"), Json::parse(R"(["map.sin","math.sin","__sin"])"));

    request.variables = {"speed"};
    EXPECT_EQ(evaluateFormulas(request).at("inputError"), "Variables: 'speed': expected NAME=VALUE");
}

TEST(RequestGuard, AnswersOnlyTheServedHostAndItsOwnPages)
{
    const RequestGuard loopback("127.0.0.1", 8040);
    const RequestGuard lan("192.168.1.20", 8040);
    const RequestGuard ipv6("::1", 8040);
    const struct {
        const RequestGuard& guard;
        const char* host;
        const char* origin;
        bool answered;
    } cases[] = {
        {loopback, "127.0.0.1:8040", "", true},
        {loopback, "localhost:8040", "http://localhost:8040", true},
        {loopback, "LOCALHOST:8040", "http://127.0.0.1:8040", true},
        {loopback, "127.0.0.1:8040", "http://evil.example", false}, // another site's page
        {loopback, "127.0.0.1:8040", "null", false},                // a sandboxed page
        {loopback, "127.0.0.1:8040", "http://127.0.0.1:8041", false},
        {loopback, "evil.example:8040", "", false},                 // a name rebound to this machine
        {loopback, "127.0.0.1:8041", "", false},
        {loopback, "127.0.0.1", "", false},
        {loopback, "", "", false},
        {lan, "192.168.1.20:8040", "http://192.168.1.20:8040", true},
        {lan, "localhost:8040", "", false},
        {ipv6, "[::1]:8040", "http://[::1]:8040", true},
        // Lookalikes: the served host as a prefix or a suffix, other schemes and ports, other
        // spellings of the loopback, IPv6 forms. Only exact matches are the server's own.
        {loopback, "127.0.0.1:8040", "http://127.0.0.1:8040.evil.example", false},
        {loopback, "127.0.0.1:8040", "http://127.0.0.1:8040@evil.example", false},
        {loopback, "127.0.0.1:8040", "http://evil.example/http://127.0.0.1:8040", false},
        {loopback, "127.0.0.1:8040", "http://x127.0.0.1:8040", false},
        {loopback, "127.0.0.1:8040", "https://127.0.0.1:8040", false},
        {loopback, "127.0.0.1:8040", "http://127.0.0.1:80400", false},
        {loopback, "127.0.0.1:8040", "http://127.0.0.1:8040/", false},
        {loopback, "127.0.0.1:8040", "http://localhost.:8040", false},
        {loopback, "127.0.0.1:8040", "http://127.1:8040", false},
        {loopback, "127.0.0.1:8040", "http://[::1]:8040", false},
        {loopback, "127.0.0.1:8040.evil.example", "", false},
        {loopback, "evil.127.0.0.1:8040", "", false},
        {loopback, "127.0.0.1:80400", "", false},
        {loopback, "localhost.:8040", "", false},
        {loopback, "[::ffff:127.0.0.1]:8040", "", false},
        {ipv6, "[::1]:8040", "http://[::1]:8040.evil.example", false},
        {ipv6, "::1:8040", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!c.guard.refusal(c.host, c.origin), c.answered) << c.host << " / " << c.origin;
    EXPECT_GT(RequestGuard::bodyLimit("/api/audio"), RequestGuard::bodyLimit("/api/evaluate"));
    EXPECT_TRUE(isWildcardAddress("0.0.0.0"));
    EXPECT_FALSE(isWildcardAddress("127.0.0.1"));
}

TEST(RequestGuard, BeyondLoopbackOnlyTheTokenLetsIn)
{
    using Check = RequestGuard::TokenCheck;
    const RequestGuard loopback("127.0.0.1", 8040);
    const RequestGuard lan("10.77.0.1", 8040);
    EXPECT_FALSE(loopback.needsToken());
    EXPECT_EQ(loopback.startUrl(), "http://127.0.0.1:8040/");
    EXPECT_EQ(loopback.checkToken("", ""), Check::Passed);

    ASSERT_TRUE(lan.needsToken());
    const std::string url = lan.startUrl();
    const std::string prefix = "http://10.77.0.1:8040/?token=";
    ASSERT_TRUE(url.starts_with(prefix)) << url;
    const std::string token = url.substr(prefix.size());
    EXPECT_EQ(token.size(), 64u) << "256 bits";
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(RequestGuard("10.77.0.1", 8040).startUrl(), url) << "each server its own token";
    const std::string cookie = lan.tokenCookie();
    EXPECT_EQ(cookie, "zrsignal-studio-8040=" + token + "; Path=/; HttpOnly; SameSite=Strict");

    std::string wrong = token;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const struct {
        std::string cookies;
        std::string urlToken;
        Check check;
    } cases[] = {
        {"", "", Check::Refused},
        {"", token, Check::FromUrl},
        {"", wrong, Check::Refused},
        {"", token + "0", Check::Refused},
        {"", token.substr(0, 63), Check::Refused},
        {"zrsignal-studio-8040=" + token, "", Check::Passed},
        {"theme=dark; zrsignal-studio-8040=" + token + "; other=1", "", Check::Passed},
        {"zrsignal-studio-8040=" + wrong, "", Check::Refused},
        {"zrsignal-studio-8041=" + token, "", Check::Refused}, // another server's cookie
        {"xzrsignal-studio-8040=" + token, "", Check::Refused},
        {"zrsignal-studio-8040=" + wrong, token, Check::FromUrl},
        {"zrsignal-studio-8040=" + token, token, Check::FromUrl}, // the address bar loses it then too
    };
    for (const auto& c : cases)
        EXPECT_EQ(lan.checkToken(c.cookies, c.urlToken), c.check) << c.cookies << " / " << c.urlToken;
}

TEST(FormulaCatalogue, SearchFindsFunctionsByWhatTheyMake)
{
    const StudioCatalogue catalogue;
    const struct {
        const char* words;
        std::vector<std::string> found;
    } cases[] = {
        {"strobe", {"__clock", "__pulse", "__randpulse"}},
        {"chase", {"counter", "pingcounter", "__sawtooth"}},
        {"rainbow", {"rgb.red.hsi", "rgb.green.hsi", "rgb.blue.hsi"}},
        {"beat", {"onbeat", "__taptempo"}},
        {"fade in", {"__fadeinlinear", "__fadeinsigmoid", "__fadeinexp", "__fadeinlog"}},
        {"Fade Out", {"__fadeoutlinear"}},
    };
    for (const auto& c : cases) {
        const auto symbols = symbolsOf(catalogue.json(c.words));
        for (const std::string& symbol : c.found)
            EXPECT_TRUE(contains(symbols, symbol)) << c.words << " finds " << symbol;
    }
    // Names first: the function called beat before those that only make beats.
    const auto beat = symbolsOf(catalogue.json("beat"));
    ASSERT_GE(beat.size(), 2u);
    EXPECT_EQ(beat.front(), "beat");
    const auto keywordOnly = std::find(beat.begin(), beat.end(), "__trigger");
    const auto named = std::find(beat.begin(), beat.end(), "onbeat");
    EXPECT_LT(named, keywordOnly);
    // The keywords name functions that exist, and leave the catalogue's texts as they are.
    std::vector<std::string> everything = symbolsOf(catalogue.json(""));
    for (const std::string_view symbol : zrhost::symbolsWithKeywords())
        EXPECT_TRUE(contains(everything, std::string(symbol))) << symbol << " has keywords but is no function";
    const Json strobe = catalogue.json("strobe");
    for (const Json& row : strobe.at("rows"))
        EXPECT_EQ(row.at("description").get<std::string>().find("strobe"), std::string::npos);
}

TEST(StudioFormulas, TheShowsVariablesConstantsAndMacrosAreDefined)
{
    ShowNames show;
    show.variables = {{"master", 80, "master"}, {"level", 30, "level"}};
    show.constants = {{"full", 100, "full"}};
    show.macros = {{"half(x)", "x / 2", "half(x)=x / 2"}};
    FormulaRequest request = requestFor({"half(full) + master", "level"}, 2);
    request.show = &show;
    EXPECT_EQ(evaluateFormulas(request).at("results"),
              Json::parse(R"([{"formula":"half(full) + master","values":[130,130]},
                              {"formula":"level","values":[30,30]}])"));
    // The page's own variables stand in place of the show's.
    request.variables = {"master=10"};
    EXPECT_EQ(evaluateFormulas(request).at("results").at(0).at("values"), Json::parse("[60,60]"));
    // Without a show they are unknown, as before.
    request.show = nullptr;
    EXPECT_TRUE(evaluateFormulas(request).at("results").at(0).contains("error"));
}

TEST(FrameFeed, ReadersGetTheNewestFrameThenTheEndAndWakeWhenClosed)
{
    using namespace std::chrono_literals;
    FrameFeed feed;
    std::vector<DmxSlots> universes(1, DmxSlots{});
    std::uint64_t seen = 0;
    StudioFrame frame;
    EXPECT_EQ(feed.next(seen, frame, 1ms), FrameFeed::Next::Quiet);
    for (std::uint64_t n = 0; n < 3; ++n) {
        universes[0][0] = static_cast<std::uint8_t>(n + 10);
        feed.frameDone(n, universes);
    }
    ASSERT_EQ(feed.next(seen, frame, 1ms), FrameFeed::Next::Frame);
    EXPECT_EQ(frame.dmx.number, 2u) << "the newest, frames between are skipped";
    EXPECT_EQ(frame.dmx.universes.at(0)[0], 12);
    EXPECT_FALSE(frame.hasTempo);
    EXPECT_EQ(feed.next(seen, frame, 1ms), FrameFeed::Next::Quiet) << "nothing newer";

    feed.frameDone(3, universes);
    feed.finish();
    EXPECT_EQ(feed.next(seen, frame, 1ms), FrameFeed::Next::Frame) << "the last frame before the end";
    EXPECT_EQ(feed.next(seen, frame, 1ms), FrameFeed::Next::Finished);
    std::uint64_t newReader = 0;
    EXPECT_EQ(feed.next(newReader, frame, 1ms), FrameFeed::Next::Frame) << "a page opened later sees the last frame";

    FrameFeed open;
    std::uint64_t waiting = 0;
    const auto started = std::chrono::steady_clock::now();
    std::thread closer([&] {
        std::this_thread::sleep_for(50ms);
        open.close();
    });
    EXPECT_EQ(open.next(waiting, frame, 10s), FrameFeed::Next::Closed);
    closer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "closing wakes a waiting reader";
}

namespace {

std::uint64_t littleEndian(const std::string& bytes, std::size_t at, unsigned count)
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < count; ++i)
        value |= std::uint64_t(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

double doubleAt(const std::string& bytes, std::size_t at)
{
    return std::bit_cast<double>(littleEndian(bytes, at, 8));
}

} // namespace

TEST(FrameMessages, CarryTheFrameTempoAndEverySlotOfEveryUniverse)
{
    StudioFrame frame;
    frame.dmx.number = 123456789012ULL;
    frame.dmx.universes.assign(3, DmxSlots{});
    frame.dmx.universes[0][0] = 7;
    frame.dmx.universes[1][511] = 200;
    frame.dmx.universes[2][17] = 255;
    frame.hasTempo = true;
    frame.tempo = {128.5, 42, 0.25};
    std::string message = "left over from the last frame";
    encodeFrameMessage(FrameMessage::Frame, frame, message);
    ASSERT_EQ(message.size(), FRAME_MESSAGE_HEADER + 3 * 512);
    EXPECT_EQ(littleEndian(message, 0, 4), message.size() - 4) << "the length of what follows";
    EXPECT_EQ(message[4], 1) << "a frame";
    EXPECT_EQ(message[5], 1) << "with a tempo";
    EXPECT_EQ(littleEndian(message, 6, 2), 3u) << "universes";
    EXPECT_EQ(doubleAt(message, 12), 123456789012.0);
    EXPECT_EQ(doubleAt(message, 20), 128.5);
    EXPECT_EQ(doubleAt(message, 28), 42.0);
    EXPECT_EQ(doubleAt(message, 36), 0.25);
    const auto slot = [&](std::size_t universe, std::size_t at) {
        return static_cast<std::uint8_t>(message[FRAME_MESSAGE_HEADER + universe * 512 + at]);
    };
    EXPECT_EQ(slot(0, 0), 7);
    EXPECT_EQ(slot(1, 511), 200);
    EXPECT_EQ(slot(2, 17), 255);
    EXPECT_EQ(slot(2, 16), 0);

    encodeFrameMessage(FrameMessage::End, frame, message);
    ASSERT_EQ(message.size(), FRAME_MESSAGE_HEADER) << "the end carries no slots";
    EXPECT_EQ(littleEndian(message, 0, 4), FRAME_MESSAGE_HEADER - 4);
    EXPECT_EQ(message[4], 2);
    EXPECT_EQ(littleEndian(message, 6, 2), 0u);
}

TEST(ChannelRole, ComesFromTheNamesOfShowsAndProfiles)
{
    const std::pair<const char*, const char*> cases[] = {
        {"red", "red"},         {"R", "red"},           {"Green", "green"},    {"blue", "blue"},
        {"white", "white"},     {"Amber", "amber"},     {"dimmer", "dimmer"},  {"Dimmer Intensity", "dimmer"},
        {"intensity", "dimmer"}, {"master", "dimmer"},  {"pan", "pan"},        {"Tilt", "tilt"},
        {"Red LED", "red"},     {"pan fine", ""},       {"dimmer fine", ""},   {"Tilt LSB", ""},
        {"strobe", ""},         {"zoom", ""},           {"panorama", ""},      {"bred", ""},
        {"Colour wheel", ""},   {"", ""},               {"Pan/Tilt Speed - Pan/Tilt Time", ""},
        {"Red/Green", ""},      {"Pan speed", ""},
    };
    for (const auto& [name, role] : cases)
        EXPECT_EQ(channelRole(name), role) << name;
}

TEST(StudioShowLayout, PlacesEachFixtureWhereThePixelMapAndPatchSay)
{
    const auto directory = std::filesystem::temp_directory_path() / ("studio-layout-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    zrshow::ShowRunOptions options;
    options.showPath = (directory / "show.toml").string();
    // A 4 × 3 serpentine grid of RGB pixels from slot 502 (the fourth pixel goes on to universe
    // 2), three pars without a map, and a head with 16-bit pan.
    std::ofstream(options.showPath) << R"toml(
[[output]]
universe = 1
protocol = "sacn"
address = "127.0.0.1"
[[output]]
universe = 2
protocol = "sacn"
address = "127.0.0.1"
[[output]]
universe = 3
protocol = "sacn"
address = "127.0.0.1"
[[fixture]]
name = "grid"
universe = 1
address = 502
layout = { grid = [4, 3], serpentine = true }
channels = [ { name = "red", formula = "0" }, { name = "green", formula = "0" }, { name = "blue", formula = "0" } ]
[[fixture]]
name = "pars"
universe = 3
address = 11
count = 3
channels = [ { name = "Dimmer Intensity", formula = "0" }, { name = "strobe", formula = "0" }, { name = "R", formula = "0" } ]
[[fixture]]
name = "head"
universe = 3
address = 101
channels = [ { name = "tilt", formula = "0" }, { name = "pan", formula = "0", width = 16 } ]
)toml";
    options.frames = 1;
    options.sendOutputs = false;
    ShowConsole console(stderr, "studio test");
    Json layout;
    {
        const StudioShow show(options, console);
        layout = show.layout();
    }
    std::filesystem::remove_all(directory);

    EXPECT_EQ(layout.at("universes"), Json::parse("[1, 2, 3]"));
    const Json& grid = layout.at("fixtures").at(0);
    EXPECT_EQ(grid.at("columns"), 4);
    EXPECT_EQ(grid.at("rows"), 3);
    // Row 0 left to right, row 1 back from the right, row 2 left to right again.
    const std::vector<unsigned> cells = {0, 0, 1, 0, 2, 0, 3, 0, 3, 1, 2, 1, 1, 1, 0, 1, 0, 2, 1, 2, 2, 2, 3, 2};
    EXPECT_EQ(grid.at("cells").get<std::vector<unsigned>>(), cells);
    // Slots 502, 505, 508 of universe 1 (from 0: 501, 504, 507); then from slot 1 of universe 2.
    const auto at = grid.at("at").get<std::vector<unsigned>>();
    ASSERT_EQ(at.size(), 24u);
    EXPECT_EQ(std::vector<unsigned>(at.begin(), at.begin() + 10), (std::vector<unsigned>{0, 501, 0, 504, 0, 507, 1, 0, 1, 3}));
    EXPECT_EQ(grid.at("channels").at(2).at("offset"), 2);

    const Json& pars = layout.at("fixtures").at(1);
    EXPECT_EQ(pars.at("columns"), 3) << "a group without a map is a row";
    EXPECT_EQ(pars.at("cells").get<std::vector<unsigned>>(), (std::vector<unsigned>{0, 0, 1, 0, 2, 0}));
    EXPECT_EQ(pars.at("at").get<std::vector<unsigned>>(), (std::vector<unsigned>{2, 10, 2, 13, 2, 16}));
    std::vector<Json> roles;
    for (const Json& channel : pars.at("channels"))
        roles.push_back(channel.at("role"));
    EXPECT_EQ(Json(roles), Json::parse(R"(["dimmer", null, "red"])"));

    const Json& pan = layout.at("fixtures").at(2).at("channels").at(1);
    EXPECT_EQ(pan.at("role"), "pan");
    EXPECT_EQ(pan.at("offset"), 1);
    EXPECT_EQ(pan.at("fine"), 2);
    EXPECT_EQ(layout.at("fixtures").at(2).at("at").get<std::vector<unsigned>>(), (std::vector<unsigned>{2, 100}));
}
