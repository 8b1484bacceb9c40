#ifndef PLATFORM_KEYBOARD_H_
#define PLATFORM_KEYBOARD_H_

#include <string>

namespace platform {

// The sysop's keyboard. A key is "" when none is waiting, one character for an ordinary key,
// or two characters, NUL and the PC scan code, for an extended key (F1 is "\0\x3B").
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Never waits.
  virtual std::string ReadKey() = 0;
  // Descriptor to sleep on for keys, -1 when there is none.
  virtual int WaitFd() const { return -1; }
  // A second descriptor that wakes a sleeping door without a key (the sysop's terminal was
  // resized and wants a repaint), -1 when there is none.
  virtual int WakeFd() const { return -1; }
  // True once the keyboard is gone for good (the sysop's terminal was closed).
  virtual bool Closed() const { return false; }
};

// A door without a local keyboard of its own.
class NoKeyboard : public Keyboard {
 public:
  std::string ReadKey() override { return ""; }
};

// PC scan codes of the extended keys the door understands, as two-character keys.
namespace keys {
inline const std::string kUp("\0\x48", 2);
inline const std::string kDown("\0\x50", 2);
inline const std::string kLeft("\0\x4B", 2);
inline const std::string kRight("\0\x4D", 2);
inline const std::string kHome("\0\x47", 2);
inline const std::string kAltX("\0\x2D", 2);
inline const std::string kAltN("\0\x31", 2);
inline std::string F(int n) {  // F1-F10
  return std::string(1, '\0') + static_cast<char>(0x3A + n);
}
}  // namespace keys

}  // namespace platform

#endif  // PLATFORM_KEYBOARD_H_
