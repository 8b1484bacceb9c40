#include <cstdio>
int main() {
  std::puts("SCORLINK: not built yet");
  return 0;
}
