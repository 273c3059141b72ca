// Leaks on purpose. Under the sanitizer build LeakSanitizer must report it:
// a leak in the code under test (a zlib stream never ended, say) fails a
// test only where the leak check really runs, and it does not run everywhere
// (not under ptrace, for one).
#include <cstdlib>

int main() {
  void* volatile lost = std::malloc(64);
  lost = nullptr;
  return lost == nullptr ? 0 : 1;
}
