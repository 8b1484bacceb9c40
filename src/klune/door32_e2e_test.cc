// The real klune program with the caller on a socket the BBS left open (DOOR32.SYS), a telnet
// client and an ANSI terminal written in the test on the other end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <functional>

#include "klune/socket_door_test_util.h"

namespace {

using klune::Door32Sys;
using klune::SocketDoor;
using klune::WriteKluneConfig;
using testing_support::TempDir;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::vector<std::string> Env(std::vector<std::string> extra = {}) {
  std::vector<std::string> env = testing_support::FakeTimeEnv("2026-03-02 12:00:05");
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

struct Door32Node {
  TempDir dir;
  explicit Door32Node(const std::string& door32, const std::string& config_line = "") {
    dir.Write("node1/door32.sys", door32);
    WriteKluneConfig(dir, config_line.empty()
                              ? dropfiles::UpperCase((dir.path() / "node1/door32.sys").string())
                              : config_line);
  }
};

TEST(DoorOnASocket, CallerPlaysThroughTelnetWithEveryProtocolEdge) {
  const std::string door32 = Door32Sys(2, "5",
                                       "J\xFF"
                                       "RG SMITH");
  Door32Node node(door32);
  // The BBS name (shown as the caller leaves) holds FFh, the telnet IAC byte.
  std::string config = node.dir.Read("KLUNE.CFG");
  config.replace(config.find("The Dice Pit BBS"), 16, "The Dice\xFFPit BBS");
  node.dir.Write("KLUNE.CFG", config);
  SocketDoor door({node.dir.path(), {"KLUNE.CFG"}, Env(), 5, false, false});
  // What a telnet client sends first, split at every awkward place: a request for the door to
  // echo, the window size offered and sent, the terminal type.
  door.Send(Bytes({255}));
  door.Send(Bytes({253, 1, 255, 251, 31, 255, 250, 31, 0}));
  door.Send(Bytes({80, 0, 25, 255}));
  door.Send(Bytes({240, 255, 250, 24, 0}) + "ANSI" + Bytes({255, 240}));
  door.Pump(8000, "Instructions");
  ASSERT_NE(door.data().find("Instructions"), std::string::npos) << door.terminal().Dump();
  // Answered once each: the door will echo, it does not want the window size.
  EXPECT_NE(door.commands().find(Bytes({255, 251, 1})), std::string::npos);
  EXPECT_NE(door.commands().find(Bytes({255, 254, 31})), std::string::npos);
  EXPECT_EQ(door.commands().size(), 6u);

  door.Send("n");
  door.Pump(3000, "Roll Dice");
  ASSERT_NE(door.data().find("Roll Dice"), std::string::npos) << door.terminal().Dump();
  // Three rolls, each Enter in another telnet form: CR NUL, CR LF, CR and LF in two reads.
  const std::string enters[] = {std::string("\r\0", 2), "\r\n", "\r"};
  for (const std::string& enter : enters) {
    const size_t before = door.data().size();
    door.Send(enter);
    door.Pump(700);
    door.PumpPast(before, 5000);  // a loaded machine may answer later
    if (enter == "\r") door.Send("\n");
    EXPECT_GT(door.data().size(), before);
  }
  // An IAC inside the game's input, doubled by the client, is a harmless key.
  door.Send(Bytes({255, 255}));
  door.Send("q");
  EXPECT_EQ(door.AnswerPausesUntilExit(15000), 0);
  EXPECT_TRUE(door.terminal().Contains("Thank you for using KLUNE")) << door.terminal().Dump();
  // FFh went out as IAC IAC and reads back as itself.
  EXPECT_NE(door.raw().find("Dice\xFF\xFFPit"), std::string::npos);
  EXPECT_NE(door.data().find("The Dice\xFFPit BBS"), std::string::npos);
  EXPECT_EQ(node.dir.Read("node1/door32.sys"), door32);
  EXPECT_EQ(node.dir.Read("HATCHW.ERR"), "");
  EXPECT_NE(node.dir.Read("KLUNE.USR").find("J\xFFRG SMITH"), std::string::npos);
}

TEST(DoorOnASocket, HangUpEndsTheDoorAtOnce) {
  Door32Node node(Door32Sys(2, "7", "ANN LEE"));
  SocketDoor door({node.dir.path(), {"KLUNE.CFG"}, Env(), 7, false, false});
  door.Pump(8000, "Instructions");
  door.Send("n");
  door.Pump(3000, "Roll Dice");
  ASSERT_NE(door.data().find("Roll Dice"), std::string::npos) << door.terminal().Dump();
  const auto start = std::chrono::steady_clock::now();
  door.HangUp();
  EXPECT_EQ(door.WaitExit(3000), 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::cout << "exit after hang-up: " << took.count() << " ms\n";
  EXPECT_EQ(node.dir.Read("HATCHW.ERR"), "");
  // The player's record is kept; DOOR32.SYS is left as the BBS wrote it.
  EXPECT_NE(node.dir.Read("KLUNE.USR").find("ANN LEE"), std::string::npos);
  EXPECT_EQ(node.dir.Read("node1/door32.sys"), Door32Sys(2, "7", "ANN LEE"));
}

// A raw socket (a relay that speaks no telnet): the door asks for nothing, so nothing but the
// screen arrives, and plain keys play.
TEST(DoorOnASocket, RawSocketWithoutTelnetPlays) {
  Door32Node node(Door32Sys(2, "5", "RAW CALLER"));
  SocketDoor door({node.dir.path(), {"KLUNE.CFG"}, Env(), 5, false, false});
  door.Pump(8000, "Instructions");
  door.Send("n");
  door.Pump(3000, "Roll Dice");
  door.Send("\r");
  door.Pump(700);
  door.Send("q");
  EXPECT_EQ(door.AnswerPausesUntilExit(15000, "E\r"), 0);
  EXPECT_EQ(door.commands(), "");
  EXPECT_EQ(door.raw().find('\xff'), std::string::npos);
  EXPECT_TRUE(door.terminal().Contains("Thank you for using KLUNE")) << door.terminal().Dump();
}

// A client flooding option requests and then sending an endless sub-negotiation: the session
// goes on, and the hang-up still ends it.
TEST(DoorOnASocket, NegotiationFloodAndEndlessSubNegotiation) {
  Door32Node node(Door32Sys(2, "5", "FLOOD"));
  SocketDoor door({node.dir.path(), {"KLUNE.CFG"}, Env(), 5, false, false});
  std::string flood;
  for (int i = 0; i < 20000; ++i) flood += Bytes({255, 253, i % 200, 255, 251, i % 150});
  door.Send(flood);
  door.Pump(8000, "Instructions");
  ASSERT_NE(door.data().find("Instructions"), std::string::npos) << door.terminal().Dump();
  EXPECT_LT(door.commands().size(), 3u * 4 * 400);  // a few answers per option, no echo war
  door.Send(Bytes({255, 250, 24}) + std::string(200000, 'A'));
  door.Pump(500);
  door.HangUp();
  EXPECT_EQ(door.WaitExit(3000), 0);
}

TEST(DoorOnASocket, HandleThatIsNoOpenSocketIsLogged) {
  struct Case {
    const char* name;
    std::string handle;
  } cases[] = {{"closed descriptor", "9"},
               {"not a number", "abc"},
               {"minus one", "-1"},
               {"standard error (not a socket)", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Door32Node node(Door32Sys(2, c.handle, "NOBODY"));
    SocketDoor door({node.dir.path(), {"KLUNE.CFG"}, Env(), 5, false, false});
    EXPECT_EQ(door.WaitExit(15000), 0);
    const std::string log = node.dir.Read("HATCHW.ERR");
    EXPECT_NE(log.find("ERROR #  52  in Line 17 "), std::string::npos) << log;
  }
}

// A socket no caller is on: the BBS's own listening socket, or one never connected. Each is
// refused like a closed handle, and the reason is in the line on standard error.
TEST(DoorOnASocket, ListeningOrUnconnectedSocketIsRefusedAndLogged) {
  auto listening = [] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd, 4), 0);
    return fd;
  };
  struct Case {
    const char* name;
    std::function<int()> make;
    const char* reason;
  } cases[] = {
      {"listening TCP socket", listening, "names a listening socket"},
      {"TCP socket never connected", [] { return socket(AF_INET, SOCK_STREAM, 0); },
       "names a socket with no peer connected"},
      {"Unix socket never connected", [] { return socket(AF_UNIX, SOCK_STREAM, 0); },
       "names a socket with no peer connected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int comm_type : {2, 0}) {
      Door32Node node(Door32Sys(comm_type, "5", "NOBODY"));
      const int handed = c.make();
      ASSERT_GE(handed, 0);
      SocketDoor door({node.dir.path(), {"KLUNE.CFG"}, Env(), 5, false, false},
                      {.door_socket = handed, .stderr_file = node.dir.path() / "stderr.txt"});
      close(handed);
      EXPECT_EQ(door.WaitExit(15000), 0);
      const std::string log = node.dir.Read("HATCHW.ERR");
      EXPECT_EQ(log.rfind("Hatchway: ERROR #  52  in Line 17 ", 0), 0u) << log;
      const std::string err = node.dir.Read("stderr.txt");
      EXPECT_NE(err.find("klune: Hatchway: ERROR #  52  in Line 17 "), std::string::npos) << err;
      EXPECT_NE(err.find(c.reason), std::string::npos) << err;
      EXPECT_EQ(node.dir.Read("node1/door32.sys"), Door32Sys(comm_type, "5", "NOBODY"));
      EXPECT_FALSE(std::filesystem::exists(node.dir.path() / "KLUNE.USR"));
    }
  }
}

// The character set: a UTF-8 caller's screen reads back cell for cell like a CP437
// caller's, forced or found out; the door's own question decides the same way.
TEST(DoorOnASocket, Utf8CallerSeesTheSameScreenAsACp437Caller) {
  struct Run {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool utf8_terminal;
  };
  const Run runs[] = {
      {"CP437 forced", {"KLUNE.CFG", "--cp437"}, {}, false},
      {"UTF-8 forced", {"KLUNE.CFG", "--utf8"}, {}, true},
      {"UTF-8 by the variable", {"KLUNE.CFG"}, {"KLUNE_CHARSET=utf8"}, true},
      {"UTF-8 found out", {"KLUNE.CFG"}, {}, true},
      {"CP437 found out", {"KLUNE.CFG"}, {}, false},
      {"command line wins over the variable",
       {"KLUNE.CFG", "--cp437"},
       {"KLUNE_CHARSET=utf8"},
       false},
  };
  // Two screens per run: the title (boxes, the Inter-BBS bar) and the play screen (dice
  // frames, panels, colours).
  std::vector<std::vector<uint8_t>> first;
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    Door32Node node(Door32Sys(2, "5", "CELL CHECK"));
    SocketDoor door({node.dir.path(), r.args, Env(r.env), 5, r.utf8_terminal, false});
    auto screen = [&door] {
      std::vector<uint8_t> cells;
      for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
          cells.push_back(door.terminal().Char(row, col));
          cells.push_back(door.terminal().Attribute(row, col));
        }
      }
      return cells;
    };
    door.Pump(8000, "Instructions");
    door.Pump(300);
    // The title box is drawn with line-drawing characters on either terminal.
    EXPECT_TRUE(door.terminal().Contains("\xC9\xCD\xCD")) << door.terminal().Dump();
    const std::vector<uint8_t> title = screen();
    door.Send("n");
    door.Pump(3000, "Roll Dice");
    door.Pump(300);
    const std::vector<uint8_t> play = screen();
    EXPECT_NE(play, title);
    if (r.utf8_terminal) {
      EXPECT_NE(door.raw().find("\u2554"), std::string::npos);  // the box corner as UTF-8
    } else {
      EXPECT_EQ(door.raw().find("\u2554"), std::string::npos);
    }
    if (first.empty()) {
      first = {title, play};
    } else {
      EXPECT_EQ(title, first[0]) << door.terminal().Dump();
      EXPECT_EQ(play, first[1]) << door.terminal().Dump();
    }
    door.HangUp();
    EXPECT_EQ(door.WaitExit(3000), 0);
  }
}

}  // namespace
