/*
 * Tests the telnet filter over a scripted caller line. A table of input edge cases, fed read by
 * read, checks both the data the door gets and the bytes the filter sends back by itself. Further
 * tests cover IAC doubling on output, bounded work under negotiation floods and endless
 * sub-negotiations, flushing, and hang-up.
 */
#include "platform/telnet_line.h"

#include <gtest/gtest.h>

#include "testing/fakes.h"

namespace platform {
namespace {

using testing_support::ScriptedCallerLine;

constexpr char kIac = '\xff';

// The telnet layer over a scripted line; `inner` stays readable for the test.
struct Telnet {
  ScriptedCallerLine* inner;
  TelnetCallerLine line;
  Telnet() : Telnet(std::make_unique<ScriptedCallerLine>()) {}
  // inner is declared before line, so scripted.get() is taken before scripted is moved into line.
  explicit Telnet(std::unique_ptr<ScriptedCallerLine> scripted)
      : inner(scripted.get()), line(std::move(scripted)) {}
  std::string ReadAll() {
    std::string out;
    // The cap of 100000 ends the loop even if the filter never runs dry.
    for (int i = 0; i < 100000 && line.DataWaiting(); ++i)
      out.push_back(static_cast<char>(line.ReadByte()));
    return out;
  }
};

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(TelnetCallerLine, InputTableOfProtocolEdges) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;  // what arrives, read by read
    std::string data;                // what the door gets
    std::string answered;            // what the door sends back by itself
  };
  const Case cases[] = {
      {"plain text", {"abc"}, "abc", ""},
      {"IAC IAC is FFh", {Bytes({'a', 255, 255, 'b'})}, Bytes({'a', 255, 'b'}), ""},
      {"IAC IAC split across reads",
       {Bytes({'a', 255}), Bytes({255, 'b'})},
       Bytes({'a', 255, 'b'}),
       ""},
      {"CR LF is one Enter", {"n\r\nq"}, "n\rq", ""},
      {"CR NUL is one Enter", {std::string("n\r\0q", 4)}, "n\rq", ""},
      {"CR and LF in two reads", {"n\r", "\nq"}, "n\rq", ""},
      {"lone CR", {"\rx"}, "\rx", ""},
      {"NOP and go-ahead dropped", {Bytes({'a', 255, 241, 'b', 255, 249})}, "ab", ""},
      {"window size sub-negotiation",
       {Bytes({'x', 255, 250, 31, 0, 80, 0, 25, 255, 240, 'y'})},
       "xy",
       ""},
      {"terminal type split everywhere",
       {Bytes({255}), Bytes({250, 24, 0}), "ANSI", Bytes({255}), Bytes({240}), "z"},
       "z",
       ""},
      {"IAC IAC inside a sub-negotiation",
       {Bytes({255, 250, 31, 255, 255, 0, 255, 240, 'k'})},
       "k",
       ""},
      {"DO echo agreed once", {Bytes({255, 253, 1, 255, 253, 1, 'e'})}, "e", Bytes({255, 251, 1})},
      {"DO terminal type refused", {Bytes({255, 253, 24})}, "", Bytes({255, 252, 24})},
      {"WILL window size refused", {Bytes({255, 251, 31})}, "", Bytes({255, 254, 31})},
      {"WILL suppress-go-ahead agreed", {Bytes({255, 251, 3})}, "", Bytes({255, 253, 3})},
      {"DONT and WONT of what is off: silence", {Bytes({255, 254, 1, 255, 252, 3})}, "", ""},
      {"DO then DONT echo",
       {Bytes({255, 253, 1, 255, 254, 1})},
       "",
       Bytes({255, 251, 1, 255, 252, 1})},
      {"command split across reads",
       {Bytes({255}), Bytes({253}), Bytes({0}), "ok"},
       "ok",
       Bytes({255, 251, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Telnet per case keeps option state and reply counts from carrying over.
    Telnet t;
    std::string got;
    for (const std::string& r : c.reads) {
      t.inner->Type(r);
      // Draining after every read checks that a pending IAC, CR or command survives the gap
      // between reads.
      got += t.ReadAll();
    }
    EXPECT_EQ(got, c.data);
    EXPECT_EQ(t.inner->sent(), c.answered);
  }
}

TEST(TelnetCallerLine, OutputDoublesIacOnly) {
  Telnet t;
  // Both 255s are doubled and 254 is left alone: 5 bytes become 7.
  t.line.SendString(Bytes({'a', 255, 'b', 254, 255}));
  EXPECT_EQ(t.inner->sent(), Bytes({'a', 255, 255, 'b', 254, 255, 255}));
  t.line.SendString("\x1b[2J plain");
  // substr(7) skips the 7 bytes sent by the first call.
  EXPECT_EQ(t.inner->sent().substr(7), "\x1b[2J plain");
}

TEST(TelnetCallerLine, NegotiationFloodIsAnsweredBoundedAndNeverHoldsTheDoor) {
  Telnet t;
  std::string flood;
  // 20000 pairs of DO 24 and WILL 31 make 120000 bytes, every request refused.
  for (int i = 0; i < 20000; ++i) flood += Bytes({255, 253, 24, 255, 251, 31});
  t.inner->Type(flood + "Y");
  // Each look at the line handles a bounded number of bytes, so the door's loop gets control
  // back before the flood is through; the key after it still arrives.
  int passes = 0;
  std::string got;
  // At 4096 bytes per pass the flood takes about 30 passes before 'Y' is reached, so more than 10
  // passes shows the loop got control back in between.
  while (got.empty() && passes < 1000) {
    ++passes;
    if (t.line.DataWaiting()) got.push_back(static_cast<char>(t.line.ReadByte()));
  }
  EXPECT_EQ(got, "Y");
  EXPECT_GT(passes, 10);
  // A few refusals per option, not one per request.
  EXPECT_EQ(t.inner->sent().size(),
            3u * 2 * static_cast<size_t>(TelnetCallerLine::kMaxAnswersPerOption));
}

TEST(TelnetCallerLine, EndlessSubNegotiationGivesTheKeyboardBack) {
  Telnet t;
  t.inner->Type(Bytes({255, 250, 24}) +
                std::string(TelnetCallerLine::kMaxSubnegotiation + 10, 'A'));
  const std::string got = t.ReadAll();
  // The bytes past the bound are the caller's again: at most those few reach the door.
  EXPECT_LE(got.size(), 10u);
  t.inner->Type("q");
  EXPECT_EQ(t.ReadAll(), "q");
}

TEST(TelnetCallerLine, FlushAnswersRequestsAndDropsData) {
  Telnet t;
  // The DO 3 in the middle is answered with WILL 3, while "junk" and "more" are dropped.
  t.inner->Type("junk" + Bytes({255, 253, 3}) + "more");
  t.line.FlushInput();
  EXPECT_FALSE(t.line.DataWaiting());
  EXPECT_EQ(t.inner->sent(), Bytes({255, 251, 3}));
}

TEST(TelnetCallerLine, HangUpPassesThrough) {
  Telnet t;
  // TelnetCallerLine declares no CarrierLost of its own; this checks that the inner line's hang-up
  // shows through the filter.
  t.inner->HangUp();
  EXPECT_TRUE(t.line.CarrierLost());
}

}  // namespace
}  // namespace platform
