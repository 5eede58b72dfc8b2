// The studio's parts without a browser: the catalogue's search, the formula pane's requests,
// the request checks of the server, and the frame feed of the show pane.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "studio/RequestGuard.h"
#include "studio/StudioFormulas.h"
#include "studio/StudioShow.h"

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
