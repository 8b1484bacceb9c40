#include "platform/serial_caller_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/errors.h"

namespace platform {
namespace {

// A pseudo-terminal pair: the line opens the slave by name as it would open /dev/ttyS0; the
// test plays the modem and the caller on the master side.
class SerialCallerLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    slave_name_ = name;
    // Settings as a BBS might leave them: cooked, echo on, CR to NL on input, a speed.
    termios tio{};
    ASSERT_EQ(::tcgetattr(slave_, &tio), 0);
    tio.c_lflag |= ICANON | ECHO;
    tio.c_iflag |= ICRNL | IXON;
    tio.c_oflag |= OPOST | ONLCR;
    ::cfsetspeed(&tio, B19200);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &tio), 0);
    ASSERT_EQ(::tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }
  SerialCallerLine::Options NoCarrierWatch() {
    SerialCallerLine::Options options;
    options.watch_carrier = false;
    return options;
  }
  // Everything the master side can read within a short wait.
  std::string ReadMaster() {
    std::string out;
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
      char buf[256];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  std::string ReadLine(SerialCallerLine& line, size_t count) {
    std::string got;
    for (int tries = 0; tries < 200 && got.size() < count; ++tries) {
      int c = line.ReadByte();
      if (c >= 0) {
        got += static_cast<char>(c);
      } else {
        pollfd p{line.WaitFd(), POLLIN, 0};
        ::poll(&p, 1, 10);
      }
    }
    return got;
  }
  void WriteMaster(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
  termios before_{};
};

TEST_F(SerialCallerLineTest, BytesGoBothWaysUntranslated) {
  SerialCallerLine line(slave_name_, NoCarrierWatch());
  WriteMaster(std::string("A\rB\n\x1b[A\xff\x80", 8));
  EXPECT_EQ(ReadLine(line, 8), std::string("A\rB\n\x1b[A\xff\x80", 8));
  EXPECT_EQ(ReadMaster(), "");  // no echo
  line.SendString(std::string("Hello\r\n\x1b[1;33m\xdb\n", 17));
  EXPECT_EQ(ReadMaster(), std::string("Hello\r\n\x1b[1;33m\xdb\n", 17));  // no LF to CR LF
  EXPECT_FALSE(line.CarrierLost());
}

TEST_F(SerialCallerLineTest, RawWhileOpenAndSettingsRestoredAtClose) {
  SerialCallerLine line(slave_name_, NoCarrierWatch());
  termios during{};
  ASSERT_EQ(::tcgetattr(slave_, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_iflag & ICRNL, 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_NE(during.c_iflag & IXON, 0u);  // flow control as the BBS left it
  EXPECT_EQ(::cfgetospeed(&during), static_cast<speed_t>(B19200));
  line.ClosePort();
  termios after{};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
  EXPECT_EQ(after.c_cflag, before_.c_cflag);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before_));
  line.ClosePort();  // twice is harmless
}

TEST_F(SerialCallerLineTest, ReopenAfterCloseAndFlushInput) {
  SerialCallerLine line(slave_name_, NoCarrierWatch());
  line.ClosePort();
  line.OpenPort();
  WriteMaster("xyz");
  ASSERT_EQ(ReadLine(line, 1), "x");
  ::usleep(20000);
  line.FlushInput();
  EXPECT_FALSE(line.DataWaiting());
  WriteMaster("Q");
  EXPECT_EQ(ReadLine(line, 1), "Q");
}

TEST_F(SerialCallerLineTest, HangUpIsNoticedWhenTheOtherSideCloses) {
  SerialCallerLine line(slave_name_, NoCarrierWatch());
  ::close(slave_);  // only the line holds the slave now
  slave_ = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
  ::close(master_);
  master_ = -1;
  bool lost = false;
  for (int i = 0; i < 100 && !lost; ++i) {
    lost = line.CarrierLost();
    if (!lost) ::usleep(5000);
  }
  EXPECT_TRUE(lost);
  EXPECT_EQ(line.ReadByte(), -1);
  line.SendString("nobody there");  // must not block or crash
}

TEST_F(SerialCallerLineTest, CarrierFromTheDcdLine) {
  int bits = TIOCM_CD | TIOCM_DSR;
  SerialCallerLine::Options options;
  options.read_modem_lines = [&bits](int, int* out) {
    *out = bits;
    return true;
  };
  SerialCallerLine line(slave_name_, options);
  EXPECT_FALSE(line.CarrierLost());
  bits = TIOCM_DSR;  // DCD low
  EXPECT_TRUE(line.CarrierLost());
  // A device without modem lines says nothing about the carrier.
  SerialCallerLine::Options unknown;
  unknown.read_modem_lines = [](int, int*) { return false; };
  SerialCallerLine pty_line(slave_name_, unknown);
  EXPECT_FALSE(pty_line.CarrierLost());
}

TEST(SerialDeviceTest, PortNamesAndErrors) {
  EXPECT_EQ(SerialDeviceForPort(1, ""), "/dev/ttyS0");
  EXPECT_EQ(SerialDeviceForPort(4, ""), "/dev/ttyS3");
  EXPECT_EQ(SerialDeviceForPort(1, "/dev/ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(SerialDeviceVariable(2), "KLUNE_COM2");
  try {
    SerialCallerLine line("/nonexistent/ttyS9", {}, 77);
    ADD_FAILURE() << "opened";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), 53);
    EXPECT_EQ(e.line(), 77);
  }
  EXPECT_THROW(SerialCallerLine("/dev/null", {}, 1), RuntimeError);  // not a terminal
}

}  // namespace
}  // namespace platform
