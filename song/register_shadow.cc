#include "song/register_shadow.h"

#include <cstring>

void ClearShadow(RegisterShadow& shadow) {
  std::memset(&shadow, 0, sizeof shadow);
}
